// SPDX-License-Identifier: Apache-2.0
#pragma once
// A simulated station under a manual clock, with Services for the vendor
// commands and helpers to build stations from text.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <utility>

#include "platform/clock.h"
#include "platform/ini_store.h"
#include "platform/sim/sim_station.h"
#include "platform/sim/station_file.h"
#include "platform/trace.h"

namespace qv::platform::sim::testing {

inline StationDescription setupFromText(const std::string& text) {
    StationDescription setup;
    std::string error;
    EXPECT_TRUE(parseStationText(text, "test.ini", setup, error)) << error;
    return setup;
}

// One hub of four ports and bridges written as "[Bridge<n>]" bodies.
inline std::string oneHub(const std::string& bridges) {
    return "[Station]\nHubs=1\nHub1Ports=4\n" + bridges;
}

// A clock that runs `hook` once, on the first sleep (the station is then in
// the middle of whatever it was doing).
class HookClock final : public Clock {
  public:
    explicit HookClock(ManualClock& inner) : inner_(inner) {}
    std::function<void()> hook;
    CalendarTime localTime() override { return inner_.localTime(); }
    CalendarTime utcTime() override { return inner_.utcTime(); }
    std::uint64_t ticks() override { return inner_.ticks(); }
    std::uint64_t tickFrequency() override { return inner_.tickFrequency(); }
    void sleepMs(std::uint32_t ms) override {
        inner_.sleepMs(ms);
        if (auto once = std::exchange(hook, nullptr)) {
            once();
        }
    }

  private:
    ManualClock& inner_;
};

// Page-aligned bytes for no-buffering transfers.
class AlignedBytes {
  public:
    explicit AlignedBytes(std::size_t size, std::uint8_t fill = 0)
        : data_(static_cast<std::uint8_t*>(::operator new (size, std::align_val_t{4096}))),
          size_(size) {
        std::fill(data_, data_ + size_, fill);
    }
    ~AlignedBytes() { ::operator delete (data_, std::align_val_t{4096}); }
    AlignedBytes(const AlignedBytes&) = delete;
    AlignedBytes& operator=(const AlignedBytes&) = delete;
    std::span<std::uint8_t> span() { return {data_, size_}; }

  private:
    std::uint8_t* data_;
    std::size_t size_;
};

inline constexpr OpenOptions kShared{kAccessRead | kAccessWrite, kShareRead | kShareWrite,
                                     kFlagNone, Disposition::kOpenExisting};
inline constexpr OpenOptions kExclusive{kAccessRead | kAccessWrite, kShareNone, kFlagNone,
                                        Disposition::kOpenExisting};
inline constexpr OpenOptions kQuery{kAccessNone, kShareNone, kFlagNone, Disposition::kOpenExisting};

struct SimRig {
    explicit SimRig(StationDescription setup) : station(clock, std::move(setup)) {}
    explicit SimRig(const std::string& text) : SimRig(setupFromText(text)) {}
    SimRig() : SimRig(defaultStationDescription()) {}

    ManualClock clock;
    CapturingTraceSink trace;
    IniStore ini;
    SimStation station;
    Services services{station, clock, trace, ini};

    std::string path(int bridge, int disk = 1) { return station.diskPaths(bridge)[disk - 1]; }
    // Collects every volume notice the station raises.
    std::vector<VolumeNotice>& recordNotices() {
        station.setVolumeNoticeHandler([this](const VolumeNotice& n) { notices.push_back(n); });
        return notices;
    }
    std::vector<VolumeNotice> notices;
};

}  // namespace qv::platform::sim::testing
