// SPDX-License-Identifier: Apache-2.0
#include "web/line_watcher.h"

#include <chrono>
#include <memory>

#include "linedb/line_snapshot.h"
#include "linedb/pg_connection.h"
#include "linedb/station_status_publisher.h"

namespace qv::web {
namespace {

using namespace std::chrono_literals;

// This is the length of the wait between two looks at the connection, and so also the most that a
// status notification normally waits before a reading starts.
constexpr auto kPollInterval = 50ms;   // reading arrived NOTIFYs costs no round trip
constexpr auto kRefreshInterval = 3s;  // results come without a NOTIFY of their own
constexpr auto kReconnectInterval = 2s;

}  // namespace

// The placeholder is set before the thread starts, and its version stays 0. A caller that passes
// -1 therefore gets it at once, while one that passes 0 waits for the first publish().
LineWatcher::LineWatcher(std::string conninfo) : conninfo_(std::move(conninfo)) {
    snapshot_.json = "{}";
    snapshot_.error = "reading the line database";
    thread_ = std::thread([this] { loop(); });
}

LineWatcher::~LineWatcher() {
    {
        // Setting the flag under the mutex closes the gap between loop() testing it and going to
        // sleep; without the lock the wake-up could fall into that gap and be lost for a whole
        // pause.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    // loop() uses the other members, so it has to end before they are destroyed. The join also
    // waits out a database call in progress.
    thread_.join();
}

// A stop ends the wait early too, so the returned version may still equal `since`; callers compare
// versions to see whether anything changed.
Snapshot LineWatcher::waitNewer(long long since, int timeoutMs) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                      [&] { return stop_ || snapshot_.version > since; });
    return snapshot_;
}

Snapshot LineWatcher::current() {
    std::lock_guard lock(mutex_);
    return snapshot_;
}

void LineWatcher::publish(const std::string& json, const std::string& error) {
    {
        std::lock_guard lock(mutex_);
        // An empty `json` means "keep the last document". After a good read at version 4, a
        // failure gives version 5 with the old document and the new error; the same failure again
        // changes nothing and wakes nobody.
        if ((json.empty() || json == snapshot_.json) && error == snapshot_.error) {
            return;
        }
        if (!json.empty()) {
            snapshot_.json = json;
        }
        snapshot_.error = error;
        ++snapshot_.version;
    }
    changed_.notify_all();
}

void LineWatcher::loop() {
    std::unique_ptr<linedb::PgConnection> c;
    // Backdating by one full interval makes the first pass read at once instead of 3 s later.
    auto last = std::chrono::steady_clock::now() - kRefreshInterval;
    std::unique_lock lock(mutex_);
    while (!stop_) {
        // The mutex is free during database work, so page requests are not held up, and publish()
        // can take it; it is not recursive, so holding it here would deadlock.
        lock.unlock();
        std::string failure;
        // The type deduced here is milliseconds, so the later assignment of 2s converts exactly to
        // 2000 ms.
        auto pause = kPollInterval;
        if (!c) {
            c = std::make_unique<linedb::PgConnection>(conninfo_);
            std::string listened;
            if (!c->connected()) {
                failure = c->error();
            } else if (linedb::schemaReadable(*c, failure) &&
                       c->run((std::string("LISTEN ") + linedb::kStatusChannel).c_str(), {},
                              listened)) {
                last = std::chrono::steady_clock::now() - kRefreshInterval;
            } else if (failure.empty()) {
                failure = listened;
            }
            if (!failure.empty()) {
                c.reset();
                publish("", "the line database is not usable: " + failure);
                pause = kReconnectInterval;
            }
        }
        if (c) {
            const int notified = c->takeNotifications();
            const auto now = std::chrono::steady_clock::now();
            if (notified < 0) {
                // The error text belongs to the connection, so it is read before the reset.
                publish("", "the line database went away: " + c->error());
                c.reset();
            } else if (notified > 0 || now - last >= kRefreshInterval) {
                // The time is moved on before the read, so a failing read on a live connection is
                // retried after 3 s or on the next notification, not every 50 ms.
                last = now;
                std::string json;
                if (linedb::readLineSnapshot(*c, json, failure) == 0) {
                    publish(json, "");
                } else {
                    publish("", "the line database could not be read: " + failure);
                    if (!c->connected()) {
                        c.reset();
                    }
                }
            }
        }
        lock.lock();
        // publish() notifies this same condition variable, but the predicate looks at `stop_`
        // alone, so only shutdown cuts the pause short.
        changed_.wait_for(lock, pause, [this] { return stop_; });
    }
}

}  // namespace qv::web
