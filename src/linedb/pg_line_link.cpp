// SPDX-License-Identifier: Apache-2.0
#include "linedb/pg_line_link.h"

#include <algorithm>
#include <filesystem>
#include <random>

#include "linedb/line_schema.h"
#include "linedb/result_rows.h"
#include "linedb/serial_counter_store.h"
#include "platform/format.h"
#include "platform/utf8_path.h"

namespace qv::linedb {

// Carries serial reservations, pass look-ups and finished slots' rows between the station and the
// line's database, over one connection opened on demand. lineRowOf() stamps the current run id and
// release into an encoded row, keepLineRow() puts that row into the queue, and deliver() sends
// what waits there. mutex_ guards the connection, the run id and the release fields, and stays
// held during database calls, so these run one at a time. reserveSerials(), returnSerials() and
// deliver() drop a broken connection and try once more.
std::string makeRunId(const platform::CalendarTime& t) {
    std::random_device random;
    // Zero padding fixes the width of the parts: month 3 prints as 03 and a random word 0x1a2b as
    // 00001a2b. Ids with four-digit years therefore sort as text in time order, down to the
    // millisecond.
    return platform::formatText("%04d%02d%02dT%02d%02d%02d.%03dZ-%08x", t.year, t.month, t.day,
                                t.hour, t.minute, t.second, t.millisecond,
                                static_cast<unsigned>(random()));
}

PgLineLink::PgLineLink(LineSettings settings, platform::Clock& clock, const std::string& workDir)
    : settings_(std::move(settings)),
      clock_(clock),
      queue_(platform::joinUtf8Path(workDir, kQueueFolderName)) {}

std::string PgLineLink::runId() const {
    std::lock_guard lock(mutex_);
    return runId_;
}

// Callers hold mutex_ and ask again on each attempt, because connection_.reset() ends the life of
// the earlier connection.
PgConnection* PgLineLink::connection(std::string& failure) {
    return connectionWithSchema(connection_, settings_.conninfo, failure);
}

// Three answers: true, false for no PASS on record, and nullopt for unknown. Testing the optional
// itself only tells whether the database answered, so callers must look at the value too. There is
// one attempt, without the retry of the serial calls.
std::optional<bool> PgLineLink::serialRecordedPass(const std::string& serial,
                                                   std::string& failure) {
    std::lock_guard lock(mutex_);
    PgConnection* c = connection(failure);
    if (c == nullptr) {
        return std::nullopt;
    }
    const PgResult r =
        c->exec("SELECT 1 FROM results WHERE serial_number = $1 AND passed LIMIT 1", {serial});
    if (!r.ok()) {
        failure = r.error();
        return std::nullopt;
    }
    return r.rows() > 0;
}

station::ReservationStatus PgLineLink::reserveSerials(
    const station::SerialReservationRequest& request, station::SerialReservation& reservation,
    std::string& failure) {
    std::lock_guard lock(mutex_);
    // A connection that the server dropped since its last use fails its
    // first statement; one fresh connection is tried then. A retry can only
    // waste serials (if the first COMMIT got through unseen), never repeat
    // them.
    for (int attempt = 0; attempt < 2; ++attempt) {
        PgConnection* c = connection(failure);
        if (c == nullptr) {
            return station::ReservationStatus::kUnavailable;
        }
        const station::ReservationStatus status =
            reserveLineSerials(*c, settings_.station, request, reservation, failure);
        // Any other status is a real answer and goes back at once. Unavailable on a live
        // connection is final too, since a new connection is only a remedy for a lost one.
        if (status != station::ReservationStatus::kUnavailable || !c->broken()) {
            return status;
        }
        connection_.reset();
    }
    return station::ReservationStatus::kUnavailable;
}

// Affects rows encoded from now on; a row that lineRowOf() has already encoded keeps the release
// it was given.
void PgLineLink::setRunRelease(std::optional<long long> release, std::string firmwareSha256) {
    std::lock_guard lock(mutex_);
    release_ = release;
    firmwareSha256_ = std::move(firmwareSha256);
}

bool PgLineLink::returnSerials(const station::SerialReservation& reservation,
                               std::string& failure) {
    std::lock_guard lock(mutex_);
    for (int attempt = 0; attempt < 2; ++attempt) {
        PgConnection* c = connection(failure);
        if (c == nullptr) {
            return false;
        }
        // Giving back twice is harmless: only a reservation not yet returned
        // grows the Range.
        if (returnLineSerials(*c, reservation, failure)) {
            return true;
        }
        // A refusal on a live connection ends the call; only a broken one earns the second
        // attempt.
        if (!c->broken()) {
            return false;
        }
        connection_.reset();
    }
    return false;
}

void PgLineLink::runStarted() {
    const platform::CalendarTime now = clock_.utcTime();
    std::lock_guard lock(mutex_);
    runId_ = makeRunId(now);
}

std::string PgLineLink::lineRowOf(const station::FinishedSlot& slot) {
    RowIdentity identity;
    identity.station = settings_.station;
    {
        // The lock covers just the copying, so run id, release and checksum are read as one set
        // while the encoding runs outside it.
        std::lock_guard lock(mutex_);
        identity.runId = runId_;
        identity.release = release_;
        identity.firmwareSha256 = firmwareSha256_;
    }
    // Station "A1", run R and slot 0 give "A1/R/1". Slot numbers repeat from run to run, so the
    // run id keeps the row ids apart. The id travels inside the row, so sending the row again
    // sends the same id.
    identity.rowId = settings_.station + "/" + identity.runId + "/" + std::to_string(slot.slot + 1);
    return encodeRow(resultRowValues(identity, slot));
}

// Decoding first keeps text that encodeRow() could not have meant out of the queue. mutex_ is not
// taken, so a delivery waiting on the database does not hold up the keeping of a row.
bool PgLineLink::keepLineRow(const std::string& row, std::string& failure) {
    std::vector<SqlValue> values;
    if (!decodeRow(row, values)) {
        failure = "not a row of the line";
        return false;
    }
    return queue_.push(values, failure);
}

bool PgLineLink::deliver(std::string& failure) {
    std::lock_guard lock(mutex_);
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (deliverLocked(failure)) {
            return true;
        }
        // Failure on a live connection comes from the rows or their files, which a new connection
        // would not change. With no connection, or a broken one, the loop goes round once more.
        if (connection_ && !connection_->broken()) {
            return false;
        }
        connection_.reset();
    }
    return false;
}

