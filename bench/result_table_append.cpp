// SPDX-License-Identifier: Apache-2.0
// Appending a row to a "By Date" result table: the cost of row 1 of a new
// file against the cost of row 10 000 of the same day's file, and the first
// row a new process appends to a table of 10^6 rows (every headless run is a
// new process). Prints the figures; the goal is both <= 2 x row 1.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <stdlib.h>

#include "platform/clock.h"
#include "platform/ini_store.h"
#include "records/result_table.h"
#include "records/run_log_file.h"
#include "records/slot_record_keeper.h"
#include "station/result_record.h"

namespace {

using Clock = std::chrono::steady_clock;

qv::station::ResultRecord typicalRecord() {
    qv::station::ResultRecord record;
    qv::station::resetResultRecord(record);
    using F = qv::station::ResultField;
    record[F::kResult] = "PASS";
    record[F::kReason] = "N/A";
    record[F::kSerialNumber] = "0000000123";
    record[F::kVid] = "110B";
    record[F::kPid] = "382C";
    record[F::kProduct] = "QV250 Bridge";
    record[F::kVendor] = "Quorvane";
    record[F::kReversion] = "0100";
    record[F::kFirmware] = "0812";
    record[F::kErrorCode] = "0";
    record[F::kSystemErrorCode] = "0";
    return record;
}

double appendMicros(qv::records::ResultTableWriter& writer, const std::string& path,
                    qv::platform::Clock& clock) {
    qv::station::ResultRecord record = typicalRecord();
    const auto start = Clock::now();
    writer.appendResultRow(record, path, clock);
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qv-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::filesystem::path dir = pattern;
    qv::platform::SystemClock clock;
    qv::records::ResultTableWriter writer;

    // Row 1: a new file per sample.
    constexpr int kSamples = 200;
    std::vector<double> first;
    for (int i = 0; i < kSamples; ++i) {
        const std::string path = (dir / ("first" + std::to_string(i) + ".log")).string();
        first.push_back(appendMicros(writer, path, clock));
    }

    // Row 10 000 of one day's file (and its neighbours, for a stable median).
    const std::string day = (dir / "20240131.log").string();
    for (int row = 1; row < 10000; ++row) {
        qv::station::ResultRecord record = typicalRecord();
        writer.appendResultRow(record, day, clock);
    }
    std::vector<double> tenThousand;
    for (int i = 0; i < kSamples; ++i) {
        tenThousand.push_back(appendMicros(writer, day, clock));
    }
    const double row10000Alone = tenThousand.front();

    // A new writer each time, as in a new process.
    std::vector<double> recount;
    for (int i = 0; i < 20; ++i) {
        qv::records::ResultTableWriter fresh;
        recount.push_back(appendMicros(fresh, day, clock));
    }

    // A table of 10^6 rows, written in one go, then the first row of a new
    // writer; beside it what reading the whole table costs (the count the
    // numbering needed before it read the tail).
    const std::string big = (dir / "big.log").string();
    {
        std::ofstream out(big, std::ios::binary);
        out << qv::records::encodeLogText(qv::records::resultTableHeader());
        qv::station::ResultRecord record = typicalRecord();
        qv::records::wrapTextFieldsInApostrophes(record);
        std::string chunk;
        for (int row = 1; row <= 1000000; ++row) {
            record[qv::station::ResultField::kNo] = std::to_string(row);
            chunk += qv::records::buildResultRow(record);
            if (chunk.size() > (1u << 20)) {
                out << qv::records::encodeLogText(chunk);
                chunk.clear();
            }
        }
        out << qv::records::encodeLogText(chunk);
    }
    std::vector<double> million;
    for (int i = 0; i < 20; ++i) {
        qv::records::ResultTableWriter fresh;
        million.push_back(appendMicros(fresh, big, clock));
    }
    const auto readStart = Clock::now();
    {
        std::ifstream in(big, std::ios::binary);
        std::vector<char> buffer(1 << 16);
        std::size_t newlines = 0;
        while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) ||
               in.gcount() > 0) {
            newlines += static_cast<std::size_t>(
                std::count(buffer.data(), buffer.data() + in.gcount(), '\n'));
        }
        if (newlines == 0) {
            std::printf("the big table is empty\n");
        }
    }
    const double wholeRead =
        std::chrono::duration<double, std::micro>(Clock::now() - readStart).count();

    const double m1 = median(first);
    const double m10000 = median(tenThousand);
    std::printf("result table append (median of %d samples)\n", kSamples);
    std::printf("  row 1 of a new file           : %8.1f us\n", m1);
    std::printf("  row 10000 of a day's table     : %8.1f us (first sample %.1f us)\n", m10000,
                row10000Alone);
    std::printf("  row ~10000 by a new writer     : %8.1f us\n", median(recount));
    std::printf("  ratio row 10000 / row 1        : %8.2f (goal <= 2.00)\n", m10000 / m1);
    std::printf(
        "  first row of a new writer, 10^6-row table: %8.1f us (ratio to row 1 %.2f, goal "
        "<= 2.00)\n",
        median(million), median(million) / m1);
    std::printf("  reading that table whole (as counting did): %8.1f us\n", wholeRead);
    std::printf("  full line counts by the writer : %llu\n",
                static_cast<unsigned long long>(writer.fullCounts()));

    // A finished slot's whole record on this disk: the journal file, the
    // row, its slot index line and the totals, each flushed, then the
    // journal file removed.
    {
        const std::filesystem::path station = dir / "station";
        std::filesystem::create_directories(station / "Log");
        qv::platform::IniStore ini;
        qv::station::NotificationQueue sink;
        qv::records::SlotRecordKeeper keeper(station.string());
        const qv::records::RecordTargets targets{ini, (station / "Other.ini").string(), nullptr,
                                                 sink};
        std::vector<double> kept;
        for (int i = 0; i < 50; ++i) {
            qv::records::SlotRecord record;
            record.id = "bench/" + std::to_string(i);
            record.runStamp = "20240131-010000.000";
            record.passed = true;
            record.kind = qv::records::SlotRecordKind::kRow;
            record.file = (station / "Log" / "20240131.log").string();
            record.fields = typicalRecord();
            qv::records::stampResultRecord(record.fields, clock);
            qv::records::wrapTextFieldsInApostrophes(record.fields);
            const auto start = Clock::now();
            keeper.prepare(record);
            keeper.keep(std::move(record), targets);
            kept.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        }
        std::printf("  a slot's durable record (journal, row, index, totals): %8.1f us on %s\n",
                    median(kept), dir.parent_path().c_str());
    }

    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}
