// SPDX-License-Identifier: Apache-2.0
#pragma once
// The line's counting serials: one row per profile name with the next
// serial and the Range left. A reservation locks the row, checks the Range,
// moves the counter on by the run's count and logs the reservation, all in
// one transaction: two stations never get the same serial, and a serial
// handed out stays handed out whatever happens to the station after, unless
// the station gives it back (a START that did not run).
#include <string>

#include "linedb/pg_connection.h"
#include "station/line_link.h"

namespace qv::linedb {

station::ReservationStatus reserveLineSerials(PgConnection& connection, const std::string& station,
                                              const station::SerialReservationRequest& request,
                                              station::SerialReservation& reservation,
                                              std::string& failure);

// Gives the serials of a reservation back: the reservation is marked
// returned and the Range grows by its count, in one statement. A later
// reservation of the profile takes returned serials (the oldest block large
// enough, split when larger) before new ones. Returns false with `failure`.
bool returnLineSerials(PgConnection& connection, const station::SerialReservation& reservation,
                       std::string& failure);

// The counter of a profile as the line holds it (tests, report).
struct LineCounter {
    bool found = false;
    std::string next;
    long long rangeLeft = 0;
};
LineCounter readLineCounter(PgConnection& connection, const std::string& profile,
                            std::string& failure);

}  // namespace qv::linedb