// Needs mutex_ held. True means that no unreadable file was found and each pending row was
// accepted and its file removed; false can still mean that some rows went in.
bool PgLineLink::deliverLocked(std::string& failure) {
    std::vector<std::string> unreadable;
    std::vector<QueuedRow> rows = queue_.pending(unreadable);
    for (QueuedRow& row : rows) {
        completeRowValues(row.values);
    }
    bool allGone = unreadable.empty();
    if (!unreadable.empty()) {
        failure = "unreadable queued row kept as " + unreadable.front() + ".bad";
    }
    // Comes before connection(), so an empty queue counts as delivered even while the database is
    // away.
    if (rows.empty()) {
        return allGone;
    }
    PgConnection* c = connection(failure);
    if (c == nullptr) {
        return false;
    }
    // All waiting rows in one transaction and one round trip; a row sent
    // again is left alone by the server, so a crash before the files go is
    // harmless.
    std::vector<PgConnection::Statement> batch;
    batch.push_back({"BEGIN", {}});
    for (const QueuedRow& row : rows) {
        batch.push_back({insertResultSql(), row.values});
    }
    batch.push_back({"COMMIT", {}});
    const std::vector<PgResult> answers = c->execTogether(batch);
    // The size test is needed because execTogether() may return an empty list, and all_of is true
    // for an empty range; without it the files would be removed undelivered. Three rows must bring
    // five answers, BEGIN and COMMIT included.
    const bool batchDone =
        answers.size() == batch.size() &&
        std::all_of(answers.begin(), answers.end(), [](const PgResult& r) { return r.ok(); });
    if (batchDone) {
        // Files go only after COMMIT has answered ok. If a removal fails, the remaining files stay
        // and their rows are sent again next time.
        for (const QueuedRow& row : rows) {
            if (!queue_.remove(row)) {
                failure = "cannot remove the delivered row " + row.path;
                return false;
            }
        }
        return allGone;
    }
    // Whether COMMIT took effect is unknown here, so the files stay and deliver() repeats the
    // batch on a new connection.
    if (c->broken()) {
        failure = c->error();
        return false;
    }
    {
        std::string ignored;
        // PostgreSQL refuses further statements in a failed transaction until it is ended, so
        // without this the single inserts below would fail as well. Its own outcome goes to
        // `ignored`, leaving `failure` alone.
        c->run("ROLLBACK", {}, ignored);
    }
    // One row spoilt the batch: row by row, so the others still go in.
    for (const QueuedRow& row : rows) {
        // Outside a transaction block each insert commits by itself, so its file can be removed as
        // soon as it answers ok.
        const PgResult result = c->exec(insertResultSql(), row.values);
        if (!result.ok()) {
            if (c->broken()) {
                failure = c->error();
                return false;
            }
            // The server refused this row for its content: it is kept aside
            // for an engineer, and the rows after it still go in.
            std::error_code ec;
            std::filesystem::rename(platform::pathFromUtf8(row.path),
                                    platform::pathFromUtf8(row.path + ".bad"), ec);
            failure = "the database refused the row " + row.path + ": " + result.error();
            allGone = false;
            continue;
        }
        if (!queue_.remove(row)) {
            failure = "cannot remove the delivered row " + row.path;
            return false;
        }
    }
    return allGone;
}

}  // namespace qv::linedb
