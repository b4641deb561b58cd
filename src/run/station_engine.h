// SPDX-License-Identifier: Apache-2.0
#pragma once
// The station's threads: at most one scan thread, one run thread per run
// (which starts one worker and one log thread per slot taking part and joins
// them), and the erase workers. Every thread is joined here; destroying the
// engine asks a running run to stop and waits for all of them.
//
// All public operations are for the window thread (or the headless front
// end's main thread), one call at a time.
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "records/slot_record_keeper.h"
#include "run/qc_turns.h"
#include "run/run_jobs.h"
#include "run/station_admission.h"
#include "station/line_link.h"
#include "station/run_request.h"
#include "station/station_context.h"

namespace qv::run {

class StationEngine {
  public:
    // `hook` stops the writes of slot records at a chosen point (tests).
    explicit StationEngine(station::StationContext& context, RunJobs jobs = stationJobs(),
                           records::WritePointHook hook = {});
    ~StationEngine();
    StationEngine(const StationEngine&) = delete;
    StationEngine& operator=(const StationEngine&) = delete;

    station::StationContext& context() { return context_; }
    // The line the station shares serials and results with; nullptr (the
    // default) keeps it on its files alone. Set before the first run.
    void setLineLink(station::LineLink* link) { line_ = link; }
    const records::SlotRecordKeeper& records() const { return keeper_; }

    // Start-up, with the instance lock held: completes the slot records a
    // kill, a power cut or a full disk left in the journal. A red line says
    // what still waits. Returns what is left.
    records::RecordsLeft completeSlotRecords();
    // false when the last run left a slot's record incomplete or lost it
    // (its red line was posted at the end of the run).
    bool lastRunKeptRecords() const { return lastRunKeptRecords_.load(); }
    // That run's red line of the records not kept ("3 slot records are
    // lost: ..."), "" when it kept them all.
    std::string lastRunRecordsText() const {
        std::lock_guard lock(recordsTextMutex_);
        return lastRunRecordsText_;
    }

    // Starts a scan unless one is running or a run is in progress; a refused
    // request is dropped. true when a scan thread was started.
    bool requestScan(bool fromTimer);

    // The copies made at START; refused (false) while a run is in progress,
    // since the workers read the run settings without a lock.
    bool copyRunRequest(const station::RunRequest& request);
    bool copyQcRequest(const station::QcRunBlock& request);

    // The refusals of START that must come before anything of the run is
    // used up (serial numbers, Range): nothing to do, or Erase All still
    // working. false when refused; the reason and UM_RUN_FINISHED are posted
    // then (and nothing while a run is in progress: it posts its own end).
    // Judges the copied requests.
    bool runMayStart();
    // Starts the run of the copied requests. false when it did not start
    // (a run in progress, or refused as runMayStart() says). A serial start
    // the line reserved after the request was copied replaces the request's.
    bool startRun(const std::optional<std::string>& lineSerialStart = std::nullopt);
    // STOP: every worker and job ends at its next check.
    void requestStop();

    station::Activity activity() const { return context_.activity.now(); }
    // From startRun until every slot has ended (UM_RUN_FINISHED); the run
    // thread then still writes the counters, which waitForRun() waits for.
    bool runInProgress() const { return activity().running; }
    // Runs started so far (a front end tells a refused START by it).
    std::uint64_t runsStarted() const { return runsStarted_.load(); }
    std::uint64_t scansStarted() const { return scansStarted_.load(); }
    bool eraseInProgress() const { return activity().erasing > 0; }
    bool scanInProgress() const { return activity().scanning; }

    // Maintenance. The first four are refused with an alert line while a
    // run is in progress (false then).
    bool eraseAll();
    bool relinkAll();
    bool safeRemovalAll();
    bool cleanPort();
    // Slots (bit s) whose part of the last Erase All, Relink All or Safe
    // Removal All failed; erase workers add theirs as they end, so read it
    // after waitForErase() for the whole of an erase.
    std::uint32_t maintenanceFailures() const { return maintenanceFailures_.load(); }
    // Reads 4096 bytes at `address` from the first ready slot into buffer;
    // false when no slot is ready (nothing read).
    bool debugReadFlash(std::span<std::uint8_t, 4096> buffer, std::uint32_t address);

    // Waits for the running scan, run or erase workers to end.
    void waitForScan();
    void waitForRun();
    void waitForErase();
    void waitIdle();

  private:
    // false when the station's activity refuses `operation`; its alert line,
    // if it has one, is posted then.
    bool admitted(Operation operation);
    void runThread();
    records::RecordTargets recordTargets();
    // The end of a run: what the run could not keep, on a red line.
    void reportRecordsLeft(const records::RecordsLeft& left);
    // After a run: the chip value table gets the first passed slot's chip.
    void showPassedChip(const std::array<int, station::kSlotCount>& startOrder,
                        const std::array<std::int32_t, station::kSlotCount>& exitCodes,
                        int started);
    // Joins the erase workers once none of them is still working.
    void reapEraseWorkers();

    station::StationContext& context_;
    RunJobs jobs_;
    records::SlotRecordKeeper keeper_;
    std::atomic<bool> lastRunKeptRecords_{true};
    mutable std::mutex recordsTextMutex_;
    std::string lastRunRecordsText_;
    station::LineLink* line_ = nullptr;
    platform::CalendarTime runStartedUtc_;
    std::atomic<bool> shutdown_{false};
    QcTurns turns_;  // of the current run
    std::atomic<std::uint64_t> runsStarted_{0};
    std::atomic<std::uint64_t> scansStarted_{0};
    std::atomic<std::uint32_t> maintenanceFailures_{0};
    std::thread scanThread_;
    std::thread runThread_;
    std::vector<std::thread> eraseWorkers_;
};

}  // namespace qv::run
