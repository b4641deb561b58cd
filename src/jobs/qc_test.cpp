// SPDX-License-Identifier: Apache-2.0
#include "jobs/qc_test.h"

#include <algorithm>

#include "bridge/vendor_commands.h"
#include "jobs/link_rules.h"
#include "platform/format.h"
#include "volume/speed_measurement.h"
#include "volume/volume_access.h"

namespace qv::jobs {

namespace {

using platform::formatText;
using station::LineKind;
using station::ResultField;

// Ties a disk type to the mode bit that selects it, its name in the logs and its two result
// columns.
struct DiskType {
    std::uint32_t modeBit;
    const char* reportName;
    ResultField readColumn;
    ResultField writeColumn;
};

// Indexed by the same number as qcRequest.settings, so reordering the rows would test one type
// against another's limits.
constexpr DiskType kDiskTypes[kQcDiskTypes] = {
    {station::kModeSata, "SATA - ", ResultField::kQcSataRead, ResultField::kQcSataWrite},
    {station::kModePata35, "3.5\" PATA - ", ResultField::kQc35PataRead,
     ResultField::kQc35PataWrite},
    {station::kModePata25, "2.5\" PATA - ", ResultField::kQc25PataRead,
     ResultField::kQc25PataWrite},
};

// Upper limit, not a fixed count: the second attempt runs only when the first leaves the speed at
// 0.
constexpr int kMeasureAttempts = 2;

// A speed equal to the minimum still counts as good: with a minimum of 100, 100.0 is ordinary and
// 99.9 is an alert. The verdict in runQcType draws the same line.
LineKind kindFor(float speed, std::int32_t minimum) {
    return speed < static_cast<float>(minimum) ? LineKind::kAlert : LineKind::kOrdinary;
}

// A measurement that could not start or failed: its platform error and the
// step code, each kept only when it is the slot's first failure.
void recordFailure(station::StationContext& context, int slot, std::int32_t code,
                   platform::PlatformError error) {
    station::setSystemErrorCodeIfUnset(context, slot, static_cast<std::int32_t>(error));
    station::setErrorCodeIfUnset(context, slot, code);
}

// STOP seen between two blocks: the transfer ends there and nothing of the
// unfinished measurement is recorded.
std::int32_t stoppedInTransfer(station::StationContext& context, int slot) {
    station::setErrorCodeIfUnset(context, slot, kQcTypeStopped);
    return kQcTypeStopped;
}

// The slot's progress through its QC test: each chosen disk type is two
// steps (read, write), so the bar moves while the disks are measured.
void postQcStep(station::StationContext& context, int slot, int typeIndex, int stepsOfType) {
    int before = 0;
    int chosen = 0;
    for (int t = 0; t < kQcDiskTypes; ++t) {
        if ((context.qcRequest.modeBits & kDiskTypes[t].modeBit) != 0) {
            before += t < typeIndex ? 1 : 0;
            ++chosen;
        }
    }
    if (chosen == 0) {
        return;
    }
    const int value = 100 * (2 * before + stepsOfType) / (2 * chosen);
    station::postSlotProgress(context.sink, slot, static_cast<std::uint32_t>(std::max(value, 1)));
}

// Measures the read speed (kMeasureAttempts tries while it reads 0) and posts
// its line; false when a STOP cut the transfer short.
bool measureReadSpeed(station::StationContext& context, int slot, const std::string& devicePath,
                      const station::QcTypeSettings& settings, const std::string& label,
                      float& readSpeed) {
    const station::Flag& stop = context.stopRequested;
    station::NotificationSink& sink = context.sink;
    readSpeed = 0.0f;
    platform::PlatformError readError = platform::kSuccess;
    int readCode = volume::kReadMeasured;
    for (int attempt = 0; attempt < kMeasureAttempts && readSpeed == 0.0f; ++attempt) {
        readCode = volume::measureRead(context.services, devicePath, settings.readSize,
                                       settings.readSize, readSpeed, readError, &stop);
        if (readCode == volume::kReadStopped) {
            return false;
        }
    }
    if (readCode == volume::kReadCannotOpen) {
        recordFailure(context, slot, kQcMeasurementNotStarted, readError);
        station::postSlotMessageLine(sink, slot, "Create Test Data Fail, Can Not Test Read Speed",
                                     LineKind::kAlert);
    } else if (readCode == volume::kReadFailed) {
        recordFailure(context, slot, kQcMeasurementFailed, readError);
        station::postSlotMessageLine(sink, slot, "Errors When Doing Read Test", LineKind::kAlert);
    } else {
        station::postSlotMessageLine(
            sink, slot, formatText("%s : Read for %.2f MB / Sec\n", label.c_str(), readSpeed),
            kindFor(readSpeed, settings.readMin));
    }
    return true;
}

// The same for the write speed.
bool measureWriteSpeed(station::StationContext& context, int slot, const std::string& devicePath,
                       const station::QcTypeSettings& settings, const std::string& label,
                       float& writeSpeed) {
    const station::Flag& stop = context.stopRequested;
    station::NotificationSink& sink = context.sink;
    writeSpeed = 0.0f;
    platform::PlatformError writeError = platform::kSuccess;
    int writeCode = volume::kWriteMeasured;
    for (int attempt = 0; attempt < kMeasureAttempts && writeSpeed == 0.0f; ++attempt) {
        writeCode = volume::measureWrite(context.services, devicePath, settings.writeSize,
                                         writeSpeed, writeError, &stop);
        if (writeCode == volume::kWriteStopped) {
            return false;
        }
    }
    if (writeCode == volume::kWriteNoVolume) {
        recordFailure(context, slot, kQcMeasurementNotStarted, writeError);
        station::postSlotMessageLine(sink, slot, "Create Test Data Fail, Can Not Test Write Speed",
                                     LineKind::kAlert);
    } else if (writeCode == volume::kWriteNoFileSystem) {
        recordFailure(context, slot, kQcMeasurementFailed, writeError);
        station::postSlotMessageLine(sink, slot, "Errors When Doing Write Test", LineKind::kAlert);
    } else {
        station::postSlotMessageLine(
            sink, slot, formatText("%s : Write for %.2f MB / Sec\n", label.c_str(), writeSpeed),
            kindFor(writeSpeed, settings.writeMin));
    }
    return true;
}

}  // namespace

std::int32_t runQcType(station::StationContext& context, int slot, int typeIndex) {
    const DiskType& type = kDiskTypes[typeIndex];
    const station::QcTypeSettings& settings = context.qcRequest.settings[typeIndex];
    station::NotificationSink& sink = context.sink;

    station::postSlotStatus(sink, slot, "Test " + settings.label);
    const volume::VolumeMatch match =
        volume::findVolumeByLabel(context.services, context.slots[slot], settings.label,
                                  context.qcWaitTime, &context.stopRequested);
    if (match.stopped) {
        station::setErrorCodeIfUnset(context, slot, kQcTypeStopped);
        return kQcTypeStopped;
    }
    if (match.devicePath.empty()) {
        station::setErrorCodeIfUnset(context, slot, kQcTypeNoDisk);
        station::postSlotMessageLine(
            sink, slot, formatText("Found no matching disk for label : %s", settings.label.c_str()),
            LineKind::kAlert);
        return kQcTypeNoDisk;
    }
    if (context.stopRequested.load(std::memory_order_relaxed) == 1) {
        station::setErrorCodeIfUnset(context, slot, kQcTypeStopped);
        return kQcTypeStopped;
    }
    const std::string& label = match.comparedLabel;
    if (context.qcRequest.qcType == station::kQcTypeCheckDiskSize) {
        station::postSlotMessageLine(sink, slot, label + " : Check pass\n", LineKind::kOrdinary);
        return kQcTypePassed;
    }

    float readSpeed = 0.0f;
    if (!measureReadSpeed(context, slot, match.devicePath, settings, label, readSpeed)) {
        return stoppedInTransfer(context, slot);
    }
    postQcStep(context, slot, typeIndex, 1);

    float writeSpeed = 0.0f;
    if (!measureWriteSpeed(context, slot, match.devicePath, settings, label, writeSpeed)) {
        return stoppedInTransfer(context, slot);
    }
    postQcStep(context, slot, typeIndex, 2);
    const std::int32_t beyondLink =
        checkSpeedsAgainstLink(context, slot, label, readSpeed, writeSpeed);
    const bool passed = readSpeed >= static_cast<float>(settings.readMin) &&
                        writeSpeed >= static_cast<float>(settings.writeMin) && beyondLink == 0;
    if (!passed) {
        station::setErrorCodeIfUnset(context, slot, kQcTypeTooSlow);
    }

    const std::string readText = formatText("%f", readSpeed);
    const std::string writeText = formatText("%f", writeSpeed);
    const bool usb3 =
        bridge::readUsbLink(context.services, station::firstDevicePath(context.slots[slot])) ==
        bridge::kLinkUsb3;

    station::ResultRecord& record = context.slotResult[slot];
    record[type.readColumn] = readText;
    record[type.writeColumn] = writeText;

    const std::string volumeLine = std::string(type.reportName) + "Volume Name : " + label + "\n";
    std::string& summary = context.slotLogSummary[slot];
    summary += passed ? "QC Disk Performance : PASS\n" : "QC Disk Performance : FAIL\n";
    summary += volumeLine;
    summary += usb3 ? "Connection : USB3.0\n" : "Connection : USB2.0\n";
    summary += "Write : " + writeText + "\n";
    summary += "Read : " + readText + "\n";

    std::string& detail = context.slotLogText[slot];
    detail += "------------ QC Performance Test ------------\n";
    detail += volumeLine;
    detail += usb3 ? "\tUSB3.0 READ\tUSB3.0 WRITE\n" : "\tUSB2.0 READ\tUSB2.0 WRITE\n";
    detail += formatText("Require\t%d\t%d\t\n", settings.readMin, settings.writeMin);
    detail += "Result\t" + readText + "\t" + writeText + "\n";
    detail += "************ QC Disk Performance Test ************\n";
    detail += passed ? "************ Test Result : PASS ************\n\n"
                     : "************ Test Result : FAIL ************\n\n";
    if (beyondLink != 0) {
        return kQcTypeBeyondLink;
    }
    return passed ? kQcTypePassed : kQcTypeTooSlow;
}

std::int32_t runQcTest(station::StationContext& context, int slot) {
    station::postSlotCaption(context.sink, slot, "DISK");
    if (const std::int32_t link = checkLinkBeforeQc(context, slot); link != 0) {
        return link;
    }
    bool anyFailed = false;
    bool beyondLink = false;
    for (int t = 0; t < kQcDiskTypes; ++t) {
        if ((context.qcRequest.modeBits & kDiskTypes[t].modeBit) == 0) {
            continue;
        }
        const std::int32_t result = runQcType(context, slot, t);
        anyFailed = anyFailed || result != kQcTypePassed;
        if (result == kQcTypeStopped) {
            break;
        }
        beyondLink = beyondLink || result == kQcTypeBeyondLink;
    }
    if (beyondLink) {
        return kQcBeyondLink;
    }
    return anyFailed ? kQcFailed : kQcPassed;
}

}  // namespace qv::jobs
