// SPDX-License-Identifier: Apache-2.0
// The run engine with a line link: every finished slot's row goes to the
// line after its file row, and the line is asked to deliver once the run has
// ended; the operator hears when either fails.
#include <gtest/gtest.h>

#include <mutex>
#include <set>

#include "records/run_log.h"
#include "station/line_link.h"
#include "support/run_station.h"

namespace qv::run {
namespace {

using qv::testing::mpSettings;
using qv::testing::qcBlock;
using qv::testing::Station;

class RecordingLine final : public station::LineLink {
  public:
    station::ReservationStatus reserveSerials(const station::SerialReservationRequest&,
                                              station::SerialReservation&, std::string&) override {
        return station::ReservationStatus::kUnavailable;
    }
    bool returnSerials(const station::SerialReservation&, std::string&) override { return false; }
    void runStarted() override {
        std::lock_guard lock(mutex_);
        calls_.push_back("start");
    }
    std::string lineRowOf(const station::FinishedSlot& slot) override {
        std::lock_guard lock(mutex_);
        slots_.push_back(slot);
        return "row of slot " + std::to_string(slot.slot + 1);
    }
    bool keepLineRow(const std::string& row, std::string& failure) override {
        std::lock_guard lock(mutex_);
        calls_.push_back("slot");
        rows_.push_back(row);
        failure = "disk full";
        return keeps_;
    }
    bool deliver(std::string& failure) override {
        std::lock_guard lock(mutex_);
        calls_.push_back("deliver");
        failure = "server gone";
        return delivers_;
    }

    void fail() {
        std::lock_guard lock(mutex_);
        keeps_ = false;
        delivers_ = false;
    }
    // Returns a copy made under the lock, so the caller can walk through it without holding the
    // mutex.
    std::vector<std::string> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::vector<station::FinishedSlot> slots() const {
        std::lock_guard lock(mutex_);
        return slots_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
    std::vector<station::FinishedSlot> slots_;
    std::vector<std::string> rows_;
    bool keeps_ = true;
    bool delivers_ = true;
};

TEST(LineRows, EveryFinishedSlotGoesToTheLineAfterItsFileRow) {
    Station s;
    s.scan();
    s.select(3);
    RecordingLine line;
    s.engine->setLineLink(&line);
    const station::RunRequest settings = mpSettings(s.ini, {.logFormat = 2});
    ASSERT_TRUE(s.run(settings, qcBlock(station::kModeMp)));

    EXPECT_EQ(line.calls(), (std::vector<std::string>{"start", "slot", "slot", "slot", "deliver"}));
    std::set<std::string> serials;
    for (const station::FinishedSlot& row : line.slots()) {
        EXPECT_TRUE(row.passed);
        EXPECT_EQ(row.profileName, "Demo");
        EXPECT_EQ(row.hubPort, s.context.slots[row.slot].hubPort);
        EXPECT_EQ(row.hubPath, s.context.slots[row.slot].hubPath);
        EXPECT_EQ(row.record[station::ResultField::kResult], "PASS");
        // The file row numbered the record before the line saw it.
        EXPECT_FALSE(row.record[station::ResultField::kNo].empty());
        EXPECT_NE(row.record[station::ResultField::kNo], "----");
        EXPECT_NE(row.finishedUtc.year, 0);
        serials.insert(row.record[station::ResultField::kSerialNumber]);
    }
    EXPECT_EQ(serials, (std::set<std::string>{"'0099'", "'0100'", "'0101'"}));
    EXPECT_FALSE(s.sink.contains("ALERT Results wait for the line database: server gone"));

    line.fail();
    ASSERT_TRUE(s.run(settings, qcBlock(station::kModeMp)));
    EXPECT_TRUE(s.sink.contains("ALERT Device01: result not kept for the line: disk full"));
    EXPECT_TRUE(s.sink.contains("ALERT Results wait for the line database: server gone"));
}

}  // namespace
}  // namespace qv::run
