// SPDX-License-Identifier: Apache-2.0
#pragma once
// What a station shares with the other stations of its line: the counting
// serial numbers and every finished slot's result. The station works on its
// files alone when it has no link; a link (the database back end in
// src/linedb) is handed in by the front end's assembly.
#include <cstdint>
#include <string>

#include "platform/clock.h"
#include "station/result_record.h"

namespace qv::station {

// The serials of one run of a counting profile.
struct SerialReservationRequest {
    std::string profileName;
    std::int32_t serialType = 0;  // 3, 4 or 5
    // The profile's own values: they seed the line's counter the first time
    // the line meets the profile.
    std::string localNext;
    std::int32_t localRange = 0;
    std::int32_t count = 0;
};

struct SerialReservation {
    std::string first;             // the first serial of this run
    std::int32_t rangeBefore = 0;  // the Range left before this run took its serials
    std::int64_t id = 0;           // the line's record of the reservation
};

enum class ReservationStatus {
    kReserved,
    kRangeExhausted,  // the line's Range is smaller than the count
    kUnavailable,     // database unreachable, refused, or of another schema
};

// One finished slot, as the log thread knows it when it keeps its record.
struct FinishedSlot {
    int slot = 0;  // 0..7
    std::string hubPath;
    std::int32_t hubPort = -1;
    std::string profileName;
    platform::CalendarTime startedUtc;
    platform::CalendarTime finishedUtc;
    bool passed = false;
    std::int32_t errorCode = 0;
    std::int32_t systemErrorCode = 0;
    ResultRecord record;  // as the table row was built (apostrophes included)
};

class LineLink {
  public:
    virtual ~LineLink() = default;

    // Window thread, at START, after every check passed and before the
    // serials are assigned: takes `count` serials from the line for good.
    // `failure` names the cause when the status is not kReserved.
    virtual ReservationStatus reserveSerials(const SerialReservationRequest& request,
                                             SerialReservation& reservation,
                                             std::string& failure) = 0;

    // Window thread, when a START that reserved serials did not run (its
    // profile could not be written): the serials go back to the line, which
    // hands them out again before new ones. false (with `failure`) when the
    // line could not take them back; they stay reserved then.
    virtual bool returnSerials(const SerialReservation& reservation, std::string& failure) = 0;

    // Window thread, when a run starts: a new run id.
    virtual void runStarted() = 0;
    // Log threads: the slot's row for the line, as text the station keeps in
    // its journal until keepLineRow() has taken it. Its id (station, run,
    // slot) makes a second delivery of the same row a no-op.
    virtual std::string lineRowOf(const FinishedSlot& slot) = 0;
    // Log threads and start-up: the row is kept durably for the line before
    // this returns; it never waits for the database. false (with `failure`)
    // when even the local queue could not keep it.
    virtual bool keepLineRow(const std::string& row, std::string& failure) = 0;
    // Run thread, once every slot has ended: hands the kept rows to the
    // database in order. false (with `failure`) when rows still wait.
    virtual bool deliver(std::string& failure) = 0;
};

}  // namespace qv::station
