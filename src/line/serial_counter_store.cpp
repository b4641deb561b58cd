/*
 * Hands out blocks of consecutive serials from a counter row in the database that the stations
 * share. A reservation locks the profile's row, creates it from the station's own numbers if it is
 * missing, checks the range, then moves the counter and logs the block before committing. The row
 * lock makes a second station wait and read the counter only after the first has moved it. The
 * caller may use the serials only on kReserved, since other outcomes return before the commit is
 * confirmed. A separate plain read reports the counter without locking it.
 */
#include "line/serial_counter_store.h"

#include "records/serial_number.h"

namespace qv::line {
namespace {

using station::ReservationStatus;

// Gives the serial that lies count steps after first, counting in base 10 or 16 by type. The
// default branch takes the upper-case hex type, as reserveLineSerials has already turned away
// types that do not count. It also rejects negative counts, which the cast to unsigned would make
// huge.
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

ReservationStatus reserveLineSerials(PgConnection& connection, const std::string& station,
                                     const station::SerialReservationRequest& request,
                                     station::SerialReservation& reservation,
                                     std::string& failure) {
    if (!records::isIncreasingSerialType(request.serialType) || request.count < 0) {
        failure = "not a counting serial type";
        return ReservationStatus::kUnavailable;
    }
    const std::string type = std::to_string(request.serialType);
    constexpr const char* kLockRow =
        "SELECT next_serial, range_left FROM serial_counters WHERE profile = $1 FOR UPDATE";
    // BEGIN and the row lock in one round trip, the move and COMMIT in
    // another: the row is held for as short a time as the server allows.
    std::vector<PgResult> opened =
        connection.execTogether({{"BEGIN", {}}, {kLockRow, {request.profileName}}});
    // The lock query's own error is left for the check further down; here only a failed BEGIN or
    // an incomplete reply ends the attempt.
    if (opened.size() != 2 || !opened[0].ok()) {
        failure = opened.empty() ? connection.error() : opened[0].error();
        if (opened.size() == 2 && opened[0].ok()) {
            std::string ignored;
            connection.run("ROLLBACK", {}, ignored);
        }
        return ReservationStatus::kUnavailable;
    }
    // BEGIN has already been sent above, so the guard is made after it. Returns before committed()
    // leave the transaction unconfirmed, including a seed row inserted in it.
    PgTransaction transaction(connection, false);
    PgResult locked = std::move(opened[1]);
    if (locked.ok() && locked.rows() == 0) {
        // The first station to meet a profile seeds the line's counter from
        // its own file; a station seeding at the same moment loses quietly.
        if (!connection.run(
                "INSERT INTO serial_counters (profile, serial_type, next_serial, "
                "range_left) VALUES ($1, $2::integer, $3, $4::integer) "
                "ON CONFLICT (profile) DO NOTHING",
                {request.profileName, type, request.localNext, std::to_string(request.localRange)},
                failure)) {
            return ReservationStatus::kUnavailable;
        }
        // The row is read again under the lock instead of trusting the local values: if another
        // station's insert won, its serial and range are the ones that count.
        locked = connection.exec(kLockRow, {request.profileName});
    }
    if (!locked.ok() || locked.rows() != 1) {
        failure = locked.ok() ? "the profile's counter row is missing" : locked.error();
        return ReservationStatus::kUnavailable;
    }
    const std::string first = locked.text(0, 0);
    const long long rangeLeft = locked.integer(0, 1);
    // A block is granted whole or not at all. With 5 left and 8 asked for, the counter stays put
    // and the caller gets the current serial and the 5 to report.
    if (rangeLeft < request.count) {
        reservation.first = first;
        reservation.rangeBefore = static_cast<std::int32_t>(rangeLeft);
        return ReservationStatus::kRangeExhausted;
    }
    // The block runs from first up to the serial before next, and next becomes the start of the
    // following reservation. A count of 8 hands out first and the seven after it.
    const std::string next = advancedBy(first, request.count, request.serialType);
    // The counter moves and the reservation is logged in one statement.
    std::vector<PgResult> moved = connection.execTogether(
        {{"WITH moved AS (UPDATE serial_counters SET next_serial = $2, "
          "range_left = range_left - $3::integer, serial_type = $4::integer, updated_at = now() "
          "WHERE profile = $1 RETURNING range_left) "
          "INSERT INTO serial_reservations (profile, station, first_serial, serial_count) "
          "SELECT $1, $5, $6, $3::integer FROM moved RETURNING (SELECT range_left FROM moved)",
          {request.profileName, next, std::to_string(request.count), type, station, first}},
         {"COMMIT", {}}});
    // The update's result has to be checked as well as COMMIT's, because PostgreSQL answers COMMIT
    // in a failed transaction with a rollback and not an error. No returned row means that the
    // UPDATE matched nothing, in which case the INSERT, which selects from it, logged nothing
    // either.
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
    const PgResult& updated = moved[0];
    reservation.first = first;
    // RETURNING gives the range after the move, so the count is added back: 100 left and 8 taken
    // returns 92, and 92 + 8 is 100.
    reservation.rangeBefore = static_cast<std::int32_t>(updated.integer(0, 0) + request.count);
    return ReservationStatus::kReserved;
}

// Takes no lock, so the values may be out of date as soon as they arrive and must not be used to
// hand out serials. A missing row and a failed query both leave found false; only the failed query
// sets failure.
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

}  // namespace qv::line
