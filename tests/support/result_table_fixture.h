// SPDX-License-Identifier: Apache-2.0
#pragma once
// A Log folder of result tables with known figures, as three runs of a
// four-slot station leave it, plus what real folders hold besides: a table
// named by serial without a slot index, a run log of another format, a torn
// line and a serial used twice.
//
// Figures over both days: 13 rows, 10 PASS, 3 FAIL, 3 runs and 1 row of an
// unknown run; slot 3 passes 1 and fails 2, slot 4 passes 2 and fails 1, the
// unknown slot passes 1; failures: 2 x ("(no reason text)", 452), 1 x
// ("Write Flash Fail", 112); 12 serials, "0099" twice; SATA reads of slot 1
// are 300, 302 and 304 MB/s. 20261218 alone: 9 rows, 2 runs.
#include <string>
#include <vector>

#include "records/result_table.h"
#include "records/run_log_file.h"
#include "station/result_record.h"
#include "temp_dir.h"

namespace qv::testing {

struct FixtureRow {
    int slot;  // 0: no index line
    const char* run;
    const char* date;
    const char* result;
    const char* reason;
    const char* errorCode;
    const char* serial;
    const char* sataRead;  // "----" when the QC did not measure
    const char* sataWrite;
};

inline std::string fixtureRowText(int number, const FixtureRow& r) {
    station::ResultRecord record;
    station::resetResultRecord(record);
    using station::ResultField;
    record[ResultField::kNo] = std::to_string(10000 + number).substr(1);
    record[ResultField::kDate] = r.date;
    record[ResultField::kTime] = "10:00:00";
    record[ResultField::kResult] = r.result;
    record[ResultField::kReason] = r.reason;
    record[ResultField::kErrorCode] = r.errorCode;
    record[ResultField::kSystemErrorCode] = "0";
    record[ResultField::kSerialNumber] = r.serial;
    record[ResultField::kQcSataRead] = r.sataRead;
    record[ResultField::kQcSataWrite] = r.sataWrite;
    records::wrapTextFieldsInApostrophes(record);
    return records::buildResultRow(record);
}

// Writes one table file and its slot index; `torn` goes in after the row
// numbered `tornAfter` (a row cut short by a crash, closed by the next write).
inline void writeFixtureTable(const std::string& path, const std::vector<FixtureRow>& rows,
                              int tornAfter = -1, const std::string& torn = {}) {
    std::string table = records::resultTableHeader();
    std::string index;
    int number = 1;
    for (const FixtureRow& row : rows) {
        table += fixtureRowText(number, row);
        if (row.slot != 0) {
            index += std::to_string(10000 + number).substr(1) + "\t" + std::to_string(row.slot) +
                     "\t" + row.run + "\n";
        }
        if (number == tornAfter) {
            table += torn + "\n";
            ++number;  // the torn line counts as a line for the next NO.
        }
        ++number;
    }
    writeBytes(path, records::encodeLogText(table));
    if (!index.empty()) {
        writeBytes(records::resultSlotIndexPath(path), records::encodeLogText(index));
    }
}

// Makes `<dir>/Log` with the fixture and returns its path.
inline std::string writeFixtureLog(const TempDir& dir) {
    const std::filesystem::path log = dir.path() / "Log";
    std::filesystem::create_directories(log);
    const char* a = "20261217-090000.000";
    const char* b = "20261218-090000.000";
    const char* c = "20261218-100000.000";
    writeFixtureTable((log / "20261217.log").string(),
                      {
                          {1, a, "20261217", "PASS", "----", "0", "1001", "300.0", "200.0"},
                          {2, a, "20261217", "PASS", "----", "0", "1002", "310.0", "210.0"},
                          {3, a, "20261217", "PASS", "----", "0", "1003", "320.0", "220.0"},
                          {4, a, "20261217", "PASS", "----", "0", "1004", "330.0", "230.0"},
                      });
    writeFixtureTable(
        (log / "20261218.log").string(),
        {
            {1, b, "20261218", "PASS", "----", "0", "1005", "302.0", "202.0"},
            {2, b, "20261218", "PASS", "----", "0", "0099", "312.0", "212.0"},
            {3, b, "20261218", "FAIL", "----", "452", "1007", "40.0", "20.0"},
            {4, b, "20261218", "FAIL", "Write Flash Fail", "112", "1008", "----", "----"},
            {1, c, "20261218", "PASS", "----", "0", "1009", "304.0", "204.0"},
            {2, c, "20261218", "PASS", "----", "0", "1010", "314.0", "214.0"},
            {3, c, "20261218", "FAIL", "----", "452", "1011", "42.0", "22.0"},
            {4, c, "20261218", "PASS", "----", "0", "1012", "334.0", "234.0"},
        },
        4, "0005\t20261218\t10:00:00\tPA");
    writeFixtureTable((log / "0099.txt").string(),
                      {{0, "", "20261218", "PASS", "----", "0", "0099", "----", "----"}});
    // A "Type 01" block of the same day: a log, not a table.
    writeBytes((log / "0100.txt").string(),
               records::encodeLogText("S/N:0100\nRESULT:Pass\n[2026/12/18 10:00:00]\n"));
    return log.string();
}

}  // namespace qv::testing
