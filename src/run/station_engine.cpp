// SPDX-License-Identifier: Apache-2.0
#include "run/station_engine.h"

#include <utility>

#include "device/chip_info_read.h"
#include "platform/format.h"
#include "records/counters.h"
#include "records/serial_number.h"
#include "run/maintenance.h"
#include "run/run_orchestration.h"
#include "station/exit_codes.h"

namespace qv::run {

// The context is held by reference and used by the destructor too, so it must outlive the engine.
StationEngine::StationEngine(station::StationContext& context, RunJobs jobs,
                             records::WritePointHook hook)
    : context_(context), jobs_(std::move(jobs)), keeper_(context.workDir, std::move(hook)) {}

// Built afresh for each use, so a link set through setLineLink() after construction is included;
// line_ may still be nullptr here.
records::RecordTargets StationEngine::recordTargets() {
    return {context_.services.ini, context_.otherIniPath, line_, context_.sink};
}

namespace {

// "1 slot record waits in Journal for the next start: " / "3 slot records wait ..."
std::string waitingText(int waiting) {
    return platform::formatText(waiting == 1 ? "%d slot record waits in %s for the next start: "
                                             : "%d slot records wait in %s for the next start: ",
                                waiting, records::kJournalFolderName);
}

}  // namespace

records::RecordsLeft StationEngine::completeSlotRecords() {
    keeper_.removeStaleTempFiles();
    records::RecordsLeft left = keeper_.complete(recordTargets(), false);
    // The operator of a killed run learns that its slots are on the record.
    if (left.completed > 0) {
        station::postMessageLine(
            context_.sink,
            platform::formatText(left.completed == 1 ? "%d slot record left in %s is completed"
                                                     : "%d slot records left in %s are completed",
                                 left.completed, records::kJournalFolderName),
            station::LineKind::kOrdinary);
    }
    // Independent of the line above: with 2 completed and 1 waiting the operator gets both, the
    // ordinary line first.
    if (left.waiting > 0) {
        station::postMessageLine(context_.sink, waitingText(left.waiting) + left.waitingFailure,
                                 station::LineKind::kAlert);
    }
    return left;
}

void StationEngine::reportRecordsLeft(const records::RecordsLeft& left) {
    std::string lostText;
    if (left.lost > 0) {
        lostText = platform::formatText(
                       left.lost == 1 ? "%d slot record is lost: " : "%d slot records are lost: ",
                       left.lost) +
                   left.failure;
        station::postMessageLine(context_.sink, lostText, station::LineKind::kAlert);
    }
    std::string waitingLine;
    if (left.waiting > 0) {
        waitingLine = waitingText(left.waiting) + left.waitingFailure;
        station::postMessageLine(context_.sink, waitingLine, station::LineKind::kAlert);
    }
    {
        // This runs on the run thread while the window thread may call lastRunRecordsText(); the
        // lock covers just the string, not the posting.
        std::lock_guard lock(recordsTextMutex_);
        // Lost records outrank waiting ones: with 1 lost and 2 waiting both lines are posted but
        // only the lost one is kept. With neither, the text becomes empty.
        lastRunRecordsText_ = !lostText.empty() ? lostText : waitingLine;
    }
    lastRunKeptRecords_.store(left.waiting == 0 && left.lost == 0);
}

StationEngine::~StationEngine() {
    // Both flags are set before the joins, so workers stop at their next check instead of running
    // to their natural end. The joins must finish before the members go, since the threads use
    // them through `this`.
    shutdown_.store(true);
    context_.stopRequested.store(1);
    waitIdle();
}

// Judges one snapshot of the activity. A scan asked for during a run returns false silently, while
// one asked for during an erase also posts its alert.
bool StationEngine::admitted(Operation operation) {
    const Refusal refusal = refusalOf(operation, activity());
    if (refusal.alert != nullptr) {
        station::postMessageLine(context_.sink, refusal.alert, station::LineKind::kAlert);
    }
    return !refusal.refused;
}

bool StationEngine::requestScan(bool fromTimer) {
    if (!admitted(Operation::kScan)) {
        return false;
    }
    // Admission shows that no scan is active, but the ended thread is still joinable, and
    // assigning over a joinable std::thread terminates the program.
    waitForScan();
    context_.scanFromTimer.store(fromTimer ? 1 : 0);
    // Marked before the thread exists, so scanInProgress() is already true on return and endScan()
    // cannot come first.
    context_.activity.beginScan();
    scansStarted_.fetch_add(1);
    scanThread_ = std::thread([this] {
        jobs_.scanDevices(context_);
        context_.activity.endScan();
    });
    return true;
}

bool StationEngine::copyRunRequest(const station::RunRequest& request) {
    if (!admitted(Operation::kCopyRequest)) {
        return false;
    }
    // The run thread still works on the context after endRun(), so it is joined before the request
    // is overwritten.
    waitForRun();
    run::copyRunRequest(context_, request);
    return true;
}

bool StationEngine::copyQcRequest(const station::QcRunBlock& request) {
    if (!admitted(Operation::kCopyRequest)) {
        return false;
    }
    waitForRun();
    run::copyQcRequest(context_, request);
    return true;
}

// A run in progress is turned away before waitForRun(); the other order would block the caller
// until that run ended.
bool StationEngine::runMayStart() {
    const Refusal refusal = refusalOf(Operation::kStartRun, activity());
    if (refusal.refused && refusal.alert == nullptr) {
        return false;  // a run in progress posts its own end
    }
    // The previous run thread has posted its end already; its counters, which
    // it may still be writing, come before anything said of this START.
    waitForRun();
    // Nothing to do is told before what the station is busy with.
    const char* alert = runHasNoItem(context_) ? kNoItemText : refusal.alert;
    // kRunFinished is posted although no run began, so whoever waits for the end of this START
    // gets one; runsStarted() stays unchanged.
    if (alert != nullptr) {
        station::postMessageLine(context_.sink, alert, station::LineKind::kAlert);
        station::postSimple(context_.sink, station::WindowMessage::kRunFinished);
        return false;
    }
    return true;
}

bool StationEngine::startRun(const std::optional<std::string>& lineSerialStart) {
    if (!runMayStart()) {
        return false;
    }
    // A scan rewrites the slots' paths, which the workers read.
    waitForScan();
    // Replaced before the context goes to assignSlotSerials() and runHeaderLines(), so both work
    // from the reserved start.
    if (lineSerialStart) {
        context_.run.serialStart = *lineSerialStart;
        context_.run.serialText = *lineSerialStart;
    }

    // Comes before the serials are assigned, because it clears per-slot texts. It also drops an
    // old stop request, which would otherwise end the new workers at their first check.
    clearRunFields(context_);
    keeper_.beginRun();
    records::assignSlotSerials(context_);
    runStartedUtc_ = context_.services.clock.utcTime();
    if (line_ != nullptr) {
        line_->runStarted();
    }
    for (std::string& line : runHeaderLines(context_)) {
        station::postMessageLine(context_.sink, std::move(line), station::LineKind::kOrdinary);
    }
    // Set before the thread starts, because runThread() itself calls endRun(). The header lines
    // are already posted, so they precede anything the workers post.
    context_.activity.beginRun();
    runsStarted_.fetch_add(1);
    runThread_ = std::thread([this] { runThread(); });
    return true;
}

void StationEngine::requestStop() {
    context_.stopRequested.store(1);
}

void StationEngine::runThread() {
    // The threads below hold references to these arrays. They stay valid because each log thread
    // joins its worker and all log threads are joined before this function returns.
    std::array<std::thread, station::kSlotCount> workers;
    std::array<std::int32_t, station::kSlotCount> exitCodes{};
    std::array<int, station::kSlotCount> startOrder{};
    int started = 0;
    for (int s = 0; s < station::kSlotCount; ++s) {
        // Packs the slots taking part at the front: if only slots 1 and 4 do, startOrder begins
        // {1, 4} and started is 2.
        if (station::takesPart(context_.slots[s])) {
            startOrder[started++] = s;
        }
    }
    if (context_.qcTurnsPerLink != 0) {
        turns_.planPerLink(startOrder, started, slotLinks(context_.services.platform, context_));
    } else {
        turns_.planStationWide(startOrder, started);
    }
    for (int k = 0; k < started; ++k) {
        const int s = startOrder[k];
        // Workers are indexed by start position k, exit codes by slot s. Each worker writes only
        // its own element, so no lock is needed; the join makes the value visible to the log
        // thread.
        workers[k] = std::thread([this, s, &exitCodes] {
            exitCodes[s] = slotWorker(context_, jobs_, s, turns_, shutdown_);
        });
    }

    std::array<std::thread, station::kSlotCount> logThreads;
    for (int k = 0; k < started; ++k) {
        // One log thread per worker lets a slot be finished as soon as its own worker ends,
        // whatever the others are doing.
        logThreads[k] = std::thread([this, k, &workers, &exitCodes, &startOrder] {
            workers[k].join();
            const int slot = startOrder[k];
            // Told before finishSlot(), so the turn plan learns of the end without waiting for the
            // record to be written.
            turns_.markEnded(slot);
            finishSlot(context_, keeper_, line_, runStartedUtc_, slot, exitCodes[slot]);
        });
    }
    for (int k = 0; k < started; ++k) {
        logThreads[k].join();
    }
    reportRecordsLeft(keeper_.complete(recordTargets(), true));
    // Reads a chip while the run still counts as in progress, so scans and the refusable
    // maintenance operations stay out.
    showPassedChip(startOrder, exitCodes, started);

    // Ended before the pages hear of it, so a START or a scan that follows
    // at once is taken (START waits for the counters below).
    context_.activity.endRun();
    station::postSimple(context_.sink, station::WindowMessage::kRunFinished);
    context_.finishedCount.store(0);
    records::publishCounters(context_);
    if (line_ != nullptr) {
        std::string failure;
        // A failed delivery only posts an alert. waitForRun() waits for this step as well.
        if (!line_->deliver(failure)) {
            station::postMessageLine(context_.sink,
                                     "Results wait for the line database: " + failure,
                                     station::LineKind::kAlert);
        }
    }
}

void StationEngine::showPassedChip(const std::array<int, station::kSlotCount>& startOrder,
                                   const std::array<std::int32_t, station::kSlotCount>& exitCodes,
                                   int started) {
    if (context_.run.operations == 0) {
        return;  // the chips were not touched
    }
    // The chip value column shows what the scan read; a chip the run has
    // just programmed shows what it holds now.
    for (int k = 0; k < started; ++k) {
        // Slots come in ascending order, so if 0 failed and 2 and 5 passed, slot 2 is read and 5
        // is not. With no pass, chipInfo keeps its value.
        const int slot = startOrder[k];
        if (station::exitText(exitCodes[slot]).passed) {
            context_.chipInfo = device::readChipInfo(context_, slot);
            context_.sink.post({station::WindowMessage::kChipInfo, context_.chipInfo});
            return;
        }
    }
}

// Never waits for a working eraser: joining happens only when the erasing count is zero.
void StationEngine::reapEraseWorkers() {
    if (eraseInProgress()) {
        return;
    }
    waitForErase();
}

bool StationEngine::eraseAll() {
    if (!admitted(Operation::kEraseAll)) {
        return false;
    }
    waitForScan();
    reapEraseWorkers();
    // Cleared before any worker starts, since workers only add bits.
    maintenanceFailures_.store(0);
    for (int s = 0; s < station::kSlotCount; ++s) {
        if (!station::isReady(context_.slots[s])) {
            continue;
        }
        // The worker gets its own copy, because cleanPort() is admitted during an erase and clears
        // the slot bindings.
        std::string path = context_.slots[s].paths[0].devicePath;
        context_.activity.beginErase();
        eraseWorkers_.emplace_back([this, s, path = std::move(path)] {
            if (!eraseWorker(context_, s, path, shutdown_)) {
                // A failure in slot 3 sets bit value 8. It is stored before endErase(), so the
                // mask is complete once the erasing count reaches zero.
                maintenanceFailures_.fetch_or(1u << s);
            }
            context_.activity.endErase();
        });
    }
    return true;
}

bool StationEngine::relinkAll() {
    if (!admitted(Operation::kRelinkAll)) {
        return false;
    }
    waitForScan();
    // Runs on the calling thread and replaces the whole mask. The return value means admitted, not
    // that every slot succeeded. Without `run::` the name would find this member.
    maintenanceFailures_.store(run::relinkAll(context_));
    return true;
}

bool StationEngine::safeRemovalAll() {
    if (!admitted(Operation::kSafeRemovalAll)) {
        return false;
    }
    waitForScan();
    maintenanceFailures_.store(run::safeRemovalAll(context_));
    return true;
}

bool StationEngine::cleanPort() {
    if (!admitted(Operation::kCleanPort)) {
        return false;
    }
    waitForScan();
    station::clearSlotBindings(context_);
    return true;
}

// Not subject to admission: it waits for a scan but is not refused during a run.
bool StationEngine::debugReadFlash(std::span<std::uint8_t, 4096> buffer, std::uint32_t address) {
    waitForScan();
    return run::debugReadFlash(context_, buffer, address);
}

void StationEngine::waitForScan() {
    if (scanThread_.joinable()) {
        scanThread_.join();
    }
}

// Returns at once when no run was started or it was already joined, so repeated calls do no harm.
void StationEngine::waitForRun() {
    if (runThread_.joinable()) {
        runThread_.join();
    }
}

// Needs no joinable() check: the vector is emptied after the joins, so it holds only unjoined
// threads.
void StationEngine::waitForErase() {
    for (std::thread& worker : eraseWorkers_) {
        worker.join();
    }
    eraseWorkers_.clear();
}

void StationEngine::waitIdle() {
    waitForScan();
    waitForRun();
    waitForErase();
}

}  // namespace qv::run
