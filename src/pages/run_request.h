// SPDX-License-Identifier: Apache-2.0
#pragma once
// What the MP configure page answers to a run start: the job's parameters,
// in the page's field order, and their copy into the engine's run settings.
#include <cstdint>
#include <string>

#include "chip/setting_image.h"
#include "station/run_settings.h"

namespace qv::pages {

inline constexpr std::uint32_t kDiskFormat = 0x1;
inline constexpr std::uint32_t kDiskFat32 = 0x10;
inline constexpr std::uint32_t kDiskGpt = 0x100;
inline constexpr std::uint32_t kDiskCopyFile = 0x1000;

struct RunRequest {
    std::uint32_t operations = 0;  // station::kOperationUpdateChip | kOperationVerifyChip
    std::int32_t logFormat = 0;
    std::int32_t logNaming = 0;
    std::string productLabel;
    std::string profileName;
    std::string isoPath;  // always empty: no check builds an image path
    std::string fwPath;   // resolved by the firmware check
    chip::ChipSettingImage settingImage{};
    std::string serialStart;
    std::int32_t setupType = 0;
    std::int32_t serialType = 0;
    std::uint32_t fwAddress = 0;
    station::FirmwareData fwData;
    std::uint32_t fwLength = 0;
    std::int32_t setupTypeCopy = 0;
    std::string vidText;
    std::string pidText;
    std::string productText;
    std::string manufacturerText;
    std::string revisionText;
    std::string serialText;
    std::string fwVersionText;
    std::int32_t verifyChip = 0;
    std::uint32_t verifyItems = 0;  // built only while verifyChip is 1
    std::int32_t diskOperation = 0;
    std::string volumeLabel;
    std::uint32_t diskOperations = 0;  // kDisk* bits, built only while diskOperation is 1
    std::int32_t diskPerformance = 0;
    std::int32_t perfReadMinimum = 0;
    std::int32_t perfWriteMinimum = 0;
    std::int32_t perfReadSize = 0;
    std::int32_t perfWriteSize = 0;
    std::int32_t virtualDrive = 0;
    std::int32_t virtualDriveSizeMb = 0;
    std::int32_t bufferSizeMb = 0;
    std::string storedIsoPath;
    std::string copyPath;  // only with "Copy File To Disk"

    // The firmware data compares by identity.
    bool operator==(const RunRequest&) const = default;
};

// The run-settings fields the engine and the jobs read; the firmware data is
// shared, not copied.
station::RunSettings toRunSettings(const RunRequest& request);

}  // namespace qv::pages
