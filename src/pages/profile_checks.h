// SPDX-License-Identifier: Apache-2.0
#pragma once
// The checks START makes on an MP profile, in one place: the configure page
// stops at the first problem, `profile check` lists them all, and a field
// of the page refuses a text with the same words START would use.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/mp_profile.h"

namespace qv::pages {

// The page's own checks for an MP run (operations, Reversion, PID, VID,
// verify items, setup type, serial start and range, firmware chosen), in
// START's order; empty when START accepts the values. `deviceCount` is the
// number of devices the run takes serials for; `rangeFromLine`: the line's
// database checks the Range, not the file.
std::vector<const char*> mpPageProblems(const config::MpProfile& values, std::int32_t deviceCount,
                                        bool rangeFromLine);

// The fields START checks on their own, with START's refusal text, or
// nullptr when START accepts the text.
enum class CheckedField { kReversion, kVid, kPid };
const char* fieldProblem(CheckedField field, std::string_view text);

// Every refusal START would give the profile at `profilePath` before any
// device is asked: the log name and format, the page's checks above, the
// virtual ODD size and the firmware file. Writes nothing.
std::vector<std::string> mpProfileProblems(const std::string& workDir,
                                           const std::string& profilePath,
                                           std::int32_t deviceCount);

}  // namespace qv::pages
