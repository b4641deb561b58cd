// SPDX-License-Identifier: Apache-2.0
// The simulated station file on any text: a refused file names the file and
// leaves the description as it was; an accepted one describes a station the
// documented limits allow, and parsing it again gives the same station.
#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <utility>

#include "fuzz_check.h"
#include "platform/sim/station_file.h"

namespace {

using qv::platform::sim::StationDescription;

// Meant for accepted stations only. The hub list is checked first because each bridge's port limit
// is looked up in it.
void checkWithinLimits(const StationDescription& station) {
    FUZZ_CHECK(!station.hubPorts.empty() && station.hubPorts.size() <= 32);
    for (int ports : station.hubPorts) {
        FUZZ_CHECK(ports >= 1 && ports <= 127);
    }
    FUZZ_CHECK(station.bridges.size() <= 256);
    std::set<std::pair<int, int>> used;
    for (const auto& bridge : station.bridges) {
        FUZZ_CHECK(bridge.hub >= 1 && bridge.hub <= static_cast<int>(station.hubPorts.size()));
        // Hubs and ports count from 1 but hubPorts is indexed from 0. With hubPorts {4, 7}, a
        // bridge on hub 2 may sit on ports 1 to 7.
        FUZZ_CHECK(bridge.port >= 1 &&
                   bridge.port <= station.hubPorts[static_cast<std::size_t>(bridge.hub - 1)]);
        // The insert reports false for a pair already present, so two bridges on the same hub and
        // port fail here.
        FUZZ_CHECK(used.insert({bridge.hub, bridge.port}).second);
        FUZZ_CHECK(bridge.flashKiB >= 4 && bridge.flashKiB <= 65536 && bridge.flashKiB % 4 == 0);
        FUZZ_CHECK(bridge.flashImage.size() <= std::size_t{bridge.flashKiB} * 1024);
        FUZZ_CHECK(!bridge.disks.empty() && bridge.disks.size() <= 4);
        for (const auto& disk : bridge.disks) {
            // Written as two comparisons that must hold, so a NaN speed fails as well.
            FUZZ_CHECK(disk.readMBps >= 0.001 && disk.readMBps <= 100000.0);
            FUZZ_CHECK(disk.writeMBps >= 0.001 && disk.writeMBps <= 100000.0);
        }
        if (bridge.faults.corruptFirst) {
            FUZZ_CHECK(*bridge.faults.corruptFirst <= bridge.faults.corruptLast);
        }
        for (const auto& rule : bridge.faults.fails) {
            FUZZ_CHECK(rule.first >= 1 && rule.first <= rule.last);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // The marked installMs lets the refusal check notice a parser that resets the description
    // before it fails, not only one that leaves it half filled.
    StationDescription sentinel;
    sentinel.installMs = 12345;
    StationDescription station = sentinel;
    std::string error;
    const bool ok =
        qv::platform::sim::parseStationText(text, "/nonexistent/fuzz.ini", station, error);
    if (!ok) {
        // Searching backwards from position 0 can match only there, which makes this a starts-with
        // test.
        FUZZ_CHECK(error.rfind("/nonexistent/fuzz.ini:", 0) == 0);
        FUZZ_CHECK(station == sentinel);
        return 0;
    }
    checkWithinLimits(station);
    // This parse starts from a default description instead of the sentinel, so equality also shows
    // that nothing of the caller's earlier content, such as installMs 12345, leaks into the
    // result.
    StationDescription again;
    std::string againError;
    FUZZ_CHECK(
        qv::platform::sim::parseStationText(text, "/nonexistent/fuzz.ini", again, againError));
    FUZZ_CHECK(again == station);
    return 0;
}
