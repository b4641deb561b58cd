// SPDX-License-Identifier: Apache-2.0
#pragma once
// The end-of-slot record of a run: the log file's name (by date or by serial
// number) and the block or table row a finished slot leaves.
#include <string>
#include <string_view>

#include "records/result_table.h"
#include "records/slot_record.h"
#include "station/station_context.h"

namespace qv::records {

// logNaming
inline constexpr std::int32_t kLogByDate = 0;
inline constexpr std::int32_t kLogBySerial = 1;

// Name of the serial used when there is none.
inline constexpr const char* kEmptySerialName = "0000000000000000";

// The two vendor notice lines of a "Default" block (a product setting).
struct LogNotice {
    std::string maker = "Quorvane MP Tool";
    std::string rights = "Copyright (C) Quorvane. All rights reserved.";
};

// A serial (a barcode, a counter, or read from a chip) made safe as a file
// name inside Log: path separators, "..", drive colons and control
// characters become "_".
std::string logFileNameFromSerial(std::string_view serial);

// Sets the slot's slotLogFile ("Log/YYYYMMDD.log", or "Log/<serial>.txt"
// by the slot's serial, which becomes kEmptySerialName when it has none).
// A run that sets no serial names its logs by the chip's: the caller reads
// it into slotSerial first. Runs on the slot's worker.
void nameSlotLogFile(station::StationContext& context, int slot);

// The record a finished slot leaves (its id, its log block or table row
// with Date, Time and apostrophes; "Default" shortens slotLogFile to the
// bare name as before); the table row's fields stay in slotResult too. No
// log format posts "Choose Log Format" and leaves the count alone to write.
// Runs on the slot's log thread under logLock once the worker has ended.
SlotRecord slotRecordOf(station::StationContext& context, int slot, bool passed,
                        const LogNotice& notice = {});

}  // namespace qv::records
