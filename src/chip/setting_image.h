// SPDX-License-Identifier: Apache-2.0
#pragma once
// The chip's 512-byte setting block (flash address 0): how the station builds
// the run's template from the configure page and the profile's [Setting]
// keys, stamps a device's serial number and checksum into a copy, tests a
// block read back, and decodes the texts a reader shows.
//
//   applyAdvancedSettings  - step 1 of the build: zero the image, then store
//                            the profile's advanced [Setting] keys.
//   buildChipSettingImage  - the whole build (advanced keys, driver strength,
//                            IDs, strings, 0xFF runs, SPI size or virtual
//                            ODD, setup type); gives the image and fwAddress.
//   firmwareAddress        - where the firmware region lies, from an image.
//   stampSerialNumber      - serial into a copy, then the checksum byte.
//   settingChecksum /
//   settingBlockValid      - the checksum and the "chip has a setting" test.
//   decodeSettingBlock /
//   firmwareVersionFromFlash - the texts shown for a block read from a chip.
//   chipText / firmwarePresent - a chip string and the firmware flag of a
//                            block, for every reader of one.
//   virtualOddSizeFits     - the run-start check for the virtual ODD size.
//
// Number texts ("VID (4)", hexadecimal and decimal keys) are read as
// unsigned numbers in their radix: leading spaces, an optional "0x" in
// hexadecimal, then the digits up to the first other character; a value
// above 0xFFFFFFFF saturates there. A text that does not begin with a digit
// of its radix (garbage, a sign, empty) is left out: its bytes keep the 0 the
// image starts with. Never an error, never a stop.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/ini_store.h"

