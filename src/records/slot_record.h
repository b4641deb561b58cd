// SPDX-License-Identifier: Apache-2.0
#pragma once
// What a finished slot must leave behind, kept whole in one journal file
// before any of it is written: the log block or the table row with its slot
// index line, the count in [Record], and the line's row. Each effect is an
// append at a known place or a marked write, so completing a record again
// after a kill finds what is already there and writes only the rest.
#include <cstdint>
#include <string>
#include <string_view>

#include "station/result_record.h"

namespace qv::records {

enum class SlotRecordKind {
    kNone = 0,   // no log format chosen: the count only
    kBlock = 1,  // a run log block ("Default", "Type 01")
    kRow = 2,    // a result-table row and its slot index line ("Type 02")
};

// An append to a file at a known offset; -1 while it has no place yet.
struct PlacedAppend {
    std::int64_t offset = -1;
    std::string text;  // UTF-8 with "\n"; stored as encodeLogText gives it
};

struct SlotRecord {
    std::uint64_t sequence = 0;  // the journal file's number (not in the text)
    std::string id;              // "<run stamp>/<slot 1-8>/<random hex>"
    std::string runStamp;
    int slot = 0;  // 0..7
    bool passed = false;
    SlotRecordKind kind = SlotRecordKind::kNone;
    std::string file;  // the log or table, as the run names it
    // kRow: the row's fields (Date, Time, apostrophes; NO. once placed).
    station::ResultRecord fields{};
    PlacedAppend fileAppend;   // the block, or the row (with header or line end)
    PlacedAppend indexAppend;  // kRow: the slot index line
    std::string lineRow;       // the line's row; empty without a line
};

std::string encodeSlotRecord(const SlotRecord& record);
// false for bytes that are not a whole record of this format.
bool decodeSlotRecord(std::string_view bytes, SlotRecord& record);

}  // namespace qv::records
