// SPDX-License-Identifier: Apache-2.0
#include "run/run_orchestration.h"

#include <algorithm>

#include "chip/setting_image.h"
#include "device/chip_info_read.h"
#include "platform/clock.h"
#include "platform/format.h"
#include "records/run_log.h"
#include "station/exit_codes.h"
#include "volume/volume_access.h"

namespace qv::run {

// Takes a run from its request to its finished slots. The requests are copied into the station
// context and clearRunFields resets what the last run left there; slotWorker then leads one slot
// through the jobs and returns an exit code, which finishSlot turns into counts, messages and a
// kept record. The context is shared by all slots, so the pass and fail counts are changed under
// its logLock, while per-slot fields are indexed by slot.
void copyRunRequest(station::StationContext& context, const station::RunRequest& request) {
    context.run = request;
}

void copyQcRequest(station::StationContext& context, const station::QcRunBlock& request) {
    context.qcRequest = request;
}

bool runHasNoItem(const station::StationContext& context) {
    return context.run.operations == 0 && context.qcRequest.modeBits == 0;
}

void clearRunFields(station::StationContext& context) {
    context.finishedCount.store(0);
    {
        // finishSlot raises these counts under the same lock.
        std::lock_guard lock(context.logLock);
        context.runPassCount = 0;
        context.runFailCount = 0;
    }
    context.stopRequested.store(0);
    // Two STARTs within a millisecond (a test's clock) still get two runs.
    const std::int64_t epochMs =
        std::max(platform::epochMsFromCalendar(context.services.clock.worldLocalTime()),
                 context.runStampEpochMs + 1);
    // Kept for the next run's comparison. If the last stamp was 5000 and the clock still says
    // 5000, or was set back, this run gets 5001, so stamps keep rising.
    context.runStampEpochMs = epochMs;
    const platform::CalendarTime now = platform::calendarFromEpochMs(epochMs);
    // Made from the adjusted time, not from the clock, or two runs could share a text. 2026-12-18
    // 09:05:07.042 gives "20261218-090507.042"; the zero padding makes the texts sort by time.
    context.runStamp =
        platform::formatText("%04d%02d%02d-%02d%02d%02d.%03d", now.year, now.month, now.day,
                             now.hour, now.minute, now.second, now.millisecond);
    for (int s = 0; s < station::kSlotCount; ++s) {
        context.slotLogText[s].clear();
        context.slotLogSummary[s].clear();
        context.errorCode[s] = 0;
        context.systemErrorCode[s] = 0;
        // Emptied rather than set to 0, so a slot that has not finished has no exit code at all.
        context.slotExitCode[s].reset();
    }
}

std::vector<std::string> runHeaderLines(const station::StationContext& context) {
    const platform::CalendarTime now = context.services.clock.localTime();
    std::vector<std::string> lines;
    lines.push_back(platform::formatText("-------- %04d/%02d/%02d %02d:%02d:%02d --------",
                                         now.year, now.month, now.day, now.hour, now.minute,
                                         now.second));
    const station::RunRequest& run = context.run;
    // Read from the setting image itself, whatever operations the run asks for.
    if ((run.settingImage[chip::kOffsetDiskFlags] & chip::kVirtualOddBit) != 0) {
        lines.emplace_back("Item : Virtual ODD.");
    }
    if ((run.operations & station::kOperationVerifyChip) != 0) {
        lines.emplace_back("Item : Chip Verify.");
    }
    if ((run.operations & station::kOperationUpdateChip) != 0) {
        // A setup type other than these two adds no line.
        if (run.setupType == station::SetupType::kSetting) {
            lines.emplace_back("Item : Update Setting");
        } else if (run.setupType == station::SetupType::kSettingAndFirmware) {
            lines.emplace_back("Item : Update Setting, Firmware");
        }
    }
    // The mask drops bit 0: mode bits of 1 give no line, 3 gives one.
    if ((context.qcRequest.modeBits & 0xFE) != 0) {
        lines.emplace_back("Item : QC Test");
    }
    return lines;
}

void nameSlotLog(station::StationContext& context, int slot) {
    if (context.run.logNaming == records::kLogBySerial &&
        !station::runUsesSlotSerial(context.run)) {
        // A run that sets no serial names the log by the one on the chip.
        const std::string path = station::firstDevicePath(context.slots[slot]);
        // A blank setting block gives an empty serial without reading the chip info. The serial
        // has to be stored before nameSlotLogFile runs below.
        context.slotSerial[slot] = device::settingBlockReadsBlank(context.services, path)
                                       ? std::string()
                                       : device::readChipInfo(context, slot).serialNumber;
    }
    records::nameSlotLogFile(context, slot);
}

// Runs one slot's steps in order and returns at the first that fails, so later steps can rely on
// the earlier ones. It returns the exit code and leaves counting and recording to finishSlot.
std::int32_t slotWorker(station::StationContext& context, const RunJobs& jobs, int slot,
                        const QcTurns& turns, const std::atomic<bool>& shutdown) {
    platform::Services& services = context.services;
    station::NotificationSink& sink = context.sink;
    const station::RunRequest& run = context.run;

    // Cleared first, so that a slot that ends early does not carry results of the run before into
    // its record.
    station::resetResultRecord(context.slotResult[slot]);
    station::postSlotCaption(sink, slot, "Quorvane");
    station::postSlotStatus(sink, slot, "Wait Installation");
    while (!services.platform.noInstallPending()) {
        if (shutdown.load()) {
            return station::kExitUserStop;
        }
        services.clock.sleepMs(kInstallPollMs);
    }
    station::postSlotStatus(sink, slot, "");
    // Naming the log may read the chip, so it waits until no installation is pending. It also
    // comes before the update, so a serial read here is the one the chip had until then.
    nameSlotLog(context, slot);

    const std::string path = context.slots[slot].paths[0].devicePath;
    // Both kinds of failure, a device that cannot be opened and one without a usable volume, end
    // with the same exit code.
    if (jobs.probeDevice(services, path) != 0) {
        return station::kExitDeviceDc;
    }
    if ((run.operations & station::kOperationUpdateChip) != 0) {
        const std::int32_t code = jobs.updateChip(context, slot, run.setupType);
        if (code != 0) {
            return code;
        }
    }
    // After the update, so that with both operations chosen the check sees the updated chip.
    if ((run.operations & station::kOperationVerifyChip) != 0) {
        const std::int32_t code = jobs.verifyChip(context, slot);
        if (code != 0) {
            return code;
        }
    }
    // A run without disk work ends here and does not wait for a turn. The mode bits must equal
    // kModeMp exactly; one more bit set leads on to the disk phase.
    if (run.diskOperations == 0 && context.qcRequest.modeBits == station::kModeMp) {
        return station::kExitChipDone;
    }

    // Disk phases take turns in start order: the k-th worker of a queue goes
    // on once k workers of its queue have ended (one queue for the station
    // unless turns are taken per link).
    station::postSlotStatus(sink, slot, "Waiting");
    // The turn is tested before the first sleep, so a slot whose turn has already come does not
    // wait. While it waits, a stop is noticed within one poll interval.
    while (!turns.mayGo(slot)) {
        services.clock.sleepMs(kTurnPollMs);
        if (context.stopRequested.load() == 1) {
            return station::kExitUserStop;
        }
    }
    station::postSlotStatus(sink, slot, "Continue");
    station::postSlotStatus(sink, slot, "Check Device");
    const int partition = jobs.partitionInfoStatus(services.platform, path);
    // Tested before the partition answer is judged, so that a stop during the query is reported as
    // a stop and not as a missing disk.
    if (context.stopRequested.load() != 0) {
        return station::kExitUserStop;
    }
    if (partition != volume::kPartitionInfoPresent) {
        return station::kExitNoDiskAvailable;
    }
    if (context.stopRequested.load() == 1) {
        return station::kExitUserStop;
    }
    const std::int32_t qc = jobs.runQcTest(context, slot);
    // Applies to a nonzero result; a test that passed keeps its pass even if a stop was requested
    // meanwhile.
    if (qc != 0 && context.stopRequested.load() != 0) {
        return station::kExitUserStop;  // a test cut short is a stop, not a slow disk
    }
    if (qc == station::kExitLinkBelowPort || qc == station::kExitSpeedBeyondLink) {
        return qc;  // reasons of their own
    }
    // The remaining nonzero codes of the test are folded into one exit code.
    return qc != 0 ? station::kExitQcTest : station::kExitDiskDone;
}

namespace {

station::FinishedSlot finishedSlotOf(const station::StationContext& context, int slot, bool passed,
                                     const platform::CalendarTime& runStartedUtc) {
    station::FinishedSlot row;
    row.slot = slot;
    row.hubPath = context.slots[slot].hubPath;
    row.hubPort = context.slots[slot].hubPort;
    row.profileName = context.run.profileName;
    row.startedUtc = runStartedUtc;
    row.finishedUtc = context.services.clock.utcTime();
    row.passed = passed;
    row.errorCode = context.errorCode[slot];
    row.systemErrorCode = context.systemErrorCode[slot];
    // Copies the slot's result as it stands now, so finishSlot must have put the prepared fields
    // back before this is called.
    row.record = context.slotResult[slot];
    return row;
}

}  // namespace

// To be called once per slot, since it raises the finished and pass or fail counts. The exit
// outcome alone decides between PASS and FAIL, and the same flag goes into the caption, the
// counts, the record and the line's row.
void finishSlot(station::StationContext& context, records::SlotRecordKeeper& keeper,
                station::LineLink* line, const platform::CalendarTime& runStartedUtc, int slot,
                std::int32_t exitCode) {
    // Raised before the record is kept, so a full count does not yet mean that the last record is
    // written.
    context.finishedCount.fetch_add(1);
    context.slotExitCode[slot] = exitCode;
    const station::ExitOutcome outcome = station::exitText(exitCode);
    if (exitCode == station::kExitUserStop) {
        // Before the record is made, so that a slot stopped at any point
        // (waiting for its turn too) has its code and reason in it.
        station::setErrorCodeIfUnset(context, slot, station::kExitUserStop);
        context.slotResult[slot][station::ResultField::kReason] = outcome.text;
    }
    if (!outcome.passed) {
        station::postSlotMessageLine(context.sink, slot, failureLine(exitCode),
                                     station::LineKind::kAlert);
    }
    station::postSlotStatus(context.sink, slot, outcome.text);
    station::postSlotCaption(context.sink, slot, outcome.passed ? "PASS" : "FAIL");
    {
        // Held from the counts to the end of keep, so that two slots finishing together are
        // numbered and recorded one after the other.
        std::lock_guard lock(context.logLock);
        if (outcome.passed) {
            ++context.runPassCount;
        } else {
            ++context.runFailCount;
        }
        // The record is kept whole before any of its effects is written:
        // the block or table row, the slot index line, [Record], the line.
        records::SlotRecord record = records::slotRecordOf(context, slot, outcome.passed);
        keeper.prepare(record);  // the row's NO.
        // A row's fields go back into the context with their number, because finishedSlotOf below
        // reads them from there for the line.
        if (record.kind == records::SlotRecordKind::kRow) {
            context.slotResult[slot] = record.fields;
        }
        // Without a line the record's lineRow stays as slotRecordOf left it.
        if (line != nullptr) {
            record.lineRow =
                line->lineRowOf(finishedSlotOf(context, slot, outcome.passed, runStartedUtc));
        }
        // The record is moved away and must not be used after this. The braces fill RecordTargets
        // by position, so their order has to follow its fields.
        keeper.keep(std::move(record),
                    {context.services.ini, context.otherIniPath, line, context.sink});
    }
}

// Gives the outcome's text with the code behind it, so a code of 450 ends the line with "(450)".
std::string failureLine(std::int32_t exitCode) {
    return platform::formatText("%s (%d)", station::exitText(exitCode).text.c_str(), exitCode);
}

}  // namespace qv::run
