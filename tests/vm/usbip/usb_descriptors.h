// SPDX-License-Identifier: Apache-2.0
#pragma once
// Descriptors and standard control requests of an emulated bridge: one
// configuration with one bulk-only mass storage interface, for high speed
// or SuperSpeed (with BOS and endpoint companions), or full speed.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qv::vmtest {

inline constexpr std::uint8_t kBulkInEndpoint = 1;   // 0x81
inline constexpr std::uint8_t kBulkOutEndpoint = 2;  // 0x02

struct BridgeIdentity {
    bool superSpeed = true;
    std::uint16_t productId = 0;
    std::string manufacturer;
    std::string product;
    std::string serial;
    bool fullSpeed = false;  // 64-byte bulk packets, on a high-speed port
};

enum class ControlOutcome { kDone, kStall, kBulkReset, kClearHalt };

// Answers one control transfer. `reply` receives the IN data (cut to
// wLength by the caller).
ControlOutcome answerControl(const BridgeIdentity& identity,
                             const std::array<std::uint8_t, 8>& setup,
                             std::vector<std::uint8_t>& reply);

}  // namespace qv::vmtest
