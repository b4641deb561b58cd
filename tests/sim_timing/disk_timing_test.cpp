// SPDX-License-Identifier: Apache-2.0
// The disks keep their modeled speeds on the real clock at any time scale:
// measured the way the QC test measures them, under a scaled clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <latch>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "sim/sim_fixture.h"
#include "volume/speed_measurement.h"

namespace qv::platform::sim {
namespace {

using testing::oneHub;
using testing::setupFromText;

// The best of five, as the QC test keeps the best of its write passes: a
// busy machine can only slow a measurement down (the station never gives
// back more than a quarter of one transfer, under 2 % of 16 blocks), so one
// undisturbed round shows the model. The tolerance is on the speed, never
// on wall time.
float best(const std::vector<float>& speeds) {
    return *std::max_element(speeds.begin(), speeds.end());
}

TEST(SimDiskTiming, MeasuredSpeedsMatchTheModelAtEveryTimeScale) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer makes copying 1 MiB slower than its modeled time";
#endif
    const StationDescription setup = setupFromText(
        oneHub("[Bridge1]\nHub=1\nPort=1\nDisk1ReadMBps=300\nDisk1WriteMBps=200\n"
               "[Bridge2]\nHub=1\nPort=2\nDisk1ReadMBps=450.5\nDisk1WriteMBps=120.25\n"));
    struct Case {
        double scale;
        int bridge;
        double readMBps;
        double writeMBps;
    };
    const Case cases[] = {
        {1.0, 1, 300.0, 200.0},
        {5.0, 1, 300.0, 200.0},
        {20.0, 1, 300.0, 200.0},
        {10.0, 2, 450.5, 120.25},
        {20.0, 2, 450.5, 120.25},
        // Where a real microsecond of copying is a modeled millisecond.
        {100.0, 1, 300.0, 200.0},
        {1000.0, 1, 300.0, 200.0},
        {1000.0, 2, 450.5, 120.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("scale " + std::to_string(c.scale) + ", bridge " + std::to_string(c.bridge));
        ScaledClock clock(c.scale);
        SimStation station(clock, setup);
        CapturingTraceSink trace;
        IniStore ini;
        const Services services{station, clock, trace, ini};
        const std::string path = station.diskPaths(c.bridge)[0];
        std::vector<float> reads;
        std::vector<float> writes;
        for (int round = 0; round < 5; ++round) {
            float read = 0.0f;
            float write = 0.0f;
            PlatformError error = kSuccess;
            ASSERT_EQ(volume::measureRead(services, path, 16, 16, read, error),
                      volume::kReadMeasured);
            ASSERT_EQ(volume::measureWrite(services, path, 16, write, error),
                      volume::kWriteMeasured);
            reads.push_back(read);
            writes.push_back(write);
        }
        EXPECT_NEAR(best(reads), c.readMBps, c.readMBps * 0.03);
        EXPECT_NEAR(best(writes), c.writeMBps, c.writeMBps * 0.03);
    }
}

// Two 300 MB/s disks read at once: behind one hub whose link carries 400 MB/s
// they share it (about 200 MB/s each), behind two hubs each keeps its own.
TEST(SimDiskTiming, DisksBehindOneHubShareItsUpstreamLink) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer makes copying 1 MiB slower than its modeled time";
#elif defined(__SANITIZE_ADDRESS__)
    // Measured: under AddressSanitizer the second reader starts so late after
    // the first that no round of twelve shows the two overlapping.
    GTEST_SKIP() << "AddressSanitizer starts the two readers too far apart";
#endif
    const std::string disks = "Disk1ReadMBps=300\nDisk1WriteMBps=200\n";
    const StationDescription sharing =
        setupFromText("[Station]\nHubs=1\nHub1UpstreamMBps=400\n[Bridge1]\nHub=1\nPort=1\n" +
                      disks + "[Bridge2]\nHub=1\nPort=2\n" + disks);
    const StationDescription apart = setupFromText(
        "[Station]\nHubs=2\nHub1UpstreamMBps=400\nHub2UpstreamMBps=400\n[Bridge1]\nHub=1\n"
        "Port=1\n" +
        disks + "[Bridge2]\nHub=2\nPort=1\n" + disks);
    // A busy machine can only start the two readers apart, so that they
    // overlap less and each measures more (or slow one down): one
    // undisturbed round shows the model, so rounds go on (up to twelve)
    // until one does. Sharing shows in the faster reader, the lack of it in
    // the slower one.
    for (const auto& [name, setup, expected, sharingLink] :
         {std::tuple{"one hub", sharing, 200.0, true},
          std::tuple{"two hubs", apart, 300.0, false}}) {
        SCOPED_TRACE(name);
        ScaledClock clock(2.0);
        SimStation station(clock, setup);
        CapturingTraceSink trace;
        IniStore ini;
        const Services services{station, clock, trace, ini};
        double shown = 0.0;
        for (int round = 0; round < 12 && std::abs(shown - expected) > expected * 0.08; ++round) {
            std::vector<float> speeds(2, 0.0f);
            std::latch together(2);
            std::vector<std::thread> readers;
            for (int b = 0; b < 2; ++b) {
                readers.emplace_back([&, b] {
                    PlatformError error = kSuccess;
                    together.arrive_and_wait();
                    (void)volume::measureRead(services, station.diskPaths(b + 1)[0], 96, 0,
                                              speeds[static_cast<std::size_t>(b)], error);
                });
            }
            for (std::thread& reader : readers) {
                reader.join();
            }
            const auto [slower, faster] = std::minmax(speeds[0], speeds[1]);
            const double seen = sharingLink ? faster : slower;
            // Of the rounds so far, the one closest to the model.
            if (round == 0 || std::abs(seen - expected) < std::abs(shown - expected)) {
                shown = seen;
            }
        }
        EXPECT_NEAR(shown, expected, expected * 0.08);
    }
    // Alone behind its hub a disk measures its own speed.
    ScaledClock clock(2.0);
    SimStation station(clock, sharing);
    CapturingTraceSink trace;
    IniStore ini;
    const Services services{station, clock, trace, ini};
    std::vector<float> alone;
    for (int round = 0; round < 5; ++round) {
        float speed = 0.0f;
        PlatformError error = kSuccess;
        ASSERT_EQ(volume::measureRead(services, station.diskPaths(1)[0], 32, 0, speed, error),
                  volume::kReadMeasured);
        alone.push_back(speed);
    }
    EXPECT_NEAR(best(alone), 300.0, 9.0);
}

}  // namespace
}  // namespace qv::platform::sim
