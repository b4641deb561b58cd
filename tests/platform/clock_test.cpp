// SPDX-License-Identifier: Apache-2.0
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace qv::platform {

// Readable failure messages; internal linkage keeps it out of other tests.
static void PrintTo(const CalendarTime& t, std::ostream* os) {
    *os << t.year << "-" << t.month << "-" << t.day << " " << t.hour << ":" << t.minute << ":"
        << t.second << "." << t.millisecond;
}

namespace {

TEST(ManualClock, SleepAdvancesVirtualTimeAtOnce) {
    ManualClock clock({2026, 12, 18, 9, 30, 0, 0});
    EXPECT_EQ(clock.localTime(), (CalendarTime{2026, 12, 18, 9, 30, 0, 0}));
    const auto realStart = std::chrono::steady_clock::now();
    clock.sleepMs(42'000);
    clock.sleepMs(500);
    // The 42.5 s of sleep must pass virtually; 5 s of real time is a generous limit.
    EXPECT_LT(std::chrono::steady_clock::now() - realStart, std::chrono::seconds(5));
    EXPECT_EQ(clock.steadyMs(), 42'500u);
    // Ticks are nanoseconds: 42,500 ms times 1,000,000.
    EXPECT_EQ(clock.ticks(), 42'500'000'000u);
    EXPECT_EQ(clock.localTime(), (CalendarTime{2026, 12, 18, 9, 30, 42, 500}));
    EXPECT_EQ(clock.sleptMs(), 42'500u);
    EXPECT_EQ(clock.sleepCalls(), 2u);

    clock.advanceMs(1000);  // time passing is not a sleep
    EXPECT_EQ(clock.steadyMs(), 43'500u);
    EXPECT_EQ(clock.sleptMs(), 42'500u);
    EXPECT_EQ(clock.sleepCalls(), 2u);
}

TEST(ManualClock, CalendarRollsOverAndUtcFollowsOffset) {
    // The offset is in minutes, local minus UTC: 480 puts UTC eight hours back, at 15:59:59.999.
    ManualClock clock({2027, 12, 31, 23, 59, 59, 999}, 480);
    EXPECT_EQ(clock.utcTime(), (CalendarTime{2027, 12, 31, 15, 59, 59, 999}));
    // One millisecond carries through every field up to the year, while UTC is still in December.
    clock.advanceMs(1);
    EXPECT_EQ(clock.localTime(), (CalendarTime{2028, 1, 1, 0, 0, 0, 0}));
    EXPECT_EQ(clock.utcTime(), (CalendarTime{2027, 12, 31, 16, 0, 0, 0}));

    // 2028 is a leap year, so a day after 28 February is the 29th. With -60, UTC is an hour ahead.
    ManualClock leap({2028, 2, 28, 12, 0, 0, 0}, -60);
    leap.advanceMs(24ull * 3600 * 1000);
    EXPECT_EQ(leap.localTime(), (CalendarTime{2028, 2, 29, 12, 0, 0, 0}));
    EXPECT_EQ(leap.utcTime(), (CalendarTime{2028, 2, 29, 13, 0, 0, 0}));
}

TEST(ManualClock, SleepsFromManyThreadsAllCount) {
    ManualClock clock;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) {
                clock.sleepMs(2);
                (void)clock.localTime();
            }
        });
    }
    // The threads use the clock by reference, so they must end before the totals are read.
    for (auto& thread : threads) {
        thread.join();
    }
    // 8 threads with 1000 sleeps of 2 ms give 8000 calls and 16,000 ms; a lost update would lower
    // them.
    EXPECT_EQ(clock.sleepCalls(), 8000u);
    EXPECT_EQ(clock.sleptMs(), 16'000u);
    EXPECT_EQ(clock.steadyMs(), 16'000u);
}

TEST(ScaledClock, SleepsShortAndTimeRunsFast) {
    ScaledClock clock(1000.0);
    EXPECT_EQ(clock.factor(), 1000.0);
    const auto before = clock.steadyMs();
    const auto realStart = std::chrono::steady_clock::now();
    clock.sleepMs(2000);  // 2 ms of real time
    EXPECT_LT(std::chrono::steady_clock::now() - realStart, std::chrono::milliseconds(1000));
    // There is no upper bound, since each real millisecond of delay adds 1000 ms here.
    EXPECT_GE(clock.steadyMs() - before, 2000u);
}

TEST(ScaledClock, ExcusedTimeIsTheCallingThreadsAlone) {
    ScaledClock clock(1000.0);
    // A hundred seconds here are a tenth of a real second: far more than a
    // busy machine can take between two lines of this test.
    const std::uint64_t excuse = 100'000'000'000ull;
    const std::uint64_t before = clock.ticks();
    clock.excuseNs(excuse);
    // This thread's steady time went back; another thread's, and the
    // calendar, did not.
    EXPECT_LT(clock.ticks() + excuse / 2, before + excuse);
    EXPECT_LT(clock.ticks(), before);
    std::uint64_t other = 0;
    std::thread([&] { other = clock.ticks(); }).join();
    EXPECT_GE(other, before);
    // A second clock on this thread is not touched by the first's excuse.
    ScaledClock second(1000.0);
    EXPECT_GE(second.ticks() + 1'000'000'000, before);
}

TEST(ScaledClock, TheSimulationsOwnStepsDoNotCount) {
    ScaledClock clock(1000.0);
    const auto spin = [] {  // 2 ms of real work: 2 s on this clock
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2);
        while (std::chrono::steady_clock::now() < until) {
        }
    };
    const std::uint64_t second = 1'000'000'000;
    std::uint64_t before = clock.ticks();
    spin();
    clock.excuseSinceLastReading(second);
    EXPECT_LT(clock.ticks() - before, second / 2);
    before = clock.ticks();
    clock.excuseUntilNextReading(second);
    spin();
    EXPECT_LT(clock.ticks() - before, second / 2);
    // Only up to the next reading, never past a sleep, and not when the
    // work took longer than asked.
    before = clock.ticks();
    spin();
    EXPECT_GE(clock.ticks() - before, second);
    before = clock.ticks();
    clock.sleepMs(1);
    spin();
    clock.excuseSinceLastReading(second);
    EXPECT_GE(clock.ticks() - before, second);
    before = clock.ticks();
    spin();
    clock.excuseSinceLastReading(1'000'000);  // 1 ms real: less than the work
    EXPECT_GE(clock.ticks() - before, second);
}

TEST(ScaledClock, WorldTimeIsNotScaled) {
    ScaledClock clock(1000.0);
    clock.sleepMs(60'000);  // a modeled minute, 60 ms real
    SystemClock world;
    const std::int64_t gap =
        epochMsFromCalendar(clock.worldLocalTime()) - epochMsFromCalendar(world.localTime());
    EXPECT_LT(std::abs(gap), 5'000);
    EXPECT_GT(epochMsFromCalendar(clock.localTime()) - epochMsFromCalendar(world.localTime()),
              50'000);
}

TEST(SystemClock, TicksAreSteadyAndCalendarIsSane) {
    SystemClock clock;
    const auto a = clock.ticks();
    clock.sleepMs(1);
    // 1 ms of sleep is at least 1,000,000 ns.
    EXPECT_GE(clock.ticks() - a, 1'000'000u);
    for (const CalendarTime t : {clock.localTime(), clock.utcTime()}) {
        EXPECT_GE(t.year, 2024);
        EXPECT_TRUE(t.month >= 1 && t.month <= 12);
        EXPECT_TRUE(t.day >= 1 && t.day <= 31);
        EXPECT_TRUE(t.hour >= 0 && t.hour <= 23);
        EXPECT_TRUE(t.millisecond >= 0 && t.millisecond <= 999);
    }
}

}  // namespace
}  // namespace qv::platform
