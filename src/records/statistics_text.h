// SPDX-License-Identifier: Apache-2.0
#pragma once
// The statistics of result tables as text for people: the headless report
// prints it, the HTML page shares its pieces.
#include <string>

#include "records/result_statistics.h"

namespace qv::records {

// "all dates", "2026-12-18", "from 2026-12-01", "2026-12-01 to 2026-12-18".
std::string rangeText(const DateRange& range);

// The rows of a serial used more than once: the first ten, then how many
// more (an empty serial text can stand in hundreds of rows).
std::string duplicateRowsText(const DuplicateSerial& duplicate, const std::string& separator);

// What the report says where no serial was used twice.
inline constexpr const char* kNoDuplicateSerialText = "No serial number appears twice.";

// The text report.
// `head`: the first line when the rows came from elsewhere than Log/.
std::string formatReport(const Statistics& stats, const std::string& head = "");

}  // namespace qv::records
