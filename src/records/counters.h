// SPDX-License-Identifier: Apache-2.0
#pragma once
// The station's PASS and FAIL totals in Other.ini [Record] and the counts of
// the last run. The only reader and writer of [Record]. Each slot is added to the stored totals as
// its result is written, so a crash mid-run loses no count of a device already recorded.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/ini_store.h"
#include "station/notifications.h"
#include "station/station_context.h"

namespace qv::records {

struct RecordTotals {
    std::int32_t pass = 0;
    std::int32_t fail = 0;
};

// Missing keys read as 0.
RecordTotals readRecordCounters(platform::IniStore& ini, const std::string& otherIniPath);
// Both keys in one atomic replace. Returns 0 or the errno of the failure.
int writeRecordCounters(platform::IniStore& ini, const std::string& otherIniPath, std::int32_t pass,
                        std::int32_t fail);
// Adds one passed or failed device to the stored totals: reads the file,
// adds, writes back, so a total changed in the file meanwhile is respected.
// Returns 0 or the errno of the failure, which is also posted to `sink` as
// the red line naming Other.ini.
int addToRecordCounters(platform::IniStore& ini, const std::string& otherIniPath, bool passed,
                        station::NotificationSink& sink);

// Adds a finished slot's record to the totals once. The ids of the records
// counted whose journal files may still exist ("CountedSlots") are kept in
// the same replace as the totals, so counting a record again after a kill
// finds its id and changes nothing. `waiting` names the records still in the
// journal (older ids are dropped from the list); `beforeWrite` is a test hook
// (false: stop as a kill would, ECANCELED). Returns 0 or the errno.
int countSlotRecordOnce(platform::IniStore& ini, const std::string& otherIniPath,
                        const std::string& id, bool passed, const std::vector<std::string>& waiting,
                        const std::function<bool()>& beforeWrite = {});

// The counter load at start-up: reads the totals and stores them back,
// which creates missing keys. A failed write is posted to `sink` as the red
// line naming Other.ini.
RecordTotals loadRecordCounters(platform::IniStore& ini, const std::string& otherIniPath,
                                station::NotificationSink& sink);

// Both totals 0; a failed write is posted to `sink` as above.
void clearRecordCounters(platform::IniStore& ini, const std::string& otherIniPath,
                         station::NotificationSink& sink);

// Reads the stored totals (which already hold every slot of the run, added
// as each slot ended), posts UM_COUNTERS (totals, then the run's counts) and
// writes the totals back, which creates missing keys.
station::Counters publishCounters(station::StationContext& context);

// "Reset Record" after the operator said Yes: both totals become 0 in
// Other.ini and the panes show zeros; the run counts in memory stay.
void resetRecord(station::StationContext& context);

}  // namespace qv::records
