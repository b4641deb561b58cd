// SPDX-License-Identifier: Apache-2.0
#include "chip/chip_info_decode.h"

#include "chip/setting_image.h"

namespace qv::chip {
namespace {

constexpr std::uint32_t kLongLayoutFrom = 0xB136;
constexpr std::uint32_t kFullBlockAbove = 0xA315;
constexpr std::uint32_t kFixedFirmwareModel = 0xB135;

// The short layout of the older models: the product's length byte before
// its characters; the serial's length byte counts five bytes more than the
// characters at 0x46 hold.
constexpr std::size_t kShortOffsetProductLength = 0x22;
constexpr std::size_t kShortOffsetSerialLength = 0x40;
constexpr std::size_t kShortOffsetSerial = 0x46;
constexpr int kShortSerialLengthBias = 5;

// Past the end of the block this reads 0, which the callers then take as an empty text.
std::uint8_t byteAt(std::span<const std::uint8_t> block, std::size_t offset) {
    return offset < block.size() ? block[offset] : 0;
}

}  // namespace

std::size_t settingReadLength(std::uint32_t chipCode) {
    return chipCode > kFullBlockAbove ? kSettingImageSize : kSettingImageSize / 2;
}

station::ChipInfo blankChipInfo() {
    return {kBlankChipText, kBlankChipText, kBlankChipText, kBlankChipText,
            kBlankChipText, kBlankChipText, kBlankChipText};
}

station::ChipInfo decodeChipInfo(std::uint32_t chipCode, std::span<const std::uint8_t> block) {
    const DecodedSetting decoded = decodeSettingBlock(block);
    station::ChipInfo info;
    info.vid = decoded.vid;
    info.pid = decoded.pid;
    info.revision = decoded.revision;
    info.manufacturer = decoded.manufacturer;
    if (chipCode >= kLongLayoutFrom) {
        info.product = decoded.product;
        info.serialNumber = decoded.serialNumber;
    } else {
        info.product = chipText(block, kShortOffsetProductLength + 1,
                                byteAt(block, kShortOffsetProductLength));
        // Kept as a signed int so that a stored length below 5 goes negative instead of wrapping
        // to a huge count. A stored 17 gives 12 characters; 5 or less gives an empty serial.
        const int serialLength = byteAt(block, kShortOffsetSerialLength) - kShortSerialLengthBias;
        info.serialNumber = serialLength > 0 ? chipText(block, kShortOffsetSerial,
                                                        static_cast<std::size_t>(serialLength))
                                             : std::string();
    }
    if (!decoded.firmwarePresent) {
        info.firmwareVersion = kNoFirmwareText;
    }
    return info;
}

std::uint32_t firmwareVersionAddress(std::uint32_t chipCode, std::span<const std::uint8_t> block) {
    std::uint32_t base = 0;
    // Must be tested first: 0xB135 is also below 0xB136 and would otherwise get base 0x3000. Here
    // the result is 0x1E00, for the other older models 0x3E00.
    if (chipCode == kFixedFirmwareModel) {
        base = 0x1000;
    } else if (chipCode < kLongLayoutFrom) {
        base = 0x3000;
    } else {
        // Only these models have their block consulted; for the others the address depends on the
        // code alone.
        base = decodeSettingBlock(block).firmwareAddress;
    }
    return base + kFirmwareVersionBlockOffset;
}

}  // namespace qv::chip
