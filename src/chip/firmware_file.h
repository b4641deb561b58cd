// SPDX-License-Identifier: Apache-2.0
#pragma once
// The firmware file and the chip checks of a run start.
//
//   checkFirmwareFile       - for setup type 1: read and validate the firmware
//                             file (8192-byte half selection, signature,
//                             tail checksum), make its version text, put its
//                             function masks into the template image and the
//                             profile's seventeen XROM keys. 0 = good, 1 = bad.
//   prepareChipProgramming  - the run-start step: chip code, virtual ODD size,
//                             template build, then the firmware check when
//                             "Update Chip" or "Verify Chip" is ticked.
//                             0 = the run may start, 1 = refused.
//   resolveFirmwarePath     - the stored FW_path made openable.
//   selectFirmwareHalf      - which 4096 bytes of an 8192-byte file are used.
//   firmwareVersionText     - the version text of a 4096-byte firmware.
//
// Red lines (kind 1) go to the sink only while reportFailures is set:
// "Fail to open firmware file", "Wrong firmware file", "FW: checksum fail",
// and kVirtualOddTooLargeText.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "chip/setting_image.h"
#include "platform/ini_store.h"
#include "station/notifications.h"
#include "station/run_request.h"

namespace qv::chip {

inline constexpr std::size_t kDualFirmwareFileSize = 2 * kFirmwareSize;

inline constexpr const char* kFailToOpenFirmwareText = "Fail to open firmware file";
inline constexpr const char* kWrongFirmwareText = "Wrong firmware file";
inline constexpr const char* kFirmwareChecksumFailText = "FW: checksum fail";

// What the checks read from the configure page.
struct ChipCheckRequest {
    std::uint32_t chipCode = 0;  // last reported by a scan, 0 until then
    // Path of the current profile file; "" when no profile is selected (the
    // XROM keys are then not rewritten and the build reads no keys).
    std::string profilePath;
    SettingImageInputs settings;  // settings.setupType is the "Setup Type"
    bool updateChip = false;
    bool verifyChip = false;
    std::string fwPathText;  // FW_path as stored
    bool localFw = false;    // Local_FW: the path is relative to workDir
    std::string workDir;
    bool reportFailures = false;  // the page's report flag
};

// The chip data the page owns and the run request copies. fwData is shared:
// a run keeps the buffer it started with alive after a later check replaces
// the page's buffer.
struct ChipData {
    ChipSettingImage image{};
    std::uint32_t fwAddress = 0;
    std::string fwPath;  // resolved path of the last check
    station::FirmwareData fwData;
    std::uint32_t fwLength = 0;
    std::string fwVersionText;
};

// Fills data's fwPath, fwData, fwLength and fwVersionText and the image's
// firmware bytes; other setup types return 0 and touch nothing. A failed
// XROM key write is posted whatever reportFailures says, and does not fail
// the check.
int checkFirmwareFile(const ChipCheckRequest& request, ChipData& data, platform::IniStore& ini,
                      station::NotificationSink& sink);

// Refuses silently before a supported chip has been scanned; otherwise
// rebuilds data.image and data.fwAddress from the profile each time.
int prepareChipProgramming(const ChipCheckRequest& request, ChipData& data, platform::IniStore& ini,
                           station::NotificationSink& sink);

// workDir + the stored path when localFw, else the stored path; backslashes
// become "/" so "\FW\250ExFW_A.bin" opens below the working directory.
std::string resolveFirmwarePath(const std::string& workDir, const std::string& storedPath,
                                bool localFw);

// Offset (0 or 4096) of the half of an 8192-byte file that is used.
std::size_t selectFirmwareHalf(std::span<const std::uint8_t> file);

// true when the last path component begins with "250ExFW" or "260ExFW"
// (case counts).
bool hasFirmwareSignature(std::string_view path);

// (0xFFC + 0xFFD + 0xFFE + 0xFFF) mod 256 equals byte 0xFFB.
bool firmwareTailChecksumValid(std::span<const std::uint8_t> firmware);

// "%02X%02X" of 0xFF9/0xFFA when 0xFF9 is 7 or 8, else of 0xFFE/0xFFF.
std::string firmwareVersionText(std::span<const std::uint8_t> firmware);

}  // namespace qv::chip
