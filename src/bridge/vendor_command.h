// SPDX-License-Identifier: Apache-2.0
#pragma once
// The 16-byte vendor command block, the 80-byte pass-through frame that
// carries it, and sendVendorCommand: open, up to three attempts 50 ms apart,
// close.
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "platform/platform.h"

namespace qv::bridge {

inline constexpr std::uint32_t kStatusOk = 0;
inline constexpr std::uint32_t kStatusDeviceGone = 55;
inline constexpr std::uint32_t kStatusCannotOpen = 9999;

using VendorCommandBlock = std::array<std::uint8_t, 16>;

enum class DataDirection : std::uint8_t { kOut = 0, kIn = 1 };

// Zeroed frame: Length 44, CdbLength 16, SenseInfoLength 32, SenseInfoOffset
// 48, the direction, transfer length, time-out (seconds) and CDB filled in.
platform::RequestFrame buildRequestFrame(const VendorCommandBlock& block, DataDirection direction,
                                         std::uint32_t transferLength,
                                         std::uint32_t timeoutSeconds);

// Transport status: 0 delivered, 55 device gone, 9999 cannot open, else the
// platform error of the third failed attempt. lastError is set after every
// failure and untouched when the first attempt succeeds.
std::uint32_t sendVendorCommand(const platform::Services& services, const std::string& devicePath,
                                platform::RequestFrame& frame, std::span<std::uint8_t> data,
                                std::uint32_t& lastError);

}  // namespace qv::bridge
