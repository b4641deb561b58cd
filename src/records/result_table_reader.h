// SPDX-License-Identifier: Apache-2.0
#pragma once
// Reads result tables back: the rows of one table's bytes, and every table
// in a Log folder with the slot index written beside each.
#include <string>
#include <string_view>
#include <vector>

#include "records/result_source.h"

namespace qv::records {

// True when `name` is a log file name of either naming scheme
// ("YYYYMMDD.log" by date, "<serial>.txt" by serial number).
bool isLogFileName(std::string_view name);

struct ParsedTable {
    bool isTable = false;  // the first line is the result table header
    std::vector<ResultRow> rows;
    int tornLines = 0;
    std::vector<std::string> tornOrigins;
};

// Parses the stored bytes (CP950, CR LF) of one file named `name`. A line
// that is not a whole row is torn; a whole row glued behind a torn one (as
// older writers appended it) is still recovered. A last line without its
// line end is torn, since its last field may be cut.
ParsedTable parseResultTable(std::string_view bytes, const std::string& name);

// Slot and run of each row, from the index file's bytes, by NO.
struct SlotIndexEntry {
    int number = 0;
    int slot = 0;
    std::string run;
};
std::vector<SlotIndexEntry> parseSlotIndex(std::string_view bytes);

// The result tables in a folder (files of other log formats are skipped).
// Tables are read a block at a time and each row decoded into one reused
// record, so memory does not grow with the rows; only the columns asked for
// (and NO., Date) are decoded.
class LogFolderSource final : public ResultSource {
  public:
    explicit LogFolderSource(std::string folder) : folder_(std::move(folder)) {}
    int readRows(const DateRange& range, const RowSink& sink, SourceNotes& notes) override;
    void limitColumns(const ColumnMask& columns) override { columns_ = columns; }

  private:
    std::string folder_;
    ColumnMask columns_ = kAllColumns;
};

}  // namespace qv::records
