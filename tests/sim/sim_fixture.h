#pragma once
// A simulated station under a manual clock, with Services for the vendor
// commands and helpers to build stations from text.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/ini_store.h"
#include "platform/sim/sim_station.h"
#include "platform/sim/station_file.h"
#include "platform/trace.h"

namespace qv::platform::sim::testing {

inline StationSpec specFromText(const std::string& text) {
    StationSpec spec;
    std::string error;
    EXPECT_TRUE(parseStationText(text, "test.ini", spec, error)) << error;
    return spec;
}

// One hub of four ports and bridges written as "[Bridge<n>]" bodies.
inline std::string oneHub(const std::string& bridges) {
    return "[Station]\nHubs=1\nHub1Ports=4\n" + bridges;
}

struct SimRig {
    explicit SimRig(StationSpec spec) : station(clock, std::move(spec)) {}
    explicit SimRig(const std::string& text) : SimRig(specFromText(text)) {}
    SimRig() : SimRig(defaultStationSpec()) {}

    ManualClock clock;
    CapturingTraceSink trace;
    IniStore ini;
    SimStation station;
    Services services{station, clock, trace, ini};

    std::string path(int bridge, int disk = 1) { return station.diskPaths(bridge)[disk - 1]; }
};

}  // namespace qv::platform::sim::testing
