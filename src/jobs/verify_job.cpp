// SPDX-License-Identifier: Apache-2.0
#include "jobs/verify_job.h"

#include <algorithm>
#include <span>
#include <string>
#include <utility>

#include "bridge/vendor_command.h"
#include "bridge/vendor_commands.h"
#include "chip/chip_info_decode.h"
#include "chip/setting_image.h"
#include "device/chip_info_read.h"
#include "jobs/identity_row.h"
#include "platform/clock.h"
#include "station/exit_codes.h"
#include "station/notifications.h"
#include "station/result_record.h"
#include "station/run_request.h"

namespace qv::jobs {
namespace {

using station::ResultField;
using station::StationContext;

constexpr const char* kNotChosen = "----";
// The update job's text for a device that stopped answering.
constexpr const char* kReadFailedReason = "Device DC";

// Ties a group of bytes to the run option that makes them count and to the reason given when they
// differ. The setting flag marks the item whose difference also changes the Setting column.
struct Item {
    std::uint32_t verifyBit;  // 0: never counted
    const char* reason;
    bool setting;
};

constexpr Item kVid{station::kVerifyVid, "FAIL at VID", false};
constexpr Item kPid{station::kVerifyPid, "FAIL at PID", false};
constexpr Item kRevision{station::kVerifyRevision, "FAIL at Reversion", false};
constexpr Item kSerial{station::kVerifySerial, "FAIL at Serial Number", false};
constexpr Item kSetting{station::kVerifySetting, "FAIL at Setting", true};
// With a bit of 0 the mask test in verifyChip gives 0 whatever is ticked, so differences in these
// bytes are skipped.
constexpr Item kNeverCounted{0, "", false};

// The bytes that belong to a named item; every other byte is the setting's.
struct ItemRange {
    std::size_t first;
    std::size_t last;
    const Item* item;
};
// Both ends are inclusive, and the first range that holds an offset wins. A byte added to the
// image without a range here is judged as part of the setting.
constexpr ItemRange kItemRanges[] = {
    {chip::kOffsetVid, chip::kOffsetVid + 1, &kVid},
    {chip::kOffsetPid, chip::kOffsetPid + 1, &kPid},
    // The manufacturer's length byte and its first 24 characters.
    {chip::kOffsetManufacturerLength, 0x1C, &kNeverCounted},
    {chip::kOffsetRevision, chip::kOffsetRevision + chip::kRevisionLength - 1, &kRevision},
    {chip::kOffsetProductLength, chip::kOffsetProductLength + chip::kMaxChipStringLength,
     &kNeverCounted},
    {chip::kOffsetChecksum, chip::kOffsetChecksum, &kNeverCounted},
    {chip::kOffsetAutoUpdate32k, chip::kOffsetAutoUpdate32k, &kNeverCounted},
    {chip::kOffsetSerialLength, chip::kOffsetSerialLength + chip::kMaxChipStringLength, &kSerial},
};

const Item& itemAt(std::size_t offset) {
    for (const ItemRange& range : kItemRanges) {
        if (offset >= range.first && offset <= range.last) {
            return *range.item;
        }
    }
    return kSetting;
}

// The blank-chip case fills this by position with eight values, so a field added here must be
// added there too. Manufacturer and product change only in that case; otherwise they keep the
// placeholder.
struct Found {
    std::string serial = kNotChosen;
    std::string vid = kNotChosen;
    std::string pid = kNotChosen;
    std::string manufacturer = kNotChosen;
    std::string product = kNotChosen;
    std::string revision = kNotChosen;
    std::string setting = kNotChosen;
    std::string firmware = kNotChosen;
};

struct Verdict {
    bool failed = false;
    std::string reason;
    void fail(std::string why) {
        failed = true;
        reason = std::move(why);
    }
};

Found allBlank() {
    const std::string blank = chip::kBlankChipText;
    return Found{blank, blank, blank, blank, blank, blank, blank, blank};
}

// The chosen items as the chip holds them, and the differences from the
// expected block; a later difference wins: the reason names the highest
// offset.
void compareSettingBlock(const chip::ChipSettingImage& block,
                         const chip::ChipSettingImage& expected, std::uint32_t items, Found& found,
                         Verdict& verdict) {
    const chip::DecodedSetting decoded = chip::decodeSettingBlock(block);
    if ((items & station::kVerifyVid) != 0) {
        found.vid = decoded.vid;
    }
    if ((items & station::kVerifyPid) != 0) {
        found.pid = decoded.pid;
    }
    if ((items & station::kVerifyRevision) != 0) {
        found.revision = decoded.revision;
    }
    if ((items & station::kVerifySerial) != 0) {
        found.serial = decoded.serialNumber;
    }
    if ((items & station::kVerifySetting) != 0) {
        found.setting = "PASS";
    }
    for (std::size_t k = 0; k < chip::kSettingImageSize; ++k) {
        if (block[k] == expected[k]) {
            continue;
        }
        const Item& item = itemAt(k);
        if ((items & item.verifyBit) == 0) {
            continue;
        }
        verdict.fail(item.reason);
        if (item.setting) {
            found.setting = "FAIL";
        }
    }
}

// Only a run that wrote the firmware compares it; a match reads its version.
void compareFirmware(const StationContext& context, const std::string& path, Found& found,
                     Verdict& verdict) {
    const platform::Services& services = context.services;
    const station::RunRequest& run = context.run;
    found.firmware = kNotChosen;
    if ((run.verifyItems & station::kVerifyFirmware) == 0 ||
        run.setupType != station::SetupType::kSettingAndFirmware) {
        return;
    }
    std::span<const std::uint8_t> firmware;
    if (run.fwData) {
        firmware = std::span<const std::uint8_t>(*run.fwData);
        firmware = firmware.first(std::min<std::size_t>(firmware.size(), chip::kFirmwareSize));
    }
    if (bridge::compareFlash(services, firmware, run.fwAddress, path) != 0) {
        found.firmware = "FAIL";
        verdict.fail("FAIL at FW");
        return;
    }
    chip::ChipSettingImage versionBlock{};
    std::uint32_t lastError = 0;
    bridge::readFlash(services, path, run.fwAddress + chip::kFirmwareVersionBlockOffset,
                      versionBlock, lastError);
    found.firmware = chip::firmwareVersionFromFlash(versionBlock);
}

// What the chip holds, read once; a failed read or a blank block fails the
// verify with its reason.
Found readAndCompare(StationContext& context, int slot, const std::string& path, Verdict& verdict) {
    const platform::Services& services = context.services;
    const station::RunRequest& run = context.run;
    chip::ChipSettingImage expected = run.settingImage;
    chip::stampSerialNumber(expected, context.slotSerial[slot]);

    chip::ChipSettingImage block{};
    std::uint32_t lastError = 0;
    if (bridge::readFlash(services, path, 0, block, lastError) != bridge::kStatusOk) {
        // The bridge went away (or stopped answering): nothing read is the
        // chip's, and the row says so rather than "No Data In Chip".
        verdict.fail(kReadFailedReason);
        station::setSystemErrorCodeIfUnset(context, slot, static_cast<std::int32_t>(lastError));
        return allBlank();
    }
    if (device::settingBlockReadsBlank(services, path)) {
        verdict.fail("No Data In Chip");
        return allBlank();
    }
    Found found;
    compareSettingBlock(block, expected, run.verifyItems, found, verdict);
    services.clock.sleepMs(500);
    compareFirmware(context, path, found, verdict);
    return found;
}

void fillVerifyFields(station::ResultRecord& record, const Found& found) {
    record[ResultField::kVerifySn] = found.serial;
    record[ResultField::kVerifyVid] = found.vid;
    record[ResultField::kVerifyPid] = found.pid;
    record[ResultField::kVerifyProduct] = found.product;
    record[ResultField::kVerifyVendor] = found.manufacturer;
    record[ResultField::kVerifyReversion] = found.revision;
    record[ResultField::kVerifyFirmware] = found.firmware;
}

void writeVerifySummary(StationContext& context, int slot, const Found& found, bool failed) {
    const station::RunRequest& run = context.run;
    std::string& summary = context.slotLogSummary[slot];
    summary += failed ? "verify Result : FAIL\n" : "verify Result : PASS\n";
    summary += "verify SN : " + context.slotSerial[slot] + "\n";
    summary += "inchip SN : " + found.serial + "\n";
    summary += "verify VID : " + run.vidText + "\n";
    summary += "inchip VID : " + found.vid + "\n";
    summary += "verify PID : " + run.pidText + "\n";
    summary += "inchip PID : " + found.pid + "\n";
    summary += "verify Vendor : " + run.manufacturerText + "\n";
    summary += "inchip Vendor : " + found.manufacturer + "\n";
    summary += "verify Product : " + run.productText + "\n";
    summary += "inchip Product : " + found.product + "\n";
    summary += "verify Reversion : " + run.revisionText + "\n";
    summary += "inchip Reversion : " + found.revision + "\n";
    summary += "verify Setting : PASS\n";
    summary += "inchip Setting : " + found.setting + "\n";
    summary += "verify Firmware : " + run.fwVersionText + "\n";
    summary += "inchip Firmware : " + found.firmware + "\n";
}

void writeVerifyLog(StationContext& context, int slot, const Found& found, const Verdict& verdict) {
    std::string& logText = context.slotLogText[slot];
    logText += "      \tSN              \tVID\tPID\tVendor   \tProduct \tReversion\tSetting\tFW\n";
    logText += identityRow("Verify", context.run, context.slotSerial[slot]);
    logText += "InChip\t" + found.serial + "\t" + found.vid + "\t" + found.pid + "\t" +
               found.manufacturer + "\t" + found.product + "     \t" + found.revision + "     \t" +
               found.setting + "\t" + found.firmware + "\t\n";
    logText += "************ Verify Chip Information ************\n";
    if (!verdict.failed) {
        logText += "************ Test Result : PASS ************";
        logText += "\n\n";
        return;
    }
    logText += "************ Test Result : " + verdict.reason + " ************\n";
    logText += "\n\n";
}

}  // namespace

std::int32_t verifyChip(StationContext& context, int slot) {
    const std::string path = station::firstDevicePath(context.slots[slot]);
    station::postSlotCaption(context.sink, slot, "CHIP");
    station::postSlotStatus(context.sink, slot, "Verify Chip");
    context.slotLogText[slot] += "------------ Verify Chip Information ------------\n";

    Verdict verdict;
    const Found found = readAndCompare(context, slot, path, verdict);
    station::ResultRecord& record = context.slotResult[slot];
    fillVerifyFields(record, found);
    writeVerifySummary(context, slot, found, verdict.failed);
    writeVerifyLog(context, slot, found, verdict);
    if (!verdict.failed) {
        station::postSlotStatus(context.sink, slot, "Verify Chip PASS");
        return 0;
    }
    // The row carries why and which step failed, as a failed update does.
    record[ResultField::kReason] = verdict.reason;
    station::setErrorCodeIfUnset(context, slot, station::kExitChipVerify);
    return station::kExitChipVerify;
}

}  // namespace qv::jobs
