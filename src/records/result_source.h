// SPDX-License-Identifier: Apache-2.0
#pragma once
// Where the statistics read their rows from: today the result tables in
// Log/, later a line's database. Every source hands over the same rows.
#include <bitset>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "station/result_record.h"

namespace qv::records {

// One finished slot of one run: the table's 35 texts (text columns without
// their apostrophes) and what the table itself does not hold.
struct ResultRow {
    station::ResultRecord record;
    std::string origin;  // where it was read ("20261218.log:0003")
    int slot = 0;        // 1..8; 0 = not known
    std::string run;     // the run's start stamp; empty = not known
};

// Inclusive bounds on a row's Date (YYYYMMDD as a number); 0 = open.
struct DateRange {
    std::int32_t from = 0;
    std::int32_t to = 0;
    bool contains(std::int32_t date) const {
        return (from == 0 || date >= from) && (to == 0 || date <= to);
    }
};

// What a source met besides its rows.
struct SourceNotes {
    int tablesRead = 0;
    int tornLines = 0;                     // lines that are no whole row (a write cut short)
    int unreadable = 0;                    // tables that could not be opened
    std::vector<std::string> tornOrigins;  // the first kTornOriginsKept of them
};
inline constexpr std::size_t kTornOriginsKept = 20;

// The columns of a row a reader needs, by ResultField.
using ColumnMask = std::bitset<station::kResultFieldCount>;
inline const ColumnMask kAllColumns = ColumnMask().set();

// Takes one row at a time, so a year of rows never sits in memory at once.
// The row is valid only during the call.
using RowSink = std::function<void(const ResultRow&)>;

class ResultSource {
  public:
    virtual ~ResultSource() = default;
    // Hands every row dated within `range` to `sink`. 0, or a platform error
    // code when the source as a whole cannot be read (3 = path not found).
    virtual int readRows(const DateRange& range, const RowSink& sink, SourceNotes& notes) = 0;
    // Rows need only these columns; the others may be left empty. A source
    // that reads whole rows anyway may ignore it.
    virtual void limitColumns(const ColumnMask& columns) { (void)columns; }
};

}  // namespace qv::records
