// SPDX-License-Identifier: Apache-2.0
#pragma once
// Every pause and every timing in the station goes through a Clock, so tests
// run a 42-second erase time-out in milliseconds and the simulated station can
// run N times faster.
#include <cstdint>
#include <memory>
#include <mutex>

namespace qv::platform {

struct CalendarTime {
    int year = 0;
    int month = 0;  // 1..12
    int day = 0;    // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    friend bool operator==(const CalendarTime&, const CalendarTime&) = default;
};

class Clock {
  public:
    virtual ~Clock() = default;
    // The calendar time now, local and UTC, for log names, result rows and
    // serial dates; a scaled clock runs them faster with the rest.
    virtual CalendarTime localTime() = 0;
    virtual CalendarTime utcTime() = 0;
    // Local time of the world outside: what a scaled clock does not speed
    // up (names that must not repeat from one process to the next).
    virtual CalendarTime worldLocalTime() { return localTime(); }
    // Steady counter and its frequency (ticks per second), as a
    // high-resolution performance counter.
    virtual std::uint64_t ticks() = 0;
    virtual std::uint64_t tickFrequency() = 0;
    virtual void sleepMs(std::uint32_t milliseconds) = 0;
    // A finer sleep, for modeled device time. Clocks that have none sleep
    // the nanoseconds rounded up to whole milliseconds.
    virtual void sleepNs(std::uint64_t nanoseconds);
    // Sets the calling thread's steady time back by `nanoseconds`: time the
    // simulated station spent on its own work that its model says did not
    // pass. Only a scaled clock honours it (each real microsecond of work is
    // many modeled ones there); the others ignore it.
    // True when the clock did.
    virtual bool excuseNs(std::uint64_t nanoseconds) {
        (void)nanoseconds;
        return false;
    }
    // The simulation's own steps around a transfer (the caller's call and
    // return, the checks) take real microseconds that a fast clock would
    // turn into modeled milliseconds; these make them not count on the
    // calling thread. excuseSinceLastReading: the time since the thread
    // last read the clock, when that is less than `withinRealNs` of real
    // time ago and it has not slept since. excuseUntilNextReading: the time
    // from the thread's last reading to its next, when that comes within
    // `withinRealNs`. Only a scaled clock honours them.
    // Returns the thread's steady nanoseconds afterwards (a reading).
    virtual std::uint64_t excuseSinceLastReading(std::uint64_t withinRealNs) {
        (void)withinRealNs;
        return steadyNs();
    }
    virtual void excuseUntilNextReading(std::uint64_t withinRealNs) { (void)withinRealNs; }
    // Steady milliseconds, derived from ticks().
    std::uint64_t steadyMs() { return ticks() * 1000 / tickFrequency(); }
    // Steady nanoseconds, derived from ticks().
    std::uint64_t steadyNs();
};

// Milliseconds since 1970 of a calendar time read as a zone-free calendar,
// and back.
std::int64_t epochMsFromCalendar(const CalendarTime& time);
CalendarTime calendarFromEpochMs(std::int64_t epochMs);

// Real time.
class SystemClock final : public Clock {
  public:
    CalendarTime localTime() override;
    CalendarTime utcTime() override;
    std::uint64_t ticks() override;
    std::uint64_t tickFrequency() override { return 1'000'000'000; }
    void sleepMs(std::uint32_t milliseconds) override;
    void sleepNs(std::uint64_t nanoseconds) override;
};

// Real time running `factor` times faster: sleeps are shortened and the
// steady counter and wall time advance `factor` times as fast from the moment
// the clock was made. factor must be > 0.
class ScaledClock final : public Clock {
  public:
    explicit ScaledClock(double factor);
    CalendarTime localTime() override;
    CalendarTime utcTime() override;
    CalendarTime worldLocalTime() override;
    std::uint64_t ticks() override;
    std::uint64_t tickFrequency() override { return 1'000'000'000; }
    void sleepMs(std::uint32_t milliseconds) override;
    void sleepNs(std::uint64_t nanoseconds) override;
    // Both per thread. A thread's time never goes back past a value it has
    // read, as long as excuseNs() is only asked for time past the caller's
    // last reading.
    bool excuseNs(std::uint64_t nanoseconds) override;
    std::uint64_t excuseSinceLastReading(std::uint64_t withinRealNs) override;
    void excuseUntilNextReading(std::uint64_t withinRealNs) override;
    double factor() const { return factor_; }

  private:
    // The unexcused steady time at a real steady time.
    std::uint64_t ticksAt(std::int64_t realNs) const;

    double factor_;
    std::int64_t startSteadyNs_;
    std::int64_t startWallNs_;
};

// Virtual time for tests: sleepMs advances the time at once and returns, so a
// 21-second poll costs nothing. Thread-safe; time only moves forward.
class ManualClock final : public Clock {
  public:
    // Starts at the given local calendar time; UTC is local - utcOffsetMinutes.
    explicit ManualClock(CalendarTime start = {2026, 12, 18, 9, 30, 0, 0},
                         int utcOffsetMinutes = 0);
    CalendarTime localTime() override;
    CalendarTime utcTime() override;
    std::uint64_t ticks() override;
    std::uint64_t tickFrequency() override { return 1'000'000'000; }
    void sleepMs(std::uint32_t milliseconds) override;
    void sleepNs(std::uint64_t nanoseconds) override;
    void advanceMs(std::uint64_t milliseconds);
    // Total milliseconds slept through sleepMs and sleepNs (all threads
    // together; nanoseconds summed first).
    std::uint64_t sleptMs() const;
    std::uint64_t sleepCalls() const;

  private:
    mutable std::mutex mutex_;
    std::int64_t startEpochMs_;  // local time of the start, as ms since 1970
    int utcOffsetMinutes_;
    std::uint64_t elapsedNs_ = 0;
    std::uint64_t sleptNs_ = 0;
    std::uint64_t sleepCalls_ = 0;
};

}  // namespace qv::platform
