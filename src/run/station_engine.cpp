#include "run/station_engine.h"

#include <utility>

#include "platform/format.h"
#include "records/counters.h"
#include "records/serial_number.h"
#include "run/maintenance.h"
#include "run/run_orchestration.h"
#include "station/exit_codes.h"

namespace qv::run {

StationEngine::StationEngine(station::StationContext& context, RunJobs jobs)
    : context_(context), jobs_(std::move(jobs)) {}

StationEngine::~StationEngine() {
    shutdown_.store(true);
    context_.stopRequested.store(1);
    waitIdle();
}

bool StationEngine::requestScan(bool fromTimer) {
    if (context_.scanning.load() == 1 || context_.startedCount.load() != 0 || runActive_.load()) {
        return false;
    }
    waitForScan();
    context_.scanning.store(1);
    context_.scanFromTimer.store(fromTimer ? 1 : 0);
    scanThread_ = std::thread([this] {
        jobs_.scanDevices(context_);
        context_.scanning.store(0);
    });
    return true;
}

bool StationEngine::copyRunRequest(const station::RunSettings& request) {
    if (runActive_.load()) {
        return false;
    }
    waitForRun();
    run::copyRunRequest(context_, request);
    return true;
}

bool StationEngine::copyQcRequest(const station::QcRunBlock& request) {
    if (runActive_.load()) {
        return false;
    }
    waitForRun();
    run::copyQcRequest(context_, request);
    return true;
}

bool StationEngine::runMayStart() {
    if (runHasNoItem(context_)) {
        station::postMessageLine(context_.sink, kNoItemText, station::LineKind::kAlert);
        station::postSimple(context_.sink, station::NotificationId::kRunFinished);
        return false;
    }
    // The erase workers write the very devices the jobs would write.
    if (eraseInProgress()) {
        station::postMessageLine(context_.sink, kStartRefusedEraseText, station::LineKind::kAlert);
        station::postSimple(context_.sink, station::NotificationId::kRunFinished);
        return false;
    }
    return true;
}

bool StationEngine::startRun() {
    if (runActive_.load()) {
        return false;
    }
    // The previous run thread has posted its end already; it may still be
    // writing the counters.
    waitForRun();
    if (!runMayStart()) {
        return false;
    }
    // A scan rewrites the slots' paths, which the workers read.
    waitForScan();

    clearRunFields(context_);
    records::assignSlotSerials(context_);
    runStartedUtc_ = context_.services.clock.utcTime();
    if (line_ != nullptr) {
        line_->runStarted();
    }
    for (std::string& line : runHeaderLines(context_)) {
        station::postMessageLine(context_.sink, std::move(line), station::LineKind::kOrdinary);
    }
    runActive_.store(true);
    runsStarted_.fetch_add(1);
    runThread_ = std::thread([this] { runThread(); });
    return true;
}

void StationEngine::requestStop() {
    context_.stopRequested.store(1);
}

void StationEngine::runThread() {
    std::array<std::thread, station::kSlotCount> workers;
    std::array<std::int32_t, station::kSlotCount> exitCodes{};
    std::array<int, station::kSlotCount> startOrder{};
    int started = 0;
    for (int s = 0; s < station::kSlotCount; ++s) {
        if (!station::takesPart(context_.slots[s])) {
            continue;
        }
        const int order = started;
        workers[order] = std::thread([this, s, order, &exitCodes] {
            exitCodes[s] = slotWorker(context_, jobs_, s, order, shutdown_);
        });
        startOrder[order] = s;
        context_.startedCount.fetch_add(1);
        ++started;
    }

    std::array<std::thread, station::kSlotCount> logThreads;
    for (int k = 0; k < started; ++k) {
        logThreads[k] = std::thread([this, k, &workers, &exitCodes, &startOrder] {
            workers[k].join();
            const int slot = startOrder[k];
            finishSlot(context_, table_, slot, exitCodes[slot]);
            keepRowForLine(slot, exitCodes[slot]);
        });
    }
    for (int k = 0; k < started; ++k) {
        logThreads[k].join();
    }

    // Cleared before the pages hear of the end, so a START that follows at
    // once is taken (it waits for the counters below).
    runActive_.store(false);
    station::postSimple(context_.sink, station::NotificationId::kRunFinished);
    context_.finishedCount.store(0);
    context_.startedCount.store(0);
    records::publishCounters(context_);
    if (line_ != nullptr) {
        std::string failure;
        if (!line_->deliver(failure)) {
            station::postMessageLine(context_.sink,
                                     "Results wait for the line database: " + failure,
                                     station::LineKind::kAlert);
        }
    }
}

void StationEngine::keepRowForLine(int slot, std::int32_t exitCode) {
    if (line_ == nullptr) {
        return;
    }
    station::FinishedSlot row;
    row.slot = slot;
    row.hubPath = context_.slots[slot].hubPath;
    row.hubPort = context_.slots[slot].hubPort;
    row.profileName = context_.run.profileName;
    row.startedUtc = runStartedUtc_;
    row.finishedUtc = context_.services.clock.utcTime();
    row.passed = station::exitText(exitCode).passed;
    row.errorCode = context_.errorCode[slot];
    row.systemErrorCode = context_.systemErrorCode[slot];
    row.record = context_.slotResult[slot];
    std::string failure;
    if (!line_->slotFinished(row, failure)) {
        station::postMessageLine(
            context_.sink,
            platform::formatText("Device%02d: result not kept for the line: ", slot + 1) + failure,
            station::LineKind::kAlert);
    }
}

bool StationEngine::eraseInProgress() const {
    for (const EraseWorker& worker : eraseWorkers_) {
        if (!worker.done->load()) {
            return true;
        }
    }
    return false;
}

void StationEngine::reapEraseWorkers(bool all) {
    for (auto it = eraseWorkers_.begin(); it != eraseWorkers_.end();) {
        if (all || it->done->load()) {
            it->thread.join();
            it = eraseWorkers_.erase(it);
        } else {
            ++it;
        }
    }
}

bool StationEngine::eraseAll() {
    if (runActive_.load()) {
        station::postMessageLine(context_.sink, kEraseRefusedText, station::LineKind::kAlert);
        return false;
    }
    waitForScan();
    reapEraseWorkers(false);
    maintenanceFailures_.store(0);
    for (int s = 0; s < station::kSlotCount; ++s) {
        if (!station::isReady(context_.slots[s])) {
            continue;
        }
        auto done = std::make_shared<std::atomic<bool>>(false);
        std::string path = context_.slots[s].paths[0].devicePath;
        std::thread thread([this, s, path = std::move(path), done] {
            if (!eraseWorker(context_, s, path, shutdown_)) {
                maintenanceFailures_.fetch_or(1u << s);
            }
            done->store(true);
        });
        eraseWorkers_.push_back({std::move(thread), std::move(done)});
    }
    return true;
}

bool StationEngine::relinkAll() {
    if (runActive_.load()) {
        station::postMessageLine(context_.sink, kRelinkRefusedText, station::LineKind::kAlert);
        return false;
    }
    waitForScan();
    maintenanceFailures_.store(run::relinkAll(context_));
    return true;
}

bool StationEngine::safeRemovalAll() {
    if (runActive_.load()) {
        station::postMessageLine(context_.sink, kSafeRemovalRefusedText, station::LineKind::kAlert);
        return false;
    }
    waitForScan();
    maintenanceFailures_.store(run::safeRemovalAll(context_));
    return true;
}

bool StationEngine::cleanPort() {
    if (runActive_.load()) {
        station::postMessageLine(context_.sink, kCleanPortRefusedText, station::LineKind::kAlert);
        return false;
    }
    waitForScan();
    station::clearSlotBindings(context_);
    return true;
}

bool StationEngine::debugReadFlash(std::span<std::uint8_t, 4096> buffer, std::uint32_t address) {
    waitForScan();
    return run::debugReadFlash(context_, buffer, address);
}

void StationEngine::waitForScan() {
    if (scanThread_.joinable()) {
        scanThread_.join();
    }
}

void StationEngine::waitForRun() {
    if (runThread_.joinable()) {
        runThread_.join();
    }
}

void StationEngine::waitForErase() {
    reapEraseWorkers(true);
}

void StationEngine::waitIdle() {
    waitForScan();
    waitForRun();
    waitForErase();
}

}  // namespace qv::run