namespace qv::chip {

// Profile keys of the function switches, bit 0 first: image byte 0xAF
// (`XROM function mask 1`) and byte 0xAE (`XROM function mask 2`).
inline constexpr std::array<const char*, 8> kXromMask1Keys = {
    "InitU2U3", "SetFeature",   "StorageInit", "USBreset",
    "Suspend",  "Quit_Suspend", "Setup_CMD",   "CWBR_X_function"};
inline constexpr std::array<const char*, 8> kXromMask2Keys = {
    "DoATAPI",  "SCSIMD_sense6", "Idle_Loop", "SCSIRW",
    "U3config", "GetDescBos",    "SetU1U2at", "SCSI_ReadToc"};

inline constexpr std::size_t kSettingImageSize = 512;
using ChipSettingImage = std::array<std::uint8_t, kSettingImageSize>;

// The only model code the scan accepts; images are built for it.
inline constexpr std::uint32_t kSupportedChipCode = 0xD106;

// Offsets and bits that the jobs, readers and run checks test by name.
inline constexpr std::size_t kOffsetVid = 0x00;
inline constexpr std::size_t kOffsetPid = 0x02;
inline constexpr std::size_t kOffsetManufacturerLength = 0x04;
inline constexpr std::size_t kOffsetRevision = 0x33;
inline constexpr std::size_t kRevisionLength = 4;
inline constexpr std::size_t kOffsetProductLength = 0x3B;
// Sector numbers of the user-defined and the 32K auto-update firmware places.
inline constexpr std::size_t kOffsetFirmwareSector = 0x5B;
inline constexpr std::size_t kOffset32kFirmwareSector = 0x5C;
// Bit 0: motor sleep on; bit 3: the legacy 32K firmware flag (never built,
// honoured when decoding).
inline constexpr std::size_t kOffsetMotorFlags = 0x5E;
inline constexpr std::uint8_t kLegacy32kFirmwareBit = 0x08;
inline constexpr std::size_t kOffsetChecksum = 0x5F;
// Bit 0: the firmware-present flag; bits 1 and 2: the firmware address
// selector.
inline constexpr std::size_t kOffsetFirmwareFlags = 0xAD;
inline constexpr std::uint8_t kFirmwarePresentBit = 0x01;
inline constexpr std::size_t kOffsetXromMask2 = 0xAE;
inline constexpr std::size_t kOffsetXromMask1 = 0xAF;
// Bit 0: 4K sector mode; bit 4: virtual ODD on.
inline constexpr std::size_t kOffsetDiskFlags = 0xB1;
inline constexpr std::uint8_t kVirtualOddBit = 0x10;
// kAutoUpdate32kOn when the 32K auto-update is on, else 0.
inline constexpr std::size_t kOffsetAutoUpdate32k = 0xC3;
inline constexpr std::uint8_t kAutoUpdate32kOn = 0x5A;
inline constexpr std::size_t kOffsetSerialLength = 0x100;
inline constexpr std::size_t kMaxChipStringLength = 31;

// The firmware region beside the setting block: one 4096-byte firmware,
// whose version text lives 0xE00 bytes into the region.
inline constexpr std::size_t kFirmwareSize = 4096;
inline constexpr std::uint32_t kFirmwareVersionBlockOffset = 0xE00;

// The 32-bit CD address of the virtual ODD overflows from 2016 MB on
// (63 units of 32 MB is the most that fits).
inline constexpr std::int32_t kMaxVirtualOddSizeMb = 2015;
// Red line for a run refused by virtualOddSizeFits (prepareChipProgramming
// posts it too when nobody checked earlier).
inline constexpr const char* kVirtualOddTooLargeText = "VODD Size Too Large (Max 2015 MB)";

// What the build needs from the MP configure page, as the page holds it.
struct SettingImageInputs {
    std::string vidText;                   // "VID (4)", hexadecimal
    std::string pidText;                   // "PID (4)", hexadecimal
    std::string manufacturerText;          // "Manufactory", UTF-8
    std::string productText;               // "Product", UTF-8
    std::string revisionText;              // "Reversion (4)"
    std::int32_t driverStrengthIndex = 0;  // "Driver Strength" 0..3; other values give 0x00
    std::int32_t spiSizeIndex = -1;        // "SPI Flash Size" 0..4, -1 = nothing selected
    bool virtualOdd = false;               // "Virtual ODD" ticked
    std::int32_t virtualOddSizeMb = 0;     // "VODD Size (MB)"
    std::int32_t setupType = -1;           // "Setup Type": 0, 1, -1 = nothing selected
};

struct SettingImageBuild {
    ChipSettingImage image{};
    // Flash address of the firmware region; 0 for setup type 0 ("Update
    // Setting"), which writes no firmware and has no placement.
    std::uint32_t fwAddress = 0;
};

// Zeroes the image, then stores the advanced keys of the profile's [Setting]
// section. An empty path reads nothing (all defaults).
void applyAdvancedSettings(platform::IniStore& ini, const std::string& profilePath,
                           ChipSettingImage& image);

// Cannot fail. A virtual ODD size outside 0..2015 MB is clamped into it here;
// the run start refuses such a size first (virtualOddSizeFits).
SettingImageBuild buildChipSettingImage(platform::IniStore& ini, const std::string& profilePath,
                                        const SettingImageInputs& inputs);

// false when "Virtual ODD" is ticked with a size the image cannot hold
// (2016 MB or more, or negative).
bool virtualOddSizeFits(bool virtualOddTicked, std::int32_t sizeMb);

// The flash address of the firmware region the image describes.
std::uint32_t firmwareAddress(const ChipSettingImage& image);

// The serial's first 31 bytes (8-bit code page) at 0x100/0x101, then the
// checksum at 0x5F. The serial field is cleared first, so restamping a copy
// leaves no tail of a longer serial.
void stampSerialNumber(ChipSettingImage& copy, std::string_view serialUtf8);

// (sum of bytes 0x00..0x5E + 0x5A) mod 256 of a block of at least 0x5F
// bytes; 0 for a shorter one.
std::uint8_t settingChecksum(std::span<const std::uint8_t> block);
// true when the block (512 bytes read from address 0) carries a valid
// setting; false for a short block and for an erased chip (all 0xFF).
bool settingBlockValid(std::span<const std::uint8_t> block);

// The texts of a block read from a chip. Strings are byte-per-character and
// end at their first NUL byte, as a reader displays them.
struct DecodedSetting {
    std::string vid;  // "%02X%02X" high byte first
    std::string pid;
    std::string revision;
    std::string manufacturer;
    std::string product;
    std::string serialNumber;
    bool firmwarePresent = false;       // bit 0 of byte 0xAD
    std::uint32_t firmwareAddress = 0;  // firmwareAddress() of the block
};
// A block shorter than 512 bytes decodes as zeros where it ends.
DecodedSetting decodeSettingBlock(std::span<const std::uint8_t> block);

// true when the block's firmware-present flag is set (false for a block
// too short to hold it).
bool firmwarePresent(std::span<const std::uint8_t> block);

// Up to `count` bytes from `offset`, one character per byte, ending early at
// the first NUL or at the block's end: a chip string as a reader shows it.
std::string chipText(std::span<const std::uint8_t> block, std::size_t offset, std::size_t count);

// The version text of the 512 bytes read at firmware address + 0xE00: bytes
// 0x1F9/0x1FA when 0x1F9 is 7 or 8, else 0x1FE/0x1FF. "" for a short block.
std::string firmwareVersionFromFlash(std::span<const std::uint8_t> versionBlock);

// Unsigned conversion of a number text in radix 10 or 16 (rules at the top
// of this file); nullopt when the text does not begin with a digit.
std::optional<std::uint32_t> parseUnsignedText(std::string_view text, int radix);

}  // namespace qv::chip
