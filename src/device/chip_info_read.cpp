#include "device/chip_info_read.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <span>

#include "bridge/vendor_commands.h"
#include "chip/setting_image.h"
#include "platform/text_codec.h"

namespace qv::device {
namespace {

using Block = std::array<std::uint8_t, chip::kSettingImageSize>;

// Models from this code on keep product and serial where the supported model
// does; older ones use the short layout.
constexpr std::uint32_t kLongLayoutFrom = 0xB136;
constexpr std::uint32_t kFullBlockAbove = 0xA315;
constexpr std::uint32_t kFixedFirmwareModel = 0xB135;

// `length` bytes from `start`, ending early at a NUL as a reader shows them.
std::string placedText(const Block& block, int length, std::size_t start) {
    if (length <= 0 || start >= block.size()) {
        return {};
    }
    const std::size_t end = std::min(block.size(), start + static_cast<std::size_t>(length));
    const auto first = block.begin() + static_cast<std::ptrdiff_t>(start);
    const auto stop = std::find(first, block.begin() + static_cast<std::ptrdiff_t>(end), 0);
    return platform::chipBytesToText(std::span<const std::uint8_t>(first, stop));
}

std::uint32_t firmwareBase(std::uint32_t chipCode, const chip::DecodedSetting& decoded) {
    if (chipCode == kFixedFirmwareModel) {
        return 0x1000;
    }
    if (chipCode < kLongLayoutFrom) {
        return 0x3000;
    }
    return decoded.firmwareAddress;
}

}  // namespace

bool settingBlockBlank(const platform::Services& services, const std::string& devicePath) {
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
    const std::size_t length = chipCode > kFullBlockAbove ? block.size() : 256;
    std::uint32_t lastError = 0;
    bridge::readFlash(services, path, 0, std::span<std::uint8_t>(block.data(), length), lastError);

    station::ChipInfo info;
    if (settingBlockBlank(services, path)) {
        info.vid = info.pid = info.product = info.manufacturer = info.revision = info.serialNumber =
            info.firmwareVersion = "BLANK";
        return info;
    }

    const chip::DecodedSetting decoded = chip::decodeSettingBlock(block);
    info.vid = decoded.vid;
    info.pid = decoded.pid;
    info.revision = decoded.revision;
    info.manufacturer = decoded.manufacturer;
    if (chipCode >= kLongLayoutFrom) {
        info.product = decoded.product;
        info.serialNumber = decoded.serialNumber;
    } else {
        info.product = placedText(block, block[0x22], 0x23);
        info.serialNumber = placedText(block, static_cast<int>(block[0x40]) - 5, 0x46);
    }

    if ((block[chip::kOffsetFirmwareFlags] & 0x01) == 0) {
        info.firmwareVersion = "No FW";
        return info;
    }
    Block versionBlock{};
    bridge::readFlash(services, path,
                      firmwareBase(chipCode, decoded) + chip::kFirmwareVersionBlockOffset,
                      versionBlock, lastError);
    info.firmwareVersion = chip::firmwareVersionFromFlash(versionBlock);
    return info;
}

}  // namespace qv::device
