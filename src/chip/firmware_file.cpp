// SPDX-License-Identifier: Apache-2.0
#include "chip/firmware_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <vector>

#include "platform/regular_file.h"
#include "station/run_request.h"
#include "station/write_failure.h"

namespace qv::chip {
namespace {

// Nothing longer than this can pass (4096 or 8192 bytes), so a hostile or
// mistaken path (a disk image, a device) is never read whole.
constexpr std::size_t kReadLimit = kDualFirmwareFileSize + 1;

void report(const ChipCheckRequest& request, station::NotificationSink& sink, const char* text) {
    if (request.reportFailures) {
        station::postMessageLine(sink, text, station::LineKind::kAlert);
    }
}

// false when the file cannot be opened or read, or is not a regular file.
bool readFirmwareFile(const std::string& path, std::vector<std::uint8_t>& out) {
    // The limit lies one byte above the larger accepted size, so an overlong file cut off there
    // cannot pass for one of 8192 bytes.
    return platform::readRegularFile(path, kReadLimit, out) == platform::RegularFileRead::kRead;
}

// 0 or the errno of the failed write.
int rewriteXromKeys(platform::IniStore& ini, const std::string& profilePath, std::uint8_t mask2,
                    std::uint8_t mask1) {
    // The keys are collected in one batch and written by the commit at the end. They mirror what
    // applyAdvancedSettings reads, so the next template build finds the same masks in the profile.
    auto batch = ini.beginBatch(profilePath);
    const auto bit = [](std::uint8_t mask, std::size_t n) {
        // Mask 0x05 gives "1" for keys 0 and 2 and "0" for the other six.
        return std::string(((mask >> n) & 1u) != 0 ? "1" : "0");
    };
    batch.writeString("Setting", "XROM_enable", (mask2 != 0 || mask1 != 0) ? "1" : "0");
    for (std::size_t n = 0; n < 8; ++n) {
        batch.writeString("Setting", kXromMask1Keys[n], bit(mask1, n));
    }
    for (std::size_t n = 0; n < 8; ++n) {
        batch.writeString("Setting", kXromMask2Keys[n], bit(mask2, n));
    }
    return batch.commit() ? 0 : batch.error();
}

}  // namespace

std::string resolveFirmwarePath(const std::string& workDir, const std::string& storedPath,
                                bool localFw) {
    std::string path = storedPath;
    // A separator on either side is enough: "/w" with "\FW\a.bin" and "/w/" with "FW/a.bin" both
    // end as "/w/FW/a.bin".
    if (localFw) {
        // The chooser stores "\sub\file"; a hand-edited "sub\file" still
        // lands below the working directory.
        const bool joined = (!path.empty() && (path[0] == '\\' || path[0] == '/')) ||
                            (!workDir.empty() && workDir.back() == '/');
        path = workDir + (joined ? "" : "/") + path;
    }
    // Done after joining, so backslashes in workDir are turned as well.
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

std::size_t selectFirmwareHalf(std::span<const std::uint8_t> file) {
    if (file.size() != kDualFirmwareFileSize) {
        return 0;
    }
    const std::uint8_t lo = file[0xFFE];
    const std::uint8_t hi = file[0x1FFE];
    // Compares the byte at 0xFFE of both halves. When the first half has 7 there, the second is
    // taken only if it also has 7 and the byte before it is at least 7; otherwise a 7 in the
    // second half is enough. So 7 and 7 with 6 at 0x1FFD gives offset 0, while 8 and 7 gives 4096.
    const bool second = lo == 7 ? (hi == 7 && file[0x1FFD] >= 7) : hi == 7;
    return second ? kFirmwareSize : 0;
}

bool hasFirmwareSignature(std::string_view path) {
    // Only the name is looked at, never the contents. A path without a separator is all name; one
    // that ends in a separator has an empty name and fails.
    const std::size_t slash = path.find_last_of("/\\");
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return name.starts_with("250ExFW") || name.starts_with("260ExFW");
}

bool firmwareTailChecksumValid(std::span<const std::uint8_t> firmware) {
    if (firmware.size() < kFirmwareSize) {
        return false;
    }
    // For F0 20 07 01 the sum is 0x118, so byte 0xFFB must be 0x18. The first two of these bytes
    // are the XROM masks that checkFirmwareFile copies into the image.
    const unsigned sum = firmware[0xFFC] + firmware[0xFFD] + firmware[0xFFE] + firmware[0xFFF];
    return static_cast<std::uint8_t>(sum & 0xFF) == firmware[0xFFB];
}

std::string firmwareVersionText(std::span<const std::uint8_t> firmware) {
    // A full 4096 bytes leaves the 0x200 bytes after offset 0xE00 that firmwareVersionFromFlash
    // asks for.
    if (firmware.size() < kFirmwareSize) {
        return {};
    }
    // The same text a chip shows for this firmware in its flash.
    return firmwareVersionFromFlash(firmware.subspan(kFirmwareVersionBlockOffset));
}

int checkFirmwareFile(const ChipCheckRequest& request, ChipData& data, platform::IniStore& ini,
                      station::NotificationSink& sink) {
    if (request.settings.setupType !=
        static_cast<std::int32_t>(station::SetupType::kSettingAndFirmware)) {
        return 0;
    }
    data.fwPath = resolveFirmwarePath(request.workDir, request.fwPathText, request.localFw);

    auto contents = std::make_shared<std::vector<std::uint8_t>>();
    if (!readFirmwareFile(data.fwPath, *contents)) {
        report(request, sink, kFailToOpenFirmwareText);
        return 1;
    }
    if (contents->size() == kDualFirmwareFileSize) {
        const std::size_t half = selectFirmwareHalf(*contents);
        contents = std::make_shared<std::vector<std::uint8_t>>(
            contents->begin() + static_cast<std::ptrdiff_t>(half),
            contents->begin() + static_cast<std::ptrdiff_t>(half + kFirmwareSize));
    }
    // A new buffer each time: a run that holds the previous one keeps it.
    data.fwData = contents;
    data.fwLength = static_cast<std::uint32_t>(contents->size());

    const std::vector<std::uint8_t>& firmware = *contents;
    if (firmware.size() != kFirmwareSize || !hasFirmwareSignature(data.fwPath)) {
        report(request, sink, kWrongFirmwareText);
        return 1;
    }
    if (!firmwareTailChecksumValid(firmware)) {
        report(request, sink, kFirmwareChecksumFailText);
        return 1;
    }
    data.fwVersionText = firmwareVersionText(firmware);

    const std::uint8_t mask2 = firmware[0xFFC];
    const std::uint8_t mask1 = firmware[0xFFD];
    data.image[kOffsetFirmwareFlags] |= kFirmwarePresentBit;
    data.image[kOffsetXromMask2] = mask2;
    data.image[kOffsetXromMask1] = mask1;

    if (!request.profilePath.empty()) {
        if (const int error = rewriteXromKeys(ini, request.profilePath, mask2, mask1)) {
            // A failed write is shown whatever the report flag says.
            station::postWriteFailure(
                sink, station::pathInWorkDir(request.workDir, request.profilePath), error);
        }
    }
    return 0;
}

int prepareChipProgramming(const ChipCheckRequest& request, ChipData& data, platform::IniStore& ini,
                           station::NotificationSink& sink) {
    // This refusal posts no line, even with reportFailures set.
    if (request.chipCode < kSupportedChipCode) {
        return 1;
    }
    if (!virtualOddSizeFits(request.settings.virtualOdd, request.settings.virtualOddSizeMb)) {
        report(request, sink, kVirtualOddTooLargeText);
        return 1;
    }
    // Replaces the image completely, so it has to come before checkFirmwareFile adds the masks.
    const SettingImageBuild build =
        buildChipSettingImage(ini, request.profilePath, request.settings);
    data.image = build.image;
    data.fwAddress = build.fwAddress;
    // With neither box ticked the firmware file is not opened, and buffer, length and version text
    // keep their earlier values.
    if (request.updateChip || request.verifyChip) {
        if (checkFirmwareFile(request, data, ini, sink) != 0) {
            return 1;
        }
    }
    return 0;
}

}  // namespace qv::chip
