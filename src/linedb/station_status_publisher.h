// SPDX-License-Identifier: Apache-2.0
#pragma once
// A line station's slots, live, in the `station_status` table: a sink that
// passes every notification on and keeps the slots' state, caption and
// progress; its own thread writes what changed at most a few times a second
// and NOTIFYs the line page. While the database is away the station runs on
// untouched and the newest state goes in once it is back.
#include <array>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "linedb/pg_connection.h"
#include "station/notifications.h"

namespace qv::linedb {

inline constexpr const char* kStatusChannel = "station_status";

struct SlotLiveState {
    std::string state;    // the slot's status text
    std::string caption;  // "CHIP", "DISK", "PASS", "FAIL", ...
    int progress = 0;     // 0..110
};

class StationStatusPublisher final : public station::NotificationSink {
  public:
    // `minIntervalMs`: the least time between two writes.
    StationStatusPublisher(std::string conninfo, std::string station,
                           station::NotificationSink& next, int minIntervalMs = 250);
    ~StationStatusPublisher() override;
    StationStatusPublisher(const StationStatusPublisher&) = delete;
    StationStatusPublisher& operator=(const StationStatusPublisher&) = delete;

    // Any thread, and never waits on the database: slot texts and progress
    // are noted for the writer thread, and every notification goes on to
    // `next` unchanged.
    void post(station::Notification notification) override;
    // The profile and release every slot row names from now on.
    void setRun(const std::string& profile, std::optional<long long> release);
    // Writes done so far (for the bench and the tests).
    long long writes() const;

  private:
    void loop();
    bool write(std::unique_lock<std::mutex>& lock);

    const std::string conninfo_;
    const std::string station_;
    station::NotificationSink& next_;
    const int minIntervalMs_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::array<SlotLiveState, 8> slots_;
    std::array<bool, 8> dirty_{};
    std::string profile_;
    std::optional<long long> release_;
    bool stop_ = false;
    long long writes_ = 0;
    std::unique_ptr<PgConnection> connection_;  // the writer thread's alone
    std::thread thread_;
};

}  // namespace qv::linedb
