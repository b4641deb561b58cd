// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "station/exit_codes.h"
#include "support/run_station.h"

namespace qv::run {
namespace {

using namespace std::chrono_literals;
using qv::testing::mpSettings;
using qv::testing::qcBlock;
using qv::testing::Station;

// Presses STOP at chosen moments of a run and checks that the slots it cuts short end as "User
// Stop" with error code 3, not as some other failure. The moment is fixed by a status line: most
// tests hook the posted lines and request the stop when an exact text appears, while the first
// replaces the disk test job and waits for the lines itself. Once the run has returned, the tests
// read the posted lines, the slot's result in the context and, in some, the log.
TEST(RunStop, WorkersWaitingForTheirTurnEndWithUserStop) {
    // The jobs must exist before the station that takes them, so the job reaches the station
    // through this pointer, which is set before the run starts.
    Station* station = nullptr;
    std::uint64_t stopAtMs = 0;
    std::uint64_t endedAtMs = 0;
    RunJobs jobs = stationJobs();
    // The first worker's disk phase holds until the other two wait for their
    // turn, presses STOP, and goes on only once both have ended.
    jobs.runQcTest = [&](station::StationContext&, int slot) -> std::int32_t {
        if (slot != 0) {
            return 0;
        }
        // The time limit turns a status that never comes into a failed check instead of a test
        // that hangs.
        EXPECT_TRUE(station->sink.waitFor("STATUS 1 Waiting", 10s));
        EXPECT_TRUE(station->sink.waitFor("STATUS 2 Waiting", 10s));
        // Read before the stop is requested, so the measured span covers the whole reaction.
        stopAtMs = station->clock.steadyMs();
        station->engine->requestStop();
        EXPECT_TRUE(station->sink.waitFor("STATUS 1 User Stop", 10s));
        EXPECT_TRUE(station->sink.waitFor("STATUS 2 User Stop", 10s));
        endedAtMs = station->clock.steadyMs();
        return 0;
    };
    platform::sim::StationDescription setup = platform::sim::defaultStationDescription();
    setup.bridges.resize(3);
    Station s(setup, jobs);
    station = &s;
    s.scan();
    s.select(3);
    ASSERT_TRUE(s.run(station::RunRequest{}, qcBlock(station::kModeSata)));

    // One turn poll each at most (the worker in its disk phase sleeps not).
    EXPECT_LE(endedAtMs - stopAtMs, 2 * 1000u);
    // The first slot was already in its disk phase, and its job returns 0 after the stop, so it
    // still passes.
    EXPECT_TRUE(s.sink.contains("CAPTION 0 PASS"));
    EXPECT_TRUE(s.sink.contains("STATUS 0 Disk Done"));
    for (int slot = 1; slot < 3; ++slot) {
        SCOPED_TRACE(slot);
        const std::vector<std::string> lines = s.sink.linesOfSlot(slot);
        EXPECT_EQ(lines.back(), "CAPTION FAIL");
        // The two waiting slots must end without starting any work on their device.
        EXPECT_FALSE(s.sink.contains("STATUS " + std::to_string(slot) + " Check Device"));
        // Code and reason are the row's too, for a slot that never began.
        EXPECT_EQ(s.context.errorCode[slot], 3);
        EXPECT_EQ(s.context.slotResult[slot][station::ResultField::kReason], "User Stop");
    }
    // One alert for each of the two slots that were waiting.
    EXPECT_EQ(s.sink.count("ALERT User Stop (3)"), 2u);
    EXPECT_EQ(s.context.runFailCount, 2);
    // One pass and two fails, the same in the totals and for the run, as this is the station's
    // first run.
    EXPECT_EQ(s.sink.lines().back(), "COUNTERS 1 2 1 2");
}

TEST(RunStop, StopDuringTheFirmwareWriteTurnsTheUpdateIntoUserStop) {
    platform::sim::StationDescription setup = platform::sim::defaultStationDescription();
    setup.bridges.resize(1);
    Station s(setup);
    s.scan();
    s.select(1);
    s.sink.setOnPost([&](const std::string& line) {
        // The stop comes while the write is under way, so the chip job has begun but its verify
        // step has not.
        if (line == "STATUS 0 Write FW Data") {
            s.engine->requestStop();
        }
    });
    ASSERT_TRUE(
        s.run(mpSettings(s.ini, {.logFormat = 1}), qcBlock(station::kModeMp | station::kModeSata)));
    EXPECT_TRUE(s.sink.contains("STATUS 0 User Stop"));
    EXPECT_TRUE(s.sink.contains("STATUS 0 Update Setting"));  // the attempt finished
    // A stop noted during the write must keep the slot from going on to verify.
    EXPECT_FALSE(s.sink.contains("STATUS 0 Verify Chip"));
    EXPECT_EQ(s.context.slotResult[0][station::ResultField::kReason], "User Stop");
    EXPECT_EQ(s.context.errorCode[0], 3);
    const std::string log = s.logFile(s.today());
    // The stopped slot still gets its log entry, under its serial and marked as a fail.
    EXPECT_EQ(log.rfind("S/N:0099\r\nRESULT:Fail\r\n", 0), 0u);
    EXPECT_NE(log.find("Reason : User Stop\r\n"), std::string::npos);
    EXPECT_NE(log.find("Error Code : 3\r\n"), std::string::npos);
}

TEST(RunStop, ADiskTestCutShortIsUserStopNotAFailedQcTest) {
    platform::sim::StationDescription setup = platform::sim::defaultStationDescription();
    setup.bridges.resize(1);
    Station s(setup);
    s.scan();
    s.select(1);
    s.sink.setOnPost([&](const std::string& line) {
        // Requests the stop once the disk test has announced itself, so the test is cut short and
        // not skipped.
        if (line == "STATUS 0 Test QCSATA") {
            s.engine->requestStop();
        }
    });
    ASSERT_TRUE(
        s.run(mpSettings(s.ini, {.logFormat = 1}), qcBlock(station::kModeMp | station::kModeSata)));
    EXPECT_TRUE(s.sink.contains("STATUS 0 User Stop"));
    // An interrupted test must not be reported as a bad disk; the stop takes precedence over the
    // test's own result.
    EXPECT_FALSE(s.sink.contains("STATUS 0 Fail: QC Test"));
    EXPECT_TRUE(s.sink.contains("ALERT User Stop (3)"));
    EXPECT_EQ(s.context.errorCode[0], 3);
    EXPECT_EQ(s.context.slotResult[0][station::ResultField::kReason], "User Stop");
    EXPECT_NE(s.logFile(s.today()).find("Error Code : 3\r\n"), std::string::npos);
}

TEST(RunStop, StopDuringALongLabelSearchIsUserStop) {
    platform::sim::StationDescription setup = platform::sim::defaultStationDescription();
    setup.bridges.resize(1);
    Station s(setup);
    // A long wait keeps the label search going, so that it cannot run out by itself before the
    // stop takes effect.
    s.context.qcWaitTime = 600;
    s.scan();
    s.select(1);
    std::uint64_t stopAtNs = 0;
    std::uint64_t endedAtNs = 0;
    s.sink.setOnPost([&](const std::string& line) {
        if (line == "STATUS 0 Test NOSUCH") {
            stopAtNs = s.clock.ticks();
            s.engine->requestStop();
        } else if (line == "STATUS 0 User Stop") {
            endedAtNs = s.clock.ticks();
        }
    });
    station::QcRunBlock qc = qcBlock(station::kModeSata);
    // Asks for a label that the search is not meant to find, which keeps it looking until the
    // stop.
    qc.settings[0].label = "NOSUCH";
    ASSERT_TRUE(s.run(station::RunRequest{}, qc));
    // Stays 0 if the slot never reports the stop. The unsigned subtraction below would then wrap
    // round to a meaningless number, so the test ends here.
    ASSERT_NE(endedAtNs, 0u);
    // The search has to notice the stop in less than one second, far sooner than its own wait
    // would end.
    EXPECT_LT(endedAtNs - stopAtNs, 1'000'000'000u);
    // Giving up on the search would post this text, so its absence shows that the stop ended the
    // search.
    for (const std::string& line : s.sink.lines()) {
        EXPECT_EQ(line.find("Found no matching disk"), std::string::npos) << line;
    }
    EXPECT_EQ(s.context.errorCode[0], 3);
    EXPECT_EQ(s.context.slotResult[0][station::ResultField::kReason], "User Stop");
}

TEST(RunStop, StopBeforeTheDiskPhaseAfterChipJobs) {
    platform::sim::StationDescription setup = platform::sim::defaultStationDescription();
    setup.bridges.resize(1);
    Station s(setup);
    s.scan();
    s.select(1);
    s.sink.setOnPost([&](const std::string& line) {
        // Chip work is complete at this line and the disk phase has not begun, so the stop falls
        // in the gap between them.
        if (line == "STATUS 0 Verify Chip PASS") {
            s.engine->requestStop();
        }
    });
    ASSERT_TRUE(s.run(mpSettings(s.ini), qcBlock(station::kModeMp | station::kModeSata)));
    EXPECT_TRUE(s.sink.contains("STATUS 0 Check Device"));
    EXPECT_TRUE(s.sink.contains("STATUS 0 User Stop"));
    // This caption would show that the disk phase had been entered in spite of the stop.
    EXPECT_FALSE(s.sink.contains("CAPTION 0 DISK"));
}

}  // namespace
}  // namespace qv::run
