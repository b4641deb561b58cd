// SPDX-License-Identifier: Apache-2.0
#pragma once
// What a setting block read back from a chip says, by the layout of the
// chip's model code: the identity texts an operator sees after a scan, and
// where in flash the firmware version lies. Reading the flash is the
// device layer's part.
#include <cstddef>
#include <cstdint>
#include <span>

#include "station/chip_info.h"

namespace qv::chip {

inline constexpr const char* kBlankChipText = "BLANK";
inline constexpr const char* kNoFirmwareText = "No FW";

// Bytes a chip of this model gives back from flash address 0: 512 above
// 0xA315, else 256 (the rest of a 512-byte buffer stays zero).
std::size_t settingReadLength(std::uint32_t chipCode);

// Every text "BLANK": a chip whose setting block fails the checksum test.
station::ChipInfo blankChipInfo();

// The texts of a valid block. Models from 0xB136 on keep product and serial
// where the supported model does; older ones use a short layout. The
// firmwareVersion is "No FW" when the block has no firmware, else empty: its
// text comes from the flash at firmwareVersionAddress.
station::ChipInfo decodeChipInfo(std::uint32_t chipCode, std::span<const std::uint8_t> block);

// Flash address of the 512 bytes that hold the firmware version text: the
// model's firmware base + 0xE00.
std::uint32_t firmwareVersionAddress(std::uint32_t chipCode, std::span<const std::uint8_t> block);

}  // namespace qv::chip
