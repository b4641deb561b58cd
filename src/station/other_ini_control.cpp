// SPDX-License-Identifier: Apache-2.0
#include "station/other_ini_control.h"

namespace qv::station {
namespace {
// Reads integers from the [Control] section of Other.ini, each defaulting to 0, and narrows them
// to the values the engine uses.
constexpr const char* kControl = "Control";
}  // namespace

std::int32_t readQcWaitTime(platform::IniStore& ini, const std::string& otherIniPath) {
    const int seconds = ini.getInt(otherIniPath, kControl, "QCWaitTime", 0);
    return seconds < 0 ? 0 : seconds;
}

std::uint8_t readQcTurnsPerLink(platform::IniStore& ini, const std::string& otherIniPath) {
    // Only an exact 1 switches it on; 2 or -1 gives 0.
    return ini.getInt(otherIniPath, kControl, "QCTurnsPerLink", 0) == 1 ? 1 : 0;
}

std::uint8_t readLocatePort(platform::IniStore& ini, const std::string& otherIniPath) {
    // Wraps at 256, so 257 reads as 1.
    return static_cast<std::uint8_t>(ini.getInt(otherIniPath, kControl, "LocatePort", 0) & 0xFF);
}

}  // namespace qv::station
