// SPDX-License-Identifier: Apache-2.0
#pragma once
// The tab-separated result table ("Type 02" log format): one header line and
// one row per device and run, CP950 with CR LF, only ever appended to.
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/clock.h"
#include "station/result_record.h"

namespace qv::records {

// The header line as stored (before code page conversion), ending in "\n".
const std::string& resultTableHeader();

// The row of a record: 35 fields in row order joined by tabs, "\n" at the
// end. A tab, CR or LF inside a field becomes a space so one row stays one
// line.
std::string buildResultRow(const station::ResultRecord& record);

// The file beside a table that names each row's slot and run: one line
// "NO.\tslot 1-8\trun stamp" per row, CR LF, appended with the row.
std::string resultSlotIndexPath(const std::string& tablePath);

// The ten text columns a spreadsheet must keep as text: stored between
// apostrophes.
inline constexpr station::ResultField kResultTableTextFields[] = {
    station::ResultField::kSerialNumber,
    station::ResultField::kPid,
    station::ResultField::kVid,
    station::ResultField::kReversion,
    station::ResultField::kFirmware,
    station::ResultField::kVerifySn,
    station::ResultField::kVerifyPid,
    station::ResultField::kVerifyVid,
    station::ResultField::kVerifyReversion,
    station::ResultField::kVerifyFirmware,
};
void wrapTextFieldsInApostrophes(station::ResultRecord& record);

// What the end of a table tells the next row. Read from at most the last
// 64 KiB: the last row's NO. plus the lines after it; only a table whose
// tail holds no numbered row is read whole.
struct TableTail {
    bool exists = false;
    std::uint64_t size = 0;
    bool endsWithNewline = true;  // also true for a missing or empty file
    int nextNumber = 1;           // NO. of the next row: the lines already there
    bool readWhole = false;       // the whole file had to be read
    int error = 0;                // errno when the file exists but cannot be read
};
TableTail readTableTail(const std::string& path);

// The bytes a new row of `record` appends to a table whose end is `tail`:
// the header for a new table, a line end after a torn last line, the row.
// Sets NO. in `record` (which must already hold Date, Time and apostrophes).
std::string rowAppendText(station::ResultRecord& record, const TableTail& tail);

// Sets Date and Time from `clock`.
void stampResultRecord(station::ResultRecord& record, platform::Clock& clock);

struct AppendedRow {
    int number = -1;  // the row's NO., -1 when nothing was written
    int error = 0;    // errno of the failure, 0 when the row was written
};

// Appends rows to table files. The next NO. is read from the end of the
// file (readTableTail), so a long table is not re-read for a row.
class ResultTableWriter {
  public:
    // Sets Date, Time and NO. and wraps the text fields of `record` (the
    // record keeps them), then appends its row to `path`, creating the file
    // with its header. The row is written whole or not at all (appendToFile);
    // a file that cannot be read, opened or created loses the row, and the
    // result says why.
    AppendedRow appendResultRow(station::ResultRecord& record, const std::string& path,
                                platform::Clock& clock);

    // How many times a file had to be read whole to number a row (tests, bench).
    std::uint64_t fullCounts() const;

  private:
    mutable std::mutex mutex_;
    std::uint64_t fullCounts_ = 0;
};

}  // namespace qv::records
