// SPDX-License-Identifier: Apache-2.0
#include "device/chip_info_read.h"

#include <array>
#include <cstdint>
#include <span>

#include "bridge/vendor_commands.h"
#include "chip/chip_info_decode.h"
#include "chip/setting_image.h"

namespace qv::device {
namespace {

using Block = std::array<std::uint8_t, chip::kSettingImageSize>;

}  // namespace

bool settingBlockReadsBlank(const platform::Services& services, const std::string& devicePath) {
    Block block{};
    std::uint32_t lastError = 0;
    bridge::readFlash(services, devicePath, 0, block,
                      lastError);  // a failed read leaves zeros: blank
    return !chip::settingBlockValid(block);
}

station::ChipInfo readChipInfo(station::StationContext& context, int slot) {
    const platform::Services& services = context.services;
    const std::uint32_t chipCode = context.chipCode;
    const std::string path = station::firstDevicePath(context.slots[slot]);

    Block block{};
    std::uint32_t lastError = 0;
    bridge::readFlash(services, path, 0,
                      std::span<std::uint8_t>(block.data(), chip::settingReadLength(chipCode)),
                      lastError);
    // The checksum lies in the first 96 bytes, which every model's length
    // covers: this one read answers the blank test too.
    if (!chip::settingBlockValid(block)) {
        return chip::blankChipInfo();
    }

    station::ChipInfo info = chip::decodeChipInfo(chipCode, block);
    if (!chip::firmwarePresent(block)) {
        return info;
    }
    Block versionBlock{};
    bridge::readFlash(services, path, chip::firmwareVersionAddress(chipCode, block), versionBlock,
                      lastError);
    info.firmwareVersion = chip::firmwareVersionFromFlash(versionBlock);
    return info;
}

}  // namespace qv::device
