// SPDX-License-Identifier: Apache-2.0
#pragma once
// The station's link to its line's PostgreSQL database. One connection,
// opened when first needed and opened again after the server went away;
// the schema is checked once per connection. Rows go through the durable
// queue in the working directory, so a slot's row is kept even while the
// database is away, and deliver() sends them in order.
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "linedb/line_settings.h"
#include "linedb/pg_connection.h"
#include "linedb/result_queue.h"
#include "platform/clock.h"
#include "station/line_link.h"

namespace qv::linedb {

class PgLineLink final : public station::LineLink {
  public:
    PgLineLink(LineSettings settings, platform::Clock& clock, const std::string& workDir);

    station::ReservationStatus reserveSerials(const station::SerialReservationRequest& request,
                                              station::SerialReservation& reservation,
                                              std::string& failure) override;
    bool returnSerials(const station::SerialReservation& reservation,
                       std::string& failure) override;
    void runStarted() override;
    std::string lineRowOf(const station::FinishedSlot& slot) override;
    bool keepLineRow(const std::string& row, std::string& failure) override;
    bool deliver(std::string& failure) override;
    // Window thread, at START: whether any station of the line recorded
    // `serial` PASS; nullopt (with `failure`) when the database cannot say.
    std::optional<bool> serialRecordedPass(const std::string& serial, std::string& failure);

    const LineSettings& settings() const { return settings_; }
    ResultQueue& queue() { return queue_; }
    std::string runId() const;
    // At START, once the release check has passed: the release and the
    // firmware checksum every row of the run carries.
    void setRunRelease(std::optional<long long> release, std::string firmwareSha256);

  private:
    // A usable connection with a current schema, or nullptr with `failure`.
    PgConnection* connection(std::string& failure);
    bool deliverLocked(std::string& failure);

    LineSettings settings_;
    platform::Clock& clock_;
    ResultQueue queue_;
    mutable std::mutex mutex_;  // the connection and the run id
    std::unique_ptr<PgConnection> connection_;
    std::string runId_;
    std::optional<long long> release_;
    std::string firmwareSha256_;
};

// "<YYYYMMDD>T<HHMMSS>.<mmm>Z-<8 hex>": unique per station and run.
std::string makeRunId(const platform::CalendarTime& utc);

}  // namespace qv::linedb
