// SPDX-License-Identifier: Apache-2.0
#pragma once
// The PowerSetting section of an MP profile: 32 two-bit values, four per
// driver strength byte, keys B1_12 .. B8_78 in key order.
#include <array>
#include <string>

#include "platform/ini_store.h"

namespace qv::config {

inline constexpr int kPowerValueCount = 32;
using PowerSettings = std::array<int, kPowerValueCount>;

// "B<byte>_<field>" for index 0..31 (byte 1..8, field "12","34","56","78").
std::string powerSettingKey(int index);

// Missing keys read 0; only the two low bits of a stored value count.
PowerSettings loadPowerSettings(platform::IniStore& ini, const std::string& profilePath);
// Writes the 32 keys in key order (each value's two low bits) as one
// replace; with `readBack` (the values as read) only those that differ from
// it. Returns 0 or the errno of the failure; an empty path stores nothing
// (no profile selected) and gives ENOENT.
int savePowerSettings(platform::IniStore& ini, const std::string& profilePath,
                      const PowerSettings& values, const PowerSettings* readBack = nullptr);

}  // namespace qv::config
