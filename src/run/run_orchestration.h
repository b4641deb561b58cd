// SPDX-License-Identifier: Apache-2.0
#pragma once
// The steps of a run around the jobs: the copies made at START, the run's
// header lines, a slot's worker with its fixed sequence and exit codes, and
// the end of a slot (its record). StationEngine owns the threads that run
// them.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "records/slot_record_keeper.h"
#include "run/qc_turns.h"
#include "run/run_jobs.h"
#include "station/line_link.h"
#include "station/run_request.h"
#include "station/station_context.h"

namespace qv::run {

// Pauses of the worker's polls. The turn is polled often: the next disk
// phase should start when the previous one ends, not up to a second later
// (8 turns paid about 5 s of a 15 s QC phase with 1-second polls).
inline constexpr std::uint32_t kInstallPollMs = 500;
inline constexpr std::uint32_t kTurnPollMs = 20;

inline constexpr const char* kNoItemText = "Fail to read data. No item executed!";

// A START replaces the whole previous copy (texts by value, the firmware by
// reference).
void copyRunRequest(station::StationContext& context, const station::RunRequest& request);
void copyQcRequest(station::StationContext& context, const station::QcRunBlock& request);

// True when the run has nothing to do (no operation and no mode box).
bool runHasNoItem(const station::StationContext& context);

// Clears the run fields of startRun: counts, stop flag, per-slot texts and
// codes.
void clearRunFields(station::StationContext& context);

// The message lines posted when a run starts, in order: the time stamp and
// one "Item : ..." line per item of the run.
std::vector<std::string> runHeaderLines(const station::StationContext& context);

// Names the slot's log file (records::nameSlotLogFile); "By SN" for a run
// that sets no serial reads the chip's serial into slotSerial first (an
// erased chip has none).
void nameSlotLog(station::StationContext& context, int slot);

// One slot's worker; returns its exit code. `turns` says when its disk phase
// may go. `shutdown` ends the wait for device installation (the station is
// closing).
std::int32_t slotWorker(station::StationContext& context, const RunJobs& jobs, int slot,
                        const QcTurns& turns, const std::atomic<bool>& shutdown);

// What the slot's log thread does once the worker has ended with `exitCode`:
// count it finished, keep "User Stop" as its error code and reason, post
// why a failed slot failed (failureLine), show PASS or FAIL, count it in
// the run, keep its record durably and then write its effects (see
// SlotRecordKeeper). `line` may be nullptr.
void finishSlot(station::StationContext& context, records::SlotRecordKeeper& keeper,
                station::LineLink* line, const platform::CalendarTime& runStartedUtc, int slot,
                std::int32_t exitCode);

// The message line of a failed slot: "Fail: Chip Verify (150)".
std::string failureLine(std::int32_t exitCode);

}  // namespace qv::run
