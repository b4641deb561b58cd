// SPDX-License-Identifier: Apache-2.0
#pragma once
// What the configure pages hand over at START: the MP page's run request
// and the QC page's block, as the engine keeps them.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv::station {

inline constexpr std::uint32_t kOperationUpdateChip = 0x1;
inline constexpr std::uint32_t kOperationVerifyChip = 0x100;

inline constexpr std::uint32_t kVerifyVid = 0x1;
inline constexpr std::uint32_t kVerifyPid = 0x10;
inline constexpr std::uint32_t kVerifyRevision = 0x100;
inline constexpr std::uint32_t kVerifyFirmware = 0x1000;
inline constexpr std::uint32_t kVerifySerial = 0x10000;
inline constexpr std::uint32_t kVerifySetting = 0x10000000;

inline constexpr std::uint32_t kModeMp = 0x1;
inline constexpr std::uint32_t kModeSata = 0x2;
inline constexpr std::uint32_t kModePata35 = 0x4;
inline constexpr std::uint32_t kModePata25 = 0x8;

// The profile's numbers ("Log_Format", "Setup Type", "SN"), named once; the
// page converts them when it builds the request.
enum class LogFormat : std::int32_t {
    kDefault = 0,
    kType01 = 1,
    kType02 = 2,  // one result-table row per device
};

enum class SetupType : std::int32_t {
    kNone = -1,
    kSetting = 0,
    kSettingAndFirmware = 1,
};

enum class SerialType : std::int32_t {
    kBarcode = 0,
    kRandomFill = 1,
    kDate = 2,
    kIncreaseDecimal = 3,
    kIncreaseLowerHex = 4,
    kIncreaseUpperHex = 5,
};

using FirmwareData = std::shared_ptr<const std::vector<std::uint8_t>>;

inline constexpr std::uint32_t kDiskFormat = 0x1;
inline constexpr std::uint32_t kDiskFat32 = 0x10;
inline constexpr std::uint32_t kDiskGpt = 0x100;
inline constexpr std::uint32_t kDiskCopyFile = 0x1000;

// What the MP configure page answers to a START, in the page's field order.
// The engine keeps its own copy as the run settings (StationContext::run)
// from one START to the next; the engine and the jobs read the fields up to
// diskOperations, the rest only travel with the request.
struct RunRequest {
    std::uint32_t operations = 0;  // kOperationUpdateChip | kOperationVerifyChip
    LogFormat logFormat = LogFormat::kDefault;
    std::int32_t logNaming = 0;
    std::string profileName;
    std::string isoPath;  // always empty: no check builds an image path
    std::string fwPath;   // resolved by the firmware check
    std::array<std::uint8_t, 512> settingImage{};
    std::string serialStart;
    SetupType setupType = SetupType::kNone;
    SerialType serialType = SerialType::kBarcode;
    std::uint32_t fwAddress = 0;
    // Shared so the run keeps its firmware alive even when the page replaces
    // its buffer during the run.
    FirmwareData fwData;
    std::uint32_t fwLength = 0;
    std::string vidText;
    std::string pidText;
    std::string productText;
    std::string manufacturerText;
    std::string revisionText;
    std::string serialText;
    std::string fwVersionText;
    std::uint32_t verifyItems = 0;     // built only while verifyChip is 1
    std::uint32_t diskOperations = 0;  // kDisk* bits, built only while diskOperation is 1

    std::string productLabel;
    SetupType setupTypeCopy = SetupType::kNone;
    std::int32_t verifyChip = 0;
    std::int32_t diskOperation = 0;
    std::string volumeLabel;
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

// true when the run gives each slot a serial number: it updates the chip, or
// verifies the chip's serial.
inline bool runUsesSlotSerial(const RunRequest& run) {
    return (run.operations & kOperationUpdateChip) != 0 ||
           ((run.operations & kOperationVerifyChip) != 0 && (run.verifyItems & kVerifySerial) != 0);
}

// One disk type's values of a QC profile, in memory order.
struct QcTypeSettings {
    std::string label;
    std::int32_t readMin = 0;
    std::int32_t readSize = 0;
    std::int32_t writeMin = 0;
    std::int32_t writeSize = 0;
    bool operator==(const QcTypeSettings&) const = default;
};
// SATA, 3.5" PATA, 2.5" PATA.
using QcSettings = std::array<QcTypeSettings, 3>;

inline constexpr std::int32_t kQcTypeTestDiskSpeed = 0;
inline constexpr std::int32_t kQcTypeCheckDiskSize = 1;

struct QcRunBlock {
    std::uint32_t modeBits = 0;
    std::int32_t qcType = 0;
    QcSettings settings;
};

}  // namespace qv::station
