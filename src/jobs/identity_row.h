// SPDX-License-Identifier: Apache-2.0
#pragma once
// The row of a job's log table that shows what the run writes to a chip:
// the update job's "Require" row and passing "Check" row, the verify job's
// "Verify" row.
#include <string>

#include "station/run_request.h"

namespace qv::jobs {

// label, serial, VID, PID, vendor, product, revision, the setting column
// "PASS" and the firmware version, tab-separated with the table's padding,
// ending in "\t\n".
std::string identityRow(const char* label, const station::RunRequest& run,
                        const std::string& serial);

}  // namespace qv::jobs
