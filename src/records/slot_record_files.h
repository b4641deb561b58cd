// SPDX-License-Identifier: Apache-2.0
#pragma once
// The file effects of a slot record: where its block, row and slot index
// line go, whether they are already there, and the durable append.
#include <string>

#include "records/slot_record.h"

namespace qv::records {

// Places the record's appends at the current ends of their files: a row
// gets its NO. there, and the index line the same NO. Returns 0 or the
// errno of a table that cannot be read.
int placeFileAppends(SlotRecord& record);
// Places the slot index line alone, keeping the row's NO.
int placeIndexAppend(SlotRecord& record);

enum class AppendState {
    kPresent,  // the file holds the bytes at their place
    kAbsent,   // the file ends where they go
    kMoved,    // the file changed: the append needs a new place
};
AppendState appendStateOf(const std::string& path, const PlacedAppend& append);

// Appends the encoded text whole (appendToFile) and flushes it to the disk.
// Returns 0 or the errno.
int appendDurably(const std::string& path, const PlacedAppend& append);

}  // namespace qv::records
