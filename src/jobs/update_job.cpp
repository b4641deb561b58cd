// SPDX-License-Identifier: Apache-2.0
#include "jobs/update_job.h"

#include <algorithm>
#include <span>
#include <string>

#include "bridge/vendor_commands.h"
#include "chip/setting_image.h"
#include "device/discovery.h"
#include "jobs/identity_row.h"
#include "station/exit_codes.h"
#include "station/notifications.h"
#include "station/result_record.h"

namespace qv::jobs {
namespace {

using station::ResultField;
using station::StationContext;

// Counts failures of all steps together, so five in any mix end the run.
constexpr int kAttempts = 5;
// A firmware is written and compared one region at a time.
constexpr auto kChunk = static_cast<std::uint32_t>(chip::kFirmwareSize);

// The path is worked out again from the slot for each call instead of being kept for the whole
// job.
std::string devicePath(const StationContext& context, int slot) {
    return station::firstDevicePath(context.slots[slot]);
}

bool stopSeen(const StationContext& context) {
    return context.stopRequested.load() != 0;
}

void failStep(StationContext& context, int slot, std::int32_t code) {
    station::setErrorCodeIfUnset(context, slot, code);
}

// For requests that hand back a system error: it is stored beside the step code. Failures without
// one go through failStep.
void failRequest(StationContext& context, int slot, std::int32_t code, std::uint32_t lastError) {
    station::setErrorCodeIfUnset(context, slot, code);
    station::setSystemErrorCodeIfUnset(context, slot, static_cast<std::int32_t>(lastError));
}

// The part before the first star: "AB12*0001" gives "AB12". Text without a star, or starting with
// one, gives an empty code.
std::string productCode(const std::string& serialStart) {
    const std::size_t star = serialStart.find('*');
    return star == std::string::npos ? std::string() : serialStart.substr(0, star);
}

}  // namespace

// The erase request and the wait for it to finish are separate calls, hence two codes: 111 when
// the request fails, 112 when the flash does not become idle. The return is 1 for both, as the
// caller only tests for non-zero.
int eraseWholeChip(StationContext& context, int slot) {
    const platform::Services& services = context.services;
    station::postSlotStatus(context.sink, slot, "Erase All");
    std::uint32_t lastError = 0;
    if (bridge::eraseFlash(services, devicePath(context, slot), bridge::kEraseAll, lastError) !=
        0) {
        failStep(context, slot, 111);
        return 1;
    }
    station::postSlotStatus(context.sink, slot, "Check Erase");
    if (bridge::waitFlashIdle(services, devicePath(context, slot)) != 0) {
        failStep(context, slot, 112);
        return 1;
    }
    return 0;
}

int writeFirmwareRegion(StationContext& context, int slot) {
    const platform::Services& services = context.services;
    const station::RunRequest& run = context.run;
    std::span<const std::uint8_t> data;
    if (run.fwData) {
        data = std::span<const std::uint8_t>(*run.fwData);
    }
    // Never past the bytes actually held, whatever the length field says.
    const std::uint32_t length =
        std::min<std::uint32_t>(run.fwLength, static_cast<std::uint32_t>(data.size()));
    // Rounded up so a length that is not a whole number of chunks neither
    // divides by zero nor drives the bar past 100.
    const std::uint32_t chunks = std::max<std::uint32_t>(1, (length + kChunk - 1) / kChunk);

    station::postSlotProgress(context.sink, slot, 0);
    station::postSlotStatus(context.sink, slot, "Write FW Data");
    for (std::uint32_t i = 0; length > kChunk * i; ++i) {
        station::postSlotProgress(context.sink, slot, 100 * (i + 1) / chunks);
        const std::uint32_t offset = kChunk * i;
        const auto chunk = data.subspan(offset, std::min(kChunk, length - offset));
        const std::uint32_t address = run.fwAddress + offset;
        std::uint32_t lastError = 0;
        if (bridge::writeFlash(services, devicePath(context, slot), address, chunk, lastError) !=
            0) {
            failRequest(context, slot, 115, lastError);
            return 115;
        }
        if (bridge::compareFlash(services, chunk, address, devicePath(context, slot)) != 0) {
            failStep(context, slot, 116);
            return 116;
        }
    }
    return 0;
}

// Erases its own block even when the whole chip was just erased, so the step runs the same way for
// both setup types.
int writeSettingBlock(StationContext& context, int slot) {
    const platform::Services& services = context.services;
    station::postSlotProgress(context.sink, slot, 0);
    station::postSlotStatus(context.sink, slot, "Erase Setting");
    std::uint32_t lastError = 0;
    if (bridge::eraseFlash(services, devicePath(context, slot), bridge::kEraseSettingBlock,
                           lastError) != 0) {
        failRequest(context, slot, 110, lastError);
        return 110;
    }
    station::postSlotStatus(context.sink, slot, "Check Erase");
    // The erase must have finished before the write below starts; a failed wait therefore ends the
    // step.
    if (bridge::waitFlashIdle(services, devicePath(context, slot)) != 0) {
        failStep(context, slot, 112);
        return 112;
    }
    station::postSlotProgress(context.sink, slot, 50);

    // A copy, so stamping this slot's serial number leaves the run's shared image as it was for
    // other slots and later attempts.
    chip::ChipSettingImage image = context.run.settingImage;
    station::postSlotStatus(context.sink, slot, "Update Setting");
    chip::stampSerialNumber(image, context.slotSerial[slot]);
    // Cleared so that a value left by the erase cannot be stored with code 113.
    lastError = 0;
    if (bridge::writeFlash(services, devicePath(context, slot), 0, image, lastError) != 0) {
        failRequest(context, slot, 113, lastError);
        return 113;
    }
    station::postSlotProgress(context.sink, slot, 100);
    // Compares against the stamped copy, so the serial number is checked along with the settings.
    if (bridge::compareFlash(services, image, 0, devicePath(context, slot)) != 0) {
        failStep(context, slot, 114);
        return 114;
    }
    station::postSlotProgress(context.sink, slot, 0);
    return 0;
}

namespace {

struct UpdateOutcome {
    std::string reason = "N/A";
    std::int32_t exitCode = 0;
};

UpdateOutcome userStop() {
    return {"User Stop", station::kExitUserStop};
}

// Up to kAttempts tries of erase, firmware and setting block; a lost device
// or a stop ends the tries, and a stop seen at the end outweighs the rest.
UpdateOutcome writeChip(StationContext& context, int slot, station::SetupType setupType) {
    const platform::Services& services = context.services;
    const bool withFirmware = setupType == station::SetupType::kSettingAndFirmware;
    UpdateOutcome outcome;
    int failedAttempts = 0;
    while (failedAttempts < kAttempts) {
        if (device::probeDevice(services, devicePath(context, slot)) != 0) {
            outcome = {"Device DC", station::kExitChipDisconnect};
            break;
        }
        bridge::prepareFlash(services, devicePath(context, slot));  // status not used
        if (stopSeen(context)) {
            outcome = userStop();
            break;
        }
        if (withFirmware && eraseWholeChip(context, slot) != 0) {
            ++failedAttempts;
            continue;
        }
        if (stopSeen(context)) {
            outcome = userStop();
            break;
        }
        if (withFirmware && writeFirmwareRegion(context, slot) != 0) {
            ++failedAttempts;
            continue;
        }
        if (writeSettingBlock(context, slot) == 0) {
            break;
        }
        ++failedAttempts;
    }
    if (failedAttempts >= kAttempts) {
        return {"Over Retry Limit", station::kExitChipUpdate};
    }
    if (stopSeen(context)) {
        // Also turns an update that had just succeeded into a stop.
        return userStop();
    }
    return outcome;
}

void fillIdentityFields(StationContext& context, int slot, const std::string& reason) {
    const station::RunRequest& run = context.run;
    station::ResultRecord& record = context.slotResult[slot];
    record[ResultField::kReason] = reason;
    record[ResultField::kProductCode] = productCode(run.serialStart);
    record[ResultField::kSerialNumber] = context.slotSerial[slot];
    record[ResultField::kVid] = run.vidText;
    record[ResultField::kPid] = run.pidText;
    record[ResultField::kProduct] = run.productText;
    record[ResultField::kVendor] = run.manufacturerText;
    record[ResultField::kReversion] = run.revisionText;
    record[ResultField::kFirmware] = run.fwVersionText;
}

void writeUpdateSummary(StationContext& context, int slot, station::SetupType setupType,
                        const UpdateOutcome& result) {
    const station::RunRequest& run = context.run;
    std::string& summary = context.slotLogSummary[slot];
    const char* outcome = result.exitCode == 0 ? "PASS" : "FAIL";
    if (result.exitCode != 0) {
        summary += "Reason : " + result.reason + "\n";
    }
    summary += std::string("Update Setting : ") + outcome + "\n";
    if (setupType == station::SetupType::kSettingAndFirmware) {
        summary += std::string("Update FW : ") + outcome + "\n";
    }
    summary += "Product Code = " + context.slotResult[slot][ResultField::kProductCode] + "\n";
    summary += "SN = " + context.slotSerial[slot] + "\n";
    summary += "VID = " + run.vidText + "\n";
    summary += "PID = " + run.pidText + "\n";
    summary += "product = " + run.productText + "\n";
    summary += "Manufactory = " + run.manufacturerText + "\n";
    summary += "Reversion = " + run.revisionText + "\n";
    summary += "FW Version = " + run.fwVersionText + "\n";
}

void writeUpdateLog(StationContext& context, int slot, const UpdateOutcome& result) {
    const station::RunRequest& run = context.run;
    const std::string& serial = context.slotSerial[slot];
    const bool passed = result.exitCode == 0;
    std::string& logText = context.slotLogText[slot];
    logText +=
        "      \tSN              \tVID\tPID\tVendor   \tProduct \tReversion\tSetting\tFirmware\n";
    logText += identityRow("Require", run, serial);
    logText += passed ? identityRow("Check", run, serial)
                      : "Check\tFAIL\tFAIL\tFAIL\tFAIL\tFAIL\tFAIL\tFAIL\tFAIL\t\n";
    logText += "************ Update Chip ************\n";
    if (passed) {
        logText += "************ Test Result : PASS ************";
        logText += "\n\n";
        station::postSlotStatus(context.sink, slot, "Update Chip PASS");
    } else {
        logText += "************ Test Result : FAIL at " + result.reason + " ************";
        logText += "\n\n";
    }
}

}  // namespace

std::int32_t updateChip(StationContext& context, int slot, station::SetupType setupType) {
    station::postSlotCaption(context.sink, slot, "CHIP");
    std::string& logText = context.slotLogText[slot];
    logText += "------------ Update Chip ------------\n";
    if (setupType == station::SetupType::kSetting) {
        logText += "Update Setting.\n";
    } else if (setupType == station::SetupType::kSettingAndFirmware) {
        logText += "Update Setting, Firmware.\n";
    }
    const UpdateOutcome result = writeChip(context, slot, setupType);
    fillIdentityFields(context, slot, result.reason);
    writeUpdateSummary(context, slot, setupType, result);
    writeUpdateLog(context, slot, result);
    return result.exitCode;
}

}  // namespace qv::jobs
