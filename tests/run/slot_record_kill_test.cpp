// SPDX-License-Identifier: Apache-2.0
// A station stopped at each write of a finished slot (the journal, the row,
// the slot index line, the totals, the line's row, the journal's removal),
// or run on a disk that fills up, and then started again: the start
// completes what was left, each effect once.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/durable_file.h"
#include "records/counters.h"
#include "records/run_log.h"
#include "records/slot_journal.h"
#include "station/line_link.h"
#include "support/run_station.h"
#include "support/scratch_mount.h"

namespace qv::run {
namespace {

namespace fs = std::filesystem;
using qv::testing::mpSettings;
using qv::testing::qcBlock;
using qv::testing::Station;

// The line's database as far as rows go: a row kept twice is stored once,
// as the row id makes it there.
class LineRows final : public station::LineLink {
  public:
    station::ReservationStatus reserveSerials(const station::SerialReservationRequest&,
                                              station::SerialReservation&, std::string&) override {
        return station::ReservationStatus::kUnavailable;
    }
    bool returnSerials(const station::SerialReservation&, std::string&) override { return false; }
    void runStarted() override {}
    std::string lineRowOf(const station::FinishedSlot& slot) override {
        return slot.record[station::ResultField::kSerialNumber] + "@" +
               slot.record[station::ResultField::kTime] + "#" + std::to_string(slot.slot);
    }
    bool keepLineRow(const std::string& row, std::string&) override {
        std::lock_guard lock(mutex_);
        rows_.insert(row);
        return true;
    }
    bool deliver(std::string&) override { return true; }
    std::size_t rows() const {
        std::lock_guard lock(mutex_);
        return rows_.size();
    }

  private:
    mutable std::mutex mutex_;
    std::set<std::string> rows_;
};

// Stops every record write from the n-th write named `point` on, as a kill
// there would.
records::WritePointHook stopAt(const std::string& point, int n) {
    auto seen = std::make_shared<int>(0);
    return [point, n, seen](std::string_view reached) { return reached != point || ++*seen < n; };
}

std::vector<std::string> crLfLines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(bytes.substr(start, end - start));
    }
    return lines;
}

std::vector<std::string> fieldsOf(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t end; (end = line.find('\t', start)) != std::string::npos; start = end + 1) {
        fields.push_back(line.substr(start, end - start));
    }
    fields.push_back(line.substr(start));
    return fields;
}

// What the promise says after a start: totals = rows = index lines = the
// line's rows, NO. counts up, no serial twice, nothing left in the journal.
// Returns the rows.
int expectWholeRecords(Station& s, const LineRows& line) {
    const std::string table = (fs::path(s.context.workDir) / "Log" / s.today()).string();
    const std::vector<std::string> lines = crLfLines(qv::testing::readBytes(table));
    const int rows = lines.empty() ? 0 : static_cast<int>(lines.size()) - 1;
    std::set<std::string> serials;
    for (int n = 1; n <= rows; ++n) {
        const std::vector<std::string> f = fieldsOf(lines[n]);
        EXPECT_EQ(f.size(), 35u) << lines[n];
        EXPECT_EQ(f[0], platform::formatText("%04d", n));
        EXPECT_TRUE(serials.insert(f[6]).second) << "serial twice: " << f[6];
    }
    const records::RecordTotals totals = records::readRecordCounters(s.ini, s.context.otherIniPath);
    EXPECT_EQ(totals.pass + totals.fail, rows);
    EXPECT_EQ(crLfLines(qv::testing::readBytes(table + ".slots")).size(),
              static_cast<std::size_t>(rows));
    EXPECT_EQ(line.rows(), static_cast<std::size_t>(rows));
    const fs::path journal = fs::path(s.context.workDir) / records::kJournalFolderName;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(journal, ec)) {
        if (entry.path().filename() == "reserve") {
            continue;  // room set aside for a full disk
        }
        ADD_FAILURE() << "left in the journal: " << entry.path().filename();
    }
    return rows;
}

void restart(Station& s, LineRows& line, records::WritePointHook hook = {}) {
    s.engine = std::make_unique<StationEngine>(s.context, stationJobs(), std::move(hook));
    s.engine->setLineLink(&line);
}

