#pragma once
// The station's PASS and FAIL totals in Other.ini [Record] and the counts of
// the last run.
#include <cstdint>
#include <string>

#include "engine/notifications.h"
#include "engine/station_context.h"
#include "platform/ini_store.h"

namespace qv::records {

struct RecordTotals {
    std::int32_t pass = 0;
    std::int32_t fail = 0;
};

// Missing keys read as 0.
RecordTotals readRecordCounters(platform::IniStore& ini, const std::string& otherIniPath);
void writeRecordCounters(platform::IniStore& ini, const std::string& otherIniPath,
                         std::int32_t pass, std::int32_t fail);

// Reads the stored totals, adds the run's counts, posts UM_COUNTERS (totals,
// then the run's counts) and writes the new totals back. Also the counter
// load at start-up, when both run counts are 0.
engine::Counters publishCounters(engine::StationContext& context);

// "Reset Record" after the operator said Yes: both totals become 0 in
// Other.ini and the panes show zeros; the run counts in memory stay.
void resetRecord(engine::StationContext& context);

}  // namespace qv::records
