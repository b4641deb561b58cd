// SPDX-License-Identifier: Apache-2.0
#pragma once
// The bridge's vendor command set and the flash operations built on it.
#include <cstdint>
#include <span>
#include <string>

#include "platform/platform.h"

namespace qv::bridge {

inline constexpr std::uint16_t kSupportedModelCode = 0xD106;

struct IdentifyResult {
    bool accepted = false;
    std::uint16_t modelCode = 0;
    std::uint32_t lastError = 0;
};

// Asks the bridge who it is; accepted only for this family's name.
IdentifyResult identifyBridge(const platform::Services& s, const std::string& path);
// The flash operations return the transport's status (kStatusOk on
// success) and leave the platform's error in lastError.
// Reads buffer.size() bytes of flash from address.
std::uint32_t readFlash(const platform::Services& s, const std::string& path, std::uint32_t address,
                        std::span<std::uint8_t> buffer, std::uint32_t& lastError);
// Writes buffer to the flash at address.
std::uint32_t writeFlash(const platform::Services& s, const std::string& path,
                         std::uint32_t address, std::span<const std::uint8_t> buffer,
                         std::uint32_t& lastError);
// Erase modes: the whole flash, or only the setting block.
inline constexpr std::uint8_t kEraseAll = 0xFF;
inline constexpr std::uint8_t kEraseSettingBlock = 0x01;
// Only starts the erase: the flash stays busy until waitFlashIdle returns.
std::uint32_t eraseFlash(const platform::Services& s, const std::string& path, std::uint8_t mode,
                         std::uint32_t& lastError);
// Answer byte 0: 0 idle (a failed request reads as idle).
std::uint8_t readFlashStatus(const platform::Services& s, const std::string& path,
                             std::uint32_t& lastError);
// The USB link speed, or kLinkFailed when the bridge does not answer.
inline constexpr int kLinkUsb2 = 0;
inline constexpr int kLinkUsb3 = 1;
inline constexpr int kLinkFailed = 10;
int readUsbLink(const platform::Services& s, const std::string& path);
// Readies the flash for programming (a long time-out).
std::uint32_t prepareFlash(const platform::Services& s, const std::string& path);
// Makes the bridge drop and re-establish its USB link.
std::uint32_t relink(const platform::Services& s, const std::string& path);

// 0 when the flash holds `expected` at address, 1 at the first difference.
int compareFlash(const platform::Services& s, std::span<const std::uint8_t> expected,
                 std::uint32_t address, const std::string& path);
// 0 when the flash is idle, at once or at one of the polls 1 s apart that
// follow; 1 when it is still busy after 21 s (22 reads).
int waitFlashIdle(const platform::Services& s, const std::string& path);

}  // namespace qv::bridge
