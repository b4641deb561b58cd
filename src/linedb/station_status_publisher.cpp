// SPDX-License-Identifier: Apache-2.0
#include "linedb/station_status_publisher.h"

#include <chrono>
#include <vector>

#include "linedb/line_schema.h"

namespace qv::linedb {
namespace {

// Keeps the latest state of a station's eight slots in memory and copies changes to the database
// from one background thread. Callers of post and setRun update the slots and their dirty flags
// under the mutex and wake the loop, which calls write and then pauses. The write function copies
// the dirty rows, releases the mutex for the database work and takes it again to record the
// outcome. After a failed write the pause is this longer one, so an unreachable server is not
// tried continuously.
constexpr auto kRetryAfterFailure = std::chrono::seconds(2);

// ON CONFLICT needs a unique key on station and slot, and keeps one row per slot that is
// overwritten in place. Values are passed as text, hence the casts; a run without a release stores
// NULL.
constexpr const char* kUpsert =
    "INSERT INTO station_status (station, slot, state, caption, progress, profile, release, "
    "updated_at) VALUES ($1, $2::integer, $3, $4, $5::integer, $6, $7::bigint, now()) "
    "ON CONFLICT (station, slot) DO UPDATE SET state = EXCLUDED.state, "
    "caption = EXCLUDED.caption, progress = EXCLUDED.progress, profile = EXCLUDED.profile, "
    "release = EXCLUDED.release, updated_at = now()";

}  // namespace

StationStatusPublisher::StationStatusPublisher(std::string conninfo, std::string station,
                                               station::NotificationSink& next, int minIntervalMs)
    : conninfo_(std::move(conninfo)),
      station_(std::move(station)),
      next_(next),
      minIntervalMs_(minIntervalMs) {
    // A station that just started shows its eight slots, idle.
    dirty_.fill(true);
    // Started last, because the loop may read the flags and other members at once. With all flags
    // set, the first write needs no notification.
    thread_ = std::thread([this] { loop(); });
}

StationStatusPublisher::~StationStatusPublisher() {
    {
        // Setting the flag under the mutex keeps the wake-up from falling between the loop's check
        // and its sleep. The join below then waits for a write in progress.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void StationStatusPublisher::post(station::Notification n) {
    bool relevant = true;
    {
        std::lock_guard lock(mutex_);
        // Slots count from 0 here. A text with another message id or a slot out of range is not
        // kept, but is still passed on.
        if (const auto* text = std::get_if<station::SlotText>(&n.payload);
            text && text->slot >= 0 && text->slot < 8 &&
            (n.id == station::WindowMessage::kSlotStatus ||
             n.id == station::WindowMessage::kSlotCaption)) {
            SlotLiveState& s = slots_[static_cast<std::size_t>(text->slot)];
            (n.id == station::WindowMessage::kSlotStatus ? s.state : s.caption) = text->text;
            dirty_[static_cast<std::size_t>(text->slot)] = true;
        } else if (const auto* p = std::get_if<station::SlotProgress>(&n.payload);
                   p && p->slot >= 0 && p->slot < 8) {
            // Values above 110 are capped: 150 is kept as 110.
            slots_[static_cast<std::size_t>(p->slot)].progress = p->value > 110 ? 110 : p->value;
            dirty_[static_cast<std::size_t>(p->slot)] = true;
        } else {
            relevant = false;
        }
    }
    // Called outside the lock, so a slow sink does not hold up the writer or other posting
    // threads. The move must come after the block above, whose pointers reach into the
    // notification.
    next_.post(std::move(n));
    if (relevant) {
        changed_.notify_one();
    }
}

void StationStatusPublisher::setRun(const std::string& profile, std::optional<long long> release) {
    {
        std::lock_guard lock(mutex_);
        profile_ = profile;
        release_ = release;
        // Profile and release are part of each slot's row, so a new run makes all eight rows out
        // of date.
        dirty_.fill(true);
    }
    changed_.notify_one();
}

long long StationStatusPublisher::writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
}

void StationStatusPublisher::loop() {
    std::unique_lock lock(mutex_);
    auto anyDirty = [this] {
        for (bool d : dirty_) {
            if (d) {
                return true;
            }
        }
        return false;
    };
    while (true) {
        changed_.wait(lock, [&] { return stop_ || anyDirty(); });
        if (stop_ && !connection_) {
            return;  // nothing more is worth a connection attempt at exit
        }
        // Returns with the lock held again. The pause after it ends early only for stop_, so
        // further posts cannot shorten it: at 250 ms there are at most about four writes a second.
        // On exit with a connection open, one last write is made.
        const bool written = write(lock);
        if (stop_) {
            return;
        }
        // Changes meanwhile gather for the next write.
        changed_.wait_for(lock,
                          written ? std::chrono::milliseconds(minIntervalMs_)
                                  : std::chrono::milliseconds(kRetryAfterFailure),
                          [this] { return stop_; });
    }
}

// Must be called with the lock held. It is released during the database work, so slots and flags
// may change meanwhile.
bool StationStatusPublisher::write(std::unique_lock<std::mutex>& lock) {
    std::vector<std::vector<SqlValue>> rows;
    const std::array<bool, 8> taken = dirty_;
    for (std::size_t s = 0; s < slots_.size(); ++s) {
        if (!dirty_[s]) {
            continue;
        }
        const SlotLiveState& st = slots_[s];
        // The table counts slots from 1: index 0 is written as slot 1.
        rows.push_back({station_, std::to_string(s + 1), st.state, st.caption,
                        std::to_string(st.progress), profile_,
                        release_ ? SqlValue(std::to_string(*release_)) : SqlValue()});
    }
    // Cleared before unlocking, so a change that arrives during the write sets its flag anew and
    // is not lost.
    dirty_.fill(false);
    lock.unlock();
    bool ok = false;
    if (!connection_ || !connection_->connected()) {
        connection_ = std::make_unique<PgConnection>(conninfo_);
        std::string failure;
        // A live state lost in a server crash is replaced by the next one:
        // no need to wait for the disk at every commit.
        if (!connection_->connected() || ensureSchema(*connection_, failure) != 0 ||
            !connection_->run("SET synchronous_commit TO off", {}, failure)) {
            connection_.reset();
        }
    }
    if (connection_) {
        // Rows and notification share one transaction. PostgreSQL delivers the notification at
        // commit, so a listener that then reads the table finds the new rows.
        std::vector<PgConnection::Statement> batch;
        batch.push_back({"BEGIN", {}});
        for (const std::vector<SqlValue>& row : rows) {
            batch.push_back({kUpsert, row});
        }
        batch.push_back({"SELECT pg_notify($1, $2)", {std::string(kStatusChannel), station_}});
        batch.push_back({"COMMIT", {}});
        const std::vector<PgResult> answers = connection_->execTogether(batch);
        ok = answers.size() == batch.size();
        for (const PgResult& a : answers) {
            ok = ok && a.ok();
        }
        if (!ok) {
            std::string ignored;
            if (connection_->connected()) {
                // Ends a transaction the failed batch may have left open, so the connection can be
                // used for the next attempt.
                connection_->run("ROLLBACK", {}, ignored);
            } else {
                connection_.reset();
            }
        }
    }
    lock.lock();
    if (ok) {
        // Counts committed batches, not rows.
        ++writes_;
    } else {
        // Not written: written again with whatever came since.
        for (std::size_t s = 0; s < taken.size(); ++s) {
            // Merged rather than assigned, to keep flags set during the attempt. The retry builds
            // its rows from the current slots, so the newest state goes in.
            dirty_[s] = dirty_[s] || taken[s];
        }
    }
    return ok;
}

}  // namespace qv::linedb
