// SPDX-License-Identifier: Apache-2.0
#include "platform/clock.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <thread>

#include "platform/fine_sleep.h"

namespace qv::platform {
namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

std::int64_t steadyNowNs() {
    return duration_cast<nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::int64_t wallNowNs() {
    return duration_cast<nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

CalendarTime calendarFromWallNs(std::int64_t wallNs, bool local) {
    std::int64_t ms = wallNs / 1'000'000;
    // Division cuts towards zero, so a negative time with a remainder needs one more step down.
    // For -1 ns, ms goes from 0 to -1, and the same correction below gives second -1 with 999 ms.
    if (wallNs < 0 && wallNs % 1'000'000 != 0) {
        --ms;
    }
    std::int64_t secs = ms / 1000;
    int millis = static_cast<int>(ms % 1000);
    if (millis < 0) {
        millis += 1000;
        --secs;
    }
    const time_t t = static_cast<time_t>(secs);
    struct tm fields {};
    if (local) {
        // The _r forms write into the caller's struct, so threads reading the time at once do not
        // share a result buffer.
        localtime_r(&t, &fields);
    } else {
        gmtime_r(&t, &fields);
    }
    CalendarTime c;
    c.year = fields.tm_year + 1900;
    c.month = fields.tm_mon + 1;
    c.day = fields.tm_mday;
    c.hour = fields.tm_hour;
    c.minute = fields.tm_min;
    c.second = fields.tm_sec;
    c.millisecond = millis;
    return c;
}

// Sleeps to within a few microseconds: a plain sleep overshoots (timer
// slack, timer ticks), which a fine sleep on a scaled clock would multiply.
// The last stretch is spun (a yield on a busy machine can give the
// processor away for milliseconds).
void sleepPreciselyNs(std::int64_t nanoseconds) {
    constexpr std::int64_t kSpinStretchNs = 50'000;
    prepareFineSleep();
    const std::int64_t deadline = steadyNowNs() + nanoseconds;
    if (nanoseconds > kSpinStretchNs) {
        std::this_thread::sleep_for(std::chrono::nanoseconds(nanoseconds - kSpinStretchNs));
    }
    while (steadyNowNs() < deadline) {
    }
}

}  // namespace

// Calendar fields of a count of milliseconds since 1970 read as a plain
// (zone-free) calendar; pure arithmetic, so no time-zone state is touched.
CalendarTime calendarFromEpochMs(std::int64_t epochMs) {
    using namespace std::chrono;
    const sys_time<milliseconds> t{milliseconds{epochMs}};
    // Rounding down instead of towards zero keeps the time of day from going negative before 1970:
    // -1 ms becomes 23:59:59.999 on 31 December 1969.
    const auto day = floor<days>(t);
    const year_month_day ymd{day};
    const hh_mm_ss<milliseconds> hms{t - day};
    CalendarTime c;
    c.year = static_cast<int>(ymd.year());
    c.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    c.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    c.hour = static_cast<int>(hms.hours().count());
    c.minute = static_cast<int>(hms.minutes().count());
    c.second = static_cast<int>(hms.seconds().count());
    c.millisecond = static_cast<int>(hms.subseconds().count());
    return c;
}

std::int64_t epochMsFromCalendar(const CalendarTime& c) {
    using namespace std::chrono;
    // The month must be 1 to 12. A day past the end of its month runs on into the next one.
    const sys_days day{year{c.year} / month{static_cast<unsigned>(c.month)} /
                       std::chrono::day{static_cast<unsigned>(c.day)}};
    // For 2 January 1970, 00:00:01.005, this adds 86,400,000 for the day, 1,000 for the second and
    // 5, giving 86,401,005.
    return duration_cast<milliseconds>(day.time_since_epoch()).count() +
           ((static_cast<std::int64_t>(c.hour) * 60 + c.minute) * 60 + c.second) * 1000 +
           c.millisecond;
}

void Clock::sleepNs(std::uint64_t nanoseconds) {
    // Rounding up keeps a short sleep from becoming none: 1 ns gives 1 ms, and 2,000,000 ns gives
    // exactly 2. The cap in the next line stops a large count from losing its upper bits.
    const std::uint64_t ms = (nanoseconds + 999'999) / 1'000'000;
    sleepMs(static_cast<std::uint32_t>(std::min<std::uint64_t>(ms, UINT32_MAX)));
}

std::uint64_t Clock::steadyNs() {
    const std::uint64_t frequency = tickFrequency();
    if (frequency == 1'000'000'000) {
        return ticks();
    }
    const std::uint64_t t = ticks();
    // Whole seconds and the remainder are converted apart, because t times 1,000,000,000 would
    // soon overflow 64 bits. With a frequency of 10,000,000 and t of 25,000,000, this is
    // 2,000,000,000 plus 500,000,000.
    return t / frequency * 1'000'000'000 + t % frequency * 1'000'000'000 / frequency;
}

// --- SystemClock -------------------------------------------------------------

CalendarTime SystemClock::localTime() {
    return calendarFromWallNs(wallNowNs(), true);
}

CalendarTime SystemClock::utcTime() {
    return calendarFromWallNs(wallNowNs(), false);
}

std::uint64_t SystemClock::ticks() {
    return static_cast<std::uint64_t>(steadyNowNs());
}

void SystemClock::sleepMs(std::uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void SystemClock::sleepNs(std::uint64_t nanoseconds) {
    sleepPreciselyNs(static_cast<std::int64_t>(std::min<std::uint64_t>(nanoseconds, INT64_MAX)));
}

// --- ScaledClock -------------------------------------------------------------

ScaledClock::ScaledClock(double factor)
    : factor_(factor > 0 && std::isfinite(factor) ? factor : 1.0),
      startSteadyNs_(steadyNowNs()),
      startWallNs_(wallNowNs()) {}

CalendarTime ScaledClock::localTime() {
    // At factor 10, two real seconds after the start move the wall time on by twenty.
    const auto elapsed = static_cast<double>(steadyNowNs() - startSteadyNs_) * factor_;
    return calendarFromWallNs(startWallNs_ + static_cast<std::int64_t>(elapsed), true);
}

CalendarTime ScaledClock::worldLocalTime() {
    return calendarFromWallNs(wallNowNs(), true);
}

CalendarTime ScaledClock::utcTime() {
    const auto elapsed = static_cast<double>(steadyNowNs() - startSteadyNs_) * factor_;
    return calendarFromWallNs(startWallNs_ + static_cast<std::int64_t>(elapsed), false);
}

namespace {
// One thread's view of a scaled clock: what it was excused, its last
// reading (real time 0: none since it last slept), and a mark from which
// time stands still until the next reading (real time 0: none).
struct ThreadTime {
    const ScaledClock* clock = nullptr;
    std::uint64_t excusedNs = 0;
    std::uint64_t lastTicks = 0;
    std::int64_t lastRealNs = 0;
    std::uint64_t markTicks = 0;
    std::int64_t markRealNs = 0;
    std::int64_t markWithinNs = 0;
};
thread_local ThreadTime tThreadTime;

ThreadTime& threadTimeOf(const ScaledClock* clock) {
    if (tThreadTime.clock != clock) {
        tThreadTime = ThreadTime{};
        tThreadTime.clock = clock;
    }
    return tThreadTime;
}

// Sets the thread's time back to `fromTicks`, a value it has read.
void excuseSince(ThreadTime& t, std::uint64_t now, std::uint64_t fromTicks) {
    if (now > fromTicks) {
        t.excusedNs += now - fromTicks;
    }
}
}  // namespace

std::uint64_t ScaledClock::ticksAt(std::int64_t realNs) const {
    const auto elapsed = static_cast<double>(realNs - startSteadyNs_) * factor_;
    return static_cast<std::uint64_t>(startSteadyNs_) + static_cast<std::uint64_t>(elapsed);
}

std::uint64_t ScaledClock::ticks() {
    const std::int64_t real = steadyNowNs();
    ThreadTime& t = threadTimeOf(this);
    if (t.markRealNs != 0) {
        if (real - t.markRealNs < t.markWithinNs) {
            excuseSince(t, ticksAt(real) - t.excusedNs, t.markTicks);
        }
        t.markRealNs = 0;
    }
    t.lastTicks = ticksAt(real) - t.excusedNs;
    t.lastRealNs = real;
    return t.lastTicks;
}

bool ScaledClock::excuseNs(std::uint64_t nanoseconds) {
    ThreadTime& t = threadTimeOf(this);
    t.excusedNs += nanoseconds;
    t.lastTicks -= std::min(t.lastTicks, nanoseconds);
    return true;
}

std::uint64_t ScaledClock::excuseSinceLastReading(std::uint64_t withinRealNs) {
    ThreadTime& t = threadTimeOf(this);
    const std::int64_t real = steadyNowNs();
    if (t.lastRealNs == 0 || real - t.lastRealNs >= static_cast<std::int64_t>(withinRealNs)) {
        return ticks();
    }
    // Back to the last reading, which is this reading too: not even the
    // nanoseconds of this call count.
    excuseSince(t, ticksAt(real) - t.excusedNs, t.lastTicks);
    t.lastRealNs = real;
    return t.lastTicks;
}

void ScaledClock::excuseUntilNextReading(std::uint64_t withinRealNs) {
    // From the thread's last reading on, so that not even this call's own
    // nanoseconds are scaled.
    ThreadTime& t = threadTimeOf(this);
    if (t.lastRealNs == 0) {
        return;
    }
    t.markTicks = t.lastTicks;
    t.markRealNs = t.lastRealNs;
    t.markWithinNs = static_cast<std::int64_t>(withinRealNs);
}

void ScaledClock::sleepMs(std::uint32_t milliseconds) {
    // A pause of the thread's own always counts at the clock's speed.
    threadTimeOf(this).lastRealNs = 0;
    threadTimeOf(this).markRealNs = 0;
    const double ns = static_cast<double>(milliseconds) * 1e6 / factor_;
    std::this_thread::sleep_for(std::chrono::nanoseconds(static_cast<std::int64_t>(ns)));
}

void ScaledClock::sleepNs(std::uint64_t nanoseconds) {
    threadTimeOf(this).lastRealNs = 0;
    threadTimeOf(this).markRealNs = 0;
    const double ns = std::min(static_cast<double>(nanoseconds) / factor_, 9e18);
    sleepPreciselyNs(static_cast<std::int64_t>(ns));
}

// --- ManualClock -------------------------------------------------------------

ManualClock::ManualClock(CalendarTime start, int utcOffsetMinutes)
    : startEpochMs_(epochMsFromCalendar(start)), utcOffsetMinutes_(utcOffsetMinutes) {}

CalendarTime ManualClock::localTime() {
    std::lock_guard lock(mutex_);
    return calendarFromEpochMs(startEpochMs_ + static_cast<std::int64_t>(elapsedNs_ / 1'000'000));
}

CalendarTime ManualClock::utcTime() {
    std::lock_guard lock(mutex_);
    // With an offset of 120 minutes, 09:30 local time gives 07:30 UTC.
    return calendarFromEpochMs(startEpochMs_ + static_cast<std::int64_t>(elapsedNs_ / 1'000'000) -
                               static_cast<std::int64_t>(utcOffsetMinutes_) * 60'000);
}

std::uint64_t ManualClock::ticks() {
    std::lock_guard lock(mutex_);
    return elapsedNs_;
}

void ManualClock::sleepMs(std::uint32_t milliseconds) {
    std::lock_guard lock(mutex_);
    elapsedNs_ += static_cast<std::uint64_t>(milliseconds) * 1'000'000;
    sleptNs_ += static_cast<std::uint64_t>(milliseconds) * 1'000'000;
    ++sleepCalls_;
}

void ManualClock::sleepNs(std::uint64_t nanoseconds) {
    std::lock_guard lock(mutex_);
    elapsedNs_ += nanoseconds;
    sleptNs_ += nanoseconds;
    ++sleepCalls_;
}

void ManualClock::advanceMs(std::uint64_t milliseconds) {
    std::lock_guard lock(mutex_);
    // Moves the time without touching sleptNs_ or sleepCalls_, so those two count only real calls
    // of the sleep functions.
    elapsedNs_ += milliseconds * 1'000'000;
}

std::uint64_t ManualClock::sleptMs() const {
    std::lock_guard lock(mutex_);
    // Dividing only the total keeps the fractions: two sleeps of 600,000 ns give 1 ms, not 0.
    return sleptNs_ / 1'000'000;
}

std::uint64_t ManualClock::sleepCalls() const {
    std::lock_guard lock(mutex_);
    return sleepCalls_;
}

}  // namespace qv::platform
