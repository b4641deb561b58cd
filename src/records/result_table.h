#pragma once
// The tab-separated result table ("Type 02" log format): one header line and
// one row per device and run, CP950 with CR LF, only ever appended to.
#include <cstdint>
#include <filesystem>
#include <map>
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

struct AppendedRow {
    int number = -1;  // the row's NO., -1 when nothing was written
    int error = 0;    // errno of the failure, 0 when the row was written
};

// Appends rows to table files. Numbering counts the lines already in the
// file; the count of a file this writer appended to last is remembered and
// reused while the file's size and modification time are unchanged, so a
// long table is not re-read for every row.
class ResultTableWriter {
  public:
    // Sets Date, Time and NO. and wraps the text fields of `record` (the
    // record keeps them), then appends its row to `path`, creating the file
    // with its header. The row is written whole or not at all (appendToFile);
    // a file that cannot be read, opened or created loses the row, and the
    // result says why.
    AppendedRow appendResultRow(station::ResultRecord& record, const std::string& path,
                                platform::Clock& clock);

    // How many times a file had to be read to count its lines (tests, bench).
    std::uint64_t fullCounts() const;

  private:
    struct Known {
        std::uintmax_t size = 0;
        std::filesystem::file_time_type modified;
        std::uint64_t newlines = 0;
        bool endsWithNewline = true;
    };
    mutable std::mutex mutex_;
    std::map<std::string, Known> known_;
    std::uint64_t fullCounts_ = 0;
};

}  // namespace qv::records
