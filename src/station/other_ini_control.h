// SPDX-License-Identifier: Apache-2.0
#pragma once
// The two Other.ini [Control] values the station engine reads at its start,
// each with its rule, for every layer that reads them (the engine start, the
// hub-port map load, the Other.ini accessor).
#include <cstdint>
#include <string>

#include "platform/ini_store.h"

namespace qv::station {

// Seconds the QC test waits for a disk: QCWaitTime, default 0, a negative
// value counts as 0.
std::int32_t readQcWaitTime(platform::IniStore& ini, const std::string& otherIniPath);

// LocatePort, default 0, its low byte: 1 binds the slots to hub ports
// through [DevicePool].
std::uint8_t readLocatePort(platform::IniStore& ini, const std::string& otherIniPath);

// QCTurnsPerLink, default 0: 1 makes disk phases take turns only among slots
// behind the same upstream link (slots on separate links measure at once);
// 0 and any other value keep one turn after another for the station.
std::uint8_t readQcTurnsPerLink(platform::IniStore& ini, const std::string& otherIniPath);

}  // namespace qv::station