TEST(SlotRecordKill, EveryWritePointOfAFinishedSlotIsCompletedOnceByTheNextStart) {
    const char* points[] = {"journal", "row", "index", "totals", "line", "retire"};
    for (const char* point : points) {
        for (const int n : {1, 3}) {
            SCOPED_TRACE(std::string(point) + " #" + std::to_string(n));
            Station s;
            LineRows line;
            restart(s, line, stopAt(point, n));
            s.scan();
            s.select(3);
            const station::RunRequest settings = mpSettings(s.ini, {.logFormat = 2});
            ASSERT_TRUE(s.run(settings, qcBlock(station::kModeMp)));
            EXPECT_FALSE(s.engine->lastRunKeptRecords());

            restart(s, line);
            const records::RecordsLeft left = s.engine->completeSlotRecords();
            EXPECT_EQ(left.waiting, 0);
            const int rows = expectWholeRecords(s, line);
            // Slots 1..n had their journal files; the stopped process kept
            // nothing after that, as a killed one would not. A slot stopped
            // before its own journal file is lost whole.
            EXPECT_EQ(rows, std::string(point) == "journal" ? n - 1 : n);

            // And the station goes on numbering from there.
            station::RunRequest next = settings;
            next.serialStart = next.serialText = "0200";
            ASSERT_TRUE(s.run(next, qcBlock(station::kModeMp)));
            EXPECT_TRUE(s.engine->lastRunKeptRecords());
            EXPECT_EQ(expectWholeRecords(s, line), rows + 3);
        }
    }
}

TEST(SlotRecordKill, AFillingDiskLosesNoCountedRowAndTheNextStartCompletesTheRest) {
    std::string why;
    const auto disk = test_support::ScratchMount::make(1024 * 1024, why);
    if (!disk) {
        GTEST_SKIP() << "cannot mount a scratch disk: " << why;
    }
    Station s;
    LineRows line;
    // The whole working directory on the small disk.
    fs::current_path(disk->path());
    s.context.workDir = disk->path().string();
    s.context.otherIniPath = disk->file("Other.ini");
    fs::create_directory(disk->file("Log"));
    restart(s, line);
    s.scan();
    s.select(3);
    const station::RunRequest settings = mpSettings(s.ini, {.logFormat = 2});
    ASSERT_TRUE(s.run(settings, qcBlock(station::kModeMp)));
    ASSERT_GT(disk->fill("filler"), 0u);

    // Room for a little, then nothing: rows fit the table's last page while
    // Other.ini and the journal cannot be replaced or created.
    // The journal's reserve makes room for the first records; once it is
    // used up records are lost whole, never in part.
    int lost = 0;
    int serial = 200;
    for (const std::uintmax_t pages : {3u, 1u, 0u, 8u, 0u, 0u, 2u, 0u, 0u, 0u, 0u, 0u, 0u}) {
        fs::resize_file(disk->file("filler"), fs::file_size(disk->file("filler")) - pages * 4096);
        station::RunRequest next = settings;
        next.serialStart = next.serialText = platform::formatText("%04d", serial += 10);
        ASSERT_TRUE(s.run(next, qcBlock(station::kModeMp)));
        lost += s.engine->lastRunKeptRecords() ? 0 : 1;
        disk->fill("filler2");
    }
    EXPECT_GT(lost, 0);
    const std::vector<std::string> lines = s.sink.lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.rfind("ALERT ", 0) == 0 && l.find(" slot record") != std::string::npos &&
               l.find("No space left on device") != std::string::npos;
    }));

    fs::remove(disk->file("filler"));
    fs::remove(disk->file("filler2"));
    restart(s, line);
    EXPECT_EQ(s.engine->completeSlotRecords().waiting, 0);
    const int rows = expectWholeRecords(s, line);
    EXPECT_GE(rows, 3);
    for (const auto& entry : fs::recursive_directory_iterator(disk->path())) {
        EXPECT_FALSE(platform::isDurableTempFileName(entry.path().filename().string()))
            << entry.path();
    }
    fs::current_path(s.work.path());
}

}  // namespace
}  // namespace qv::run
