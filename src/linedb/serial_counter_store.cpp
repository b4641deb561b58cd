// SPDX-License-Identifier: Apache-2.0
#include "linedb/serial_counter_store.h"

#include "records/serial_number.h"

namespace qv::linedb {
namespace {

using station::ReservationStatus;

std::string advancedBy(const std::string& first, std::int32_t count, std::int32_t serialType) {
    using records::SerialType;
    switch (static_cast<SerialType>(serialType)) {
        case SerialType::kIncreaseDecimal:
            return records::advanceSerial(first, static_cast<std::uint32_t>(count), 10);
        case SerialType::kIncreaseLowerHex:
            return records::advanceSerial(first, static_cast<std::uint32_t>(count), 16,
                                          records::LetterCase::kLower);
        default:
            return records::advanceSerial(first, static_cast<std::uint32_t>(count), 16,
                                          records::LetterCase::kUpper);
    }
}

}  // namespace

namespace {

// The last statement of a reservation and its COMMIT; `moved` answers one
// row (the reservation's id, the Range left after it).
ReservationStatus finishReservation(PgConnection& connection, PgTransaction& transaction,
                                    const char* sql, const std::vector<SqlValue>& values,
                                    std::int32_t count, const std::string& first,
                                    station::SerialReservation& reservation, std::string& failure) {
    std::vector<PgResult> moved = connection.execTogether({{sql, values}, {"COMMIT", {}}});
    if (moved.size() != 2 || !moved[0].ok() || moved[0].rows() != 1 || !moved[1].ok()) {
        if (moved.size() != 2) {
            failure = connection.error();
        } else if (!moved[0].ok()) {
            failure = moved[0].error();
        } else if (moved[0].rows() != 1) {
            failure = "the profile's counter row is missing";
        } else {
            failure = moved[1].error();
        }
        return ReservationStatus::kUnavailable;
    }
    transaction.committed();
    reservation.id = moved[0].integer(0, 0);
    reservation.first = first;
    reservation.rangeBefore = static_cast<std::int32_t>(moved[0].integer(0, 1) + count);
    return ReservationStatus::kReserved;
}

constexpr const char* kLockRow =
    "SELECT next_serial, range_left FROM serial_counters WHERE profile = $1 FOR UPDATE";
// Serials a START gave back: the oldest block that holds the run.
constexpr const char* kGivenBack =
    "SELECT id, first_serial, serial_count, station FROM serial_reservations "
    "WHERE profile = $1 AND returned_at IS NOT NULL AND reused_at IS NULL "
    "AND serial_count >= $2::integer ORDER BY id LIMIT 1";

// After BEGIN and the row lock (sent together): seeds the profile's counter
// from the station's file the first time the line meets the profile.
bool seedCounter(PgConnection& connection, const station::SerialReservationRequest& request,
                 PgResult& locked, PgResult& given, std::string& failure) {
    if (!locked.ok() || locked.rows() != 0) {
        return true;
    }
    // A station seeding at the same moment loses quietly.
    if (!connection.run("INSERT INTO serial_counters (profile, serial_type, next_serial, "
                        "range_left) VALUES ($1, $2::integer, $3, $4::integer) "
                        "ON CONFLICT (profile) DO NOTHING",
                        {request.profileName, std::to_string(request.serialType), request.localNext,
                         std::to_string(request.localRange)},
                        failure)) {
        return false;
    }
    locked = connection.exec(kLockRow, {request.profileName});
    given = connection.exec(kGivenBack, {request.profileName, std::to_string(request.count)});
    return true;
}

}  // namespace

ReservationStatus reserveLineSerials(PgConnection& connection, const std::string& station,
                                     const station::SerialReservationRequest& request,
                                     station::SerialReservation& reservation,
                                     std::string& failure) {
    if (!records::isIncreasingSerialType(request.serialType) || request.count < 0) {
        failure = "not a counting serial type";
        return ReservationStatus::kUnavailable;
    }
    const std::string count = std::to_string(request.count);
    // BEGIN, the row lock and the look for given-back serials in one round
    // trip, the move and COMMIT in another: the row is held for as short a
    // time as the server allows.
    std::vector<PgResult> opened =
        connection.execTogether({{"BEGIN", {}},
                                 {kLockRow, {request.profileName}},
                                 {kGivenBack, {request.profileName, count}}});
    if (opened.size() != 3 || !opened[0].ok()) {
        failure = opened.empty() ? connection.error() : opened[0].error();
        return ReservationStatus::kUnavailable;
    }
    PgTransaction transaction(connection, false);
    PgResult locked = std::move(opened[1]);
    PgResult given = std::move(opened[2]);
    if (!seedCounter(connection, request, locked, given, failure)) {
        return ReservationStatus::kUnavailable;
    }
    if (!locked.ok() || locked.rows() != 1 || !given.ok()) {
        failure = !locked.ok()         ? locked.error()
                  : locked.rows() != 1 ? "the profile's counter row is missing"
                                       : given.error();
        return ReservationStatus::kUnavailable;
    }
    const std::string next = locked.text(0, 0);
    const long long rangeLeft = locked.integer(0, 1);
    if (rangeLeft < request.count) {
        reservation.first = next;
        reservation.rangeBefore = static_cast<std::int32_t>(rangeLeft);
        return ReservationStatus::kRangeExhausted;
    }
    const std::string type = std::to_string(request.serialType);
    // Serials a START gave back go out again before new ones; the rest of a
    // larger block is given back again.
    if (given.rows() == 1 && request.count > 0) {
        const std::string first = given.text(0, 1);
        const long long rest = given.integer(0, 2) - request.count;
        return finishReservation(
            connection, transaction,
            "WITH used AS (UPDATE serial_reservations SET reused_at = now() WHERE id = "
            "$1::bigint), "
            "rest AS (INSERT INTO serial_reservations (profile, station, first_serial, "
            "serial_count, returned_at) SELECT $2, $3, $4, $5::integer, now() "
            "WHERE $5::integer > 0), "
            "moved AS (UPDATE serial_counters SET range_left = range_left - $6::integer, "
            "updated_at = now() WHERE profile = $2 RETURNING range_left) "
            "INSERT INTO serial_reservations (profile, station, first_serial, serial_count, "
            "reused_from) SELECT $2, $7, $8, $6::integer, $1::bigint FROM moved "
            "RETURNING id, (SELECT range_left FROM moved)",
            {given.text(0, 0), request.profileName, given.text(0, 3),
             advancedBy(first, request.count, request.serialType), std::to_string(rest), count,
             station, first},
            request.count, first, reservation, failure);
    }
    // The counter moves and the reservation is logged in one statement.
    return finishReservation(
        connection, transaction,
        "WITH moved AS (UPDATE serial_counters SET next_serial = $2, "
        "range_left = range_left - $3::integer, serial_type = $4::integer, updated_at = now() "
        "WHERE profile = $1 RETURNING range_left) "
        "INSERT INTO serial_reservations (profile, station, first_serial, serial_count) "
        "SELECT $1, $5, $6, $3::integer FROM moved RETURNING id, (SELECT range_left FROM moved)",
        {request.profileName, advancedBy(next, request.count, request.serialType), count, type,
         station, next},
        request.count, next, reservation, failure);
}

bool returnLineSerials(PgConnection& connection, const station::SerialReservation& reservation,
                       std::string& failure) {
    const PgResult r = connection.exec(
        "WITH given AS (UPDATE serial_reservations SET returned_at = now() "
        "WHERE id = $1::bigint AND returned_at IS NULL RETURNING profile, serial_count) "
        "UPDATE serial_counters c SET range_left = c.range_left + g.serial_count, "
        "updated_at = now() FROM given g WHERE c.profile = g.profile",
        {std::to_string(reservation.id)});
    if (!r.ok()) {
        failure = r.error();
        return false;
    }
    return true;
}

LineCounter readLineCounter(PgConnection& connection, const std::string& profile,
                            std::string& failure) {
    LineCounter counter;
    const PgResult r = connection.exec(
        "SELECT next_serial, range_left FROM serial_counters WHERE profile = $1", {profile});
    if (!r.ok()) {
        failure = r.error();
        return counter;
    }
    if (r.rows() == 1) {
        counter.found = true;
        counter.next = r.text(0, 0);
        counter.rangeLeft = r.integer(0, 1);
    }
    return counter;
}

}  // namespace qv::linedb
