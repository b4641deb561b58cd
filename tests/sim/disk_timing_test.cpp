// The disks keep their modeled speeds on the real clock at any time scale:
// measured the way the QC test measures them, under a scaled clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "disk/speed_measurement.h"
#include "sim/sim_fixture.h"

namespace qv::platform::sim {
namespace {

using testing::oneHub;
using testing::setupFromText;

// Median of three, so that one measurement hit by a busy machine does not
// decide; the tolerance is on the speed, never on wall time.
float median3(std::vector<float> speeds) {
    std::sort(speeds.begin(), speeds.end());
    return speeds[1];
}

TEST(SimDiskTiming, MeasuredSpeedsMatchTheModelAtEveryTimeScale) {
    const StationDescription setup = setupFromText(
        oneHub("[Bridge1]\nHub=1\nPort=1\nDisk1ReadMBps=300\nDisk1WriteMBps=200\n"
               "[Bridge2]\nHub=1\nPort=2\nDisk1ReadMBps=450.5\nDisk1WriteMBps=120.25\n"));
    struct Disk {
        int bridge;
        double readMBps;
        double writeMBps;
    };
    for (const double scale : {1.0, 5.0, 20.0}) {
        ScaledClock clock(scale);
        SimStation station(clock, setup);
        CapturingTraceSink trace;
        IniStore ini;
        const Services services{station, clock, trace, ini};
        for (const Disk disk : {Disk{1, 300.0, 200.0}, Disk{2, 450.5, 120.25}}) {
            SCOPED_TRACE("scale " + std::to_string(scale) + ", bridge " +
                         std::to_string(disk.bridge));
            const std::string path = station.diskPaths(disk.bridge)[0];
            std::vector<float> reads;
            std::vector<float> writes;
            for (int round = 0; round < 3; ++round) {
                float read = 0.0f;
                float write = 0.0f;
                PlatformError error = kSuccess;
                ASSERT_EQ(disk::measureRead(services, path, 16, 16, read, error),
                          disk::kReadMeasured);
                ASSERT_EQ(disk::measureWrite(services, path, 16, write, error),
                          disk::kWriteMeasured);
                reads.push_back(read);
                writes.push_back(write);
            }
            EXPECT_NEAR(median3(reads), disk.readMBps, disk.readMBps * 0.03);
            EXPECT_NEAR(median3(writes), disk.writeMBps, disk.writeMBps * 0.03);
        }
    }
}

}  // namespace
}  // namespace qv::platform::sim
