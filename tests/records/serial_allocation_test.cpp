// SPDX-License-Identifier: Apache-2.0
// The allocator's order at START over a scripted line and counter file:
// reserve, take in another program's advance, check the Range, store, and
// give the line's serials back when the store fails.
#include "records/serial_allocation.h"

#include <gtest/gtest.h>

#include <vector>

#include "records/serial_number.h"
#include "support/run_station.h"

namespace qv::records {
namespace {

class ScriptedLine final : public station::LineLink {
  public:
    station::ReservationStatus status = station::ReservationStatus::kReserved;
    station::SerialReservation answer{"0500", 50, 17};
    int asked = 0;
    std::vector<std::int64_t> returned;

    station::ReservationStatus reserveSerials(const station::SerialReservationRequest&,
                                              station::SerialReservation& reservation,
                                              std::string& failure) override {
        ++asked;
        reservation = answer;
        failure = "server gone";
        return status;
    }
    bool returnSerials(const station::SerialReservation& reservation, std::string&) override {
        returned.push_back(reservation.id);
        return true;
    }
    void runStarted() override {}
    std::string lineRowOf(const station::FinishedSlot&) override { return {}; }
    bool keepLineRow(const std::string&, std::string&) override { return true; }
    bool deliver(std::string&) override { return true; }
};

class ScriptedFile final : public SerialCounterFile {
  public:
    std::optional<SerialCounter> othersAdvance;
    int storeError = 0;
    std::vector<SerialCounter> stored;
    std::vector<SerialCounter> kept;

    bool takeOthersAdvance(SerialCounter& counter) override {
        if (!othersAdvance) {
            return false;
        }
        counter = *othersAdvance;
        return true;
    }
    int store(const SerialCounter& counter) override {
        stored.push_back(counter);
        return storeError;
    }
    void keepLineCounter(const SerialCounter& counter) override { kept.push_back(counter); }
};

constexpr std::int32_t kDecimal = static_cast<std::int32_t>(SerialType::kIncreaseDecimal);
const SerialClaim kClaim{"Line", kDecimal, true, 3};

struct Allocation {
    testing::RecordingSink sink;
    ScriptedLine line;
    ScriptedFile file;
    SerialAllocator serials{sink};
    SerialCounter counter{"0099", 10};

    int commit(const SerialClaim& claim = kClaim) {
        serials.arm(true);
        return serials.commit(claim, counter, file);
    }
};

TEST(SerialAllocation, TheFileAloneMovesOnPastTheRunOnceArmed) {
    Allocation a;
    ASSERT_EQ(a.commit(), 0);
    EXPECT_EQ(a.counter.next, "0102");
    EXPECT_EQ(a.counter.range, 7);
    ASSERT_EQ(a.file.stored.size(), 1u);
    EXPECT_FALSE(a.serials.runSerialStart());
    // Disarmed by the commit: a second one hands out nothing.
    EXPECT_EQ(a.serials.commit(kClaim, a.counter, a.file), 0);
    EXPECT_EQ(a.file.stored.size(), 1u);
    EXPECT_EQ(a.counter.next, "0102");
}

TEST(SerialAllocation, AnotherProgramsAdvanceMovesTheRunStartOrRefusesIt) {
    Allocation a;
    a.file.othersAdvance = SerialCounter{"0120", 5};
    ASSERT_EQ(a.commit(), 0);
    EXPECT_EQ(a.serials.runSerialStart(), "0120");
    EXPECT_EQ(a.counter.next, "0123");
    EXPECT_EQ(a.counter.range, 2);

    Allocation short_;
    short_.file.othersAdvance = SerialCounter{"0120", 2};
    EXPECT_EQ(short_.commit(), ERANGE);
    EXPECT_TRUE(short_.file.stored.empty());
    EXPECT_FALSE(short_.serials.runSerialStart());
    EXPECT_EQ(short_.sink.lines().back(), std::string("ALERT ") + kNoSerialRangeText);
}

TEST(SerialAllocation, TheLineCountsAndGetsItsSerialsBackWhenTheStoreFails) {
    Allocation a;
    a.serials.setLineLink(&a.line);
    a.file.storeError = EACCES;
    EXPECT_EQ(a.commit(), EACCES);
    EXPECT_EQ(a.line.asked, 1);
    EXPECT_EQ(a.line.returned, std::vector<std::int64_t>{17});
    EXPECT_FALSE(a.serials.runSerialStart());
    EXPECT_EQ(a.counter.next, "0500");  // where the line stood
    EXPECT_EQ(a.sink.lines().back(), std::string("ALERT ") + kSerialsNotSavedText);

    a.file.storeError = 0;
    ASSERT_EQ(a.commit(), 0);
    EXPECT_EQ(a.serials.runSerialStart(), "0500");
    EXPECT_EQ(a.counter.next, "0503");
    EXPECT_EQ(a.line.returned.size(), 1u);

    // Too few on the line: the file keeps where the line stands.
    a.line.status = station::ReservationStatus::kRangeExhausted;
    a.line.answer = {"0900", 1, 18};
    EXPECT_EQ(a.commit(), ERANGE);
    ASSERT_EQ(a.file.kept.size(), 1u);
    EXPECT_EQ(a.file.kept[0].next, "0900");
    // An unreachable line refuses the run; a claim without Update Chip
    // leaves the line alone.
    a.line.status = station::ReservationStatus::kUnavailable;
    EXPECT_EQ(a.commit(), ENOLINK);
    const int asked = a.line.asked;
    EXPECT_EQ(a.commit({"Line", kDecimal, false, 3}), 0);
    EXPECT_EQ(a.line.asked, asked);
}

}  // namespace
}  // namespace qv::records
