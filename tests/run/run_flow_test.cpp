// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <string>
#include <vector>

#include "run/run_orchestration.h"
#include "station/exit_codes.h"
#include "support/run_station.h"
#include "support/text_count.h"

namespace qv::run {
namespace {

using qv::testing::countOf;
using qv::testing::MpRun;
using qv::testing::mpSettings;
using qv::testing::qcBlock;
using qv::testing::Station;

// One kind of run that should pass. The name becomes part of the test name, so keep it to letters
// and digits; finalText is the status expected of a slot just before its PASS caption.
struct HealthyCase {
    const char* name;
    bool update;
    bool verify;
    std::uint32_t modeBits;
    const char* finalText;
};

class HealthyRunTest : public ::testing::TestWithParam<std::tuple<HealthyCase, int>> {};

TEST_P(HealthyRunTest, EverySlotPassesAndIsLogged) {
    const auto [c, slots] = GetParam();
    Station station;
    station.scan();
    station.select(slots);

    if (!c.update && c.verify) {
        // Verify-only needs programmed chips: program them in a first run.
        ASSERT_TRUE(
            station.run(mpSettings(station.ini, {.verify = false}), qcBlock(station::kModeMp)));
        station.sink.clear();
    }
    const station::RunRequest settings =
        (c.update || c.verify) ? mpSettings(station.ini, {.update = c.update, .verify = c.verify})
                               : station::RunRequest{};
    ASSERT_TRUE(station.run(settings, qcBlock(c.modeBits)));

    for (int s = 0; s < slots; ++s) {
        SCOPED_TRACE("slot " + std::to_string(s));
        const std::vector<std::string> lines = station.sink.linesOfSlot(s);
        ASSERT_GE(lines.size(), 4u);
        EXPECT_EQ(lines[0], "CAPTION Quorvane");
        EXPECT_EQ(lines[1], "STATUS Wait Installation");
        EXPECT_EQ(lines[2], "STATUS ");
        EXPECT_EQ(lines[lines.size() - 2], std::string("STATUS ") + c.finalText);
        EXPECT_EQ(lines.back(), "CAPTION PASS");
        EXPECT_EQ(station.context.errorCode[s], 0);
    }
    for (int s = slots; s < station::kSlotCount; ++s) {
        EXPECT_TRUE(station.sink.linesOfSlot(s).empty()) << "slot " << s;
    }
    EXPECT_EQ(station.context.runPassCount, slots);
    EXPECT_EQ(station.context.runFailCount, 0);
    EXPECT_EQ(station.context.activity.now(), station::Activity{});
    EXPECT_EQ(station.context.finishedCount.load(), 0);

    // The run ends with one UM_RUN_FINISHED, then the counters.
    const std::vector<std::string> all = station.sink.lines();
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all[all.size() - 2], "FINISHED");
    EXPECT_EQ(station.sink.count("FINISHED"), 1u);
    const int before = (!c.update && c.verify) ? slots : 0;
    EXPECT_EQ(all.back(), platform::formatText("COUNTERS %d 0 %d 0", before + slots, slots));

    const std::string log = station.logFile(station.today());
    EXPECT_EQ(countOf(log, "Log File : " + station.today() + "\r\n"), slots + before);
    EXPECT_EQ(countOf(log, "Error Code : 0\r\nSysyem Error Code : 0\r\n"), slots + before);
    if (c.modeBits & station::kModeSata) {
        EXPECT_EQ(countOf(log, "************ QC Disk Performance Test ************\r\n"), slots);
    }
}

// The disk test comes last, so a case with kModeSata ends in "Disk Done" and one without it in
// "Chip Done".
const HealthyCase kHealthy[] = {
    {"MP", true, true, station::kModeMp, "Chip Done"},
    {"VerifyOnly", false, true, station::kModeMp, "Chip Done"},
    {"QcOnly", false, false, station::kModeSata, "Disk Done"},
    {"MpAndQc", true, true, station::kModeMp | station::kModeSata, "Disk Done"},
};

INSTANTIATE_TEST_SUITE_P(Runs, HealthyRunTest,
                         ::testing::Combine(::testing::ValuesIn(kHealthy),
                                            ::testing::Values(1, 3, 8)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::to_string(std::get<1>(info.param)) + "slots";
                         });

TEST(RunStart, HeaderLinesNameTheItems) {
    Station station;
    station.scan();
    station.select(1);
    station::RunRequest settings = mpSettings(station.ini);
    settings.settingImage[0xB1] |= 0x10;
    ASSERT_TRUE(station.run(settings, qcBlock(station::kModeMp | station::kModeSata)));
    const std::vector<std::string> all = station.sink.lines();
    ASSERT_GE(all.size(), 5u);
    EXPECT_EQ(all[0], "LINE -------- 2024/01/31 01:00:00 --------");
    EXPECT_EQ(all[1], "LINE Item : Virtual ODD.");
    EXPECT_EQ(all[2], "LINE Item : Chip Verify.");
    EXPECT_EQ(all[3], "LINE Item : Update Setting, Firmware");
    EXPECT_EQ(all[4], "LINE Item : QC Test");

    station.sink.clear();
    ASSERT_TRUE(station.run(mpSettings(station.ini, {.verify = false, .setupType = 0}),
                            qcBlock(station::kModeMp)));
    const std::vector<std::string> second = station.sink.lines();
    ASSERT_GE(second.size(), 2u);
    EXPECT_EQ(second[1], "LINE Item : Update Setting");
    EXPECT_EQ(second[2].rfind("LINE ", 0), std::string::npos);
}

TEST(RunStart, NothingToDoIsRefused) {
    Station station;
    station.scan();
    station.select(8);
    EXPECT_FALSE(station.run(station::RunRequest{}, station::QcRunBlock{}));
    EXPECT_EQ(station.sink.lines(),
              (std::vector<std::string>{"ALERT Fail to read data. No item executed!", "FINISHED"}));
    EXPECT_FALSE(station.engine->runInProgress());
}

TEST(RunStart, NoSlotTakingPartStillEndsWithCounters) {
    Station station;
    station.scan();
    station.select(0);
    ASSERT_TRUE(station.run(mpSettings(station.ini), qcBlock(station::kModeMp)));
    const std::vector<std::string> all = station.sink.lines();
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all[all.size() - 2], "FINISHED");
    EXPECT_EQ(all.back(), "COUNTERS 0 0 0 0");
}

TEST(RunStart, UnboundSlotNeverTakesPart) {
    Station station;
    station.scan();
    station.select(2);
    // Must follow scan(), which fills the paths. Slot 1 stays selected but has no hub path, so one
    // pass is expected instead of two.
    station.context.slots[1].hubPath.clear();
    ASSERT_TRUE(station.run(mpSettings(station.ini), qcBlock(station::kModeMp)));
    EXPECT_TRUE(station.sink.contains("CAPTION 0 PASS"));
    EXPECT_TRUE(station.sink.linesOfSlot(1).empty());
    EXPECT_EQ(station.context.runPassCount, 1);
}

TEST(RunStart, SerialsOfTakingPartSlotsInSlotOrder) {
    Station station;
    station.scan();
    station.select(3);
    ASSERT_TRUE(station.run(mpSettings(station.ini), qcBlock(station::kModeMp)));
    EXPECT_EQ(station.context.slotSerial[0], "0099");
    EXPECT_EQ(station.context.slotSerial[1], "0100");
    EXPECT_EQ(station.context.slotSerial[2], "0101");
}

TEST(RunStart, TheChipValuesAreReadAgainAfterAPass) {
    Station station;
    station.scan();
    station.select(2);
    const std::string scanned = station.context.chipInfo.serialNumber;
    ASSERT_TRUE(station.run(mpSettings(station.ini), qcBlock(station::kModeMp)));
    // The scan saw a blank chip; the table now shows the first passed one.
    EXPECT_NE(station.context.chipInfo.serialNumber, scanned);
    EXPECT_EQ(station.context.chipInfo.serialNumber, "0099");
}

TEST(RunStart, ChipOnlyWorkersNeverWaitForATurn) {
    Station station;
    station.scan();
    station.select(3);
    ASSERT_TRUE(station.run(mpSettings(station.ini), qcBlock(station::kModeMp)));
    for (int s = 0; s < 3; ++s) {
        // Turns belong to the disk phase, and this run does not ask for one, so no worker should
        // report Waiting.
        EXPECT_FALSE(station.sink.contains("STATUS " + std::to_string(s) + " Waiting"));
        EXPECT_TRUE(station.sink.contains("STATUS " + std::to_string(s) + " Chip Done"));
    }
}

TEST(RunStart, WaitsForPendingInstallationIn500msSteps) {
    platform::sim::StationDescription setup = platform::sim::defaultStationDescription();
    setup.installMs = 1800;
    setup.bridges.resize(1);
    Station station(setup);
    station.sim.unplug(1);
    station.sim.plug(1);  // installation pending for 1.8 s from here
    station.scan();
    station.select(1);
    // Read after the scan so that only sleep during the run counts. In 500 ms steps, 1.8 s is
    // passed at the fourth sleep, 2000 ms in; the bound of 1500 ms still holds if one step's worth
    // of time went by earlier.
    const std::uint64_t before = station.clock.manual().sleptMs();
    ASSERT_TRUE(station.run(mpSettings(station.ini, {.update = false, .verify = false}),
                            qcBlock(station::kModeSata)));
    EXPECT_TRUE(station.sink.contains("CAPTION 0 PASS"));
    EXPECT_GE(station.clock.manual().sleptMs() - before, 1500u);
}

TEST(RunStart, StartRightAfterTheRunFinishedIsTaken) {
    Station s;
    s.scan();
    s.select(1);
    // Both requests go to the engine before startRun(). The engine is driven by hand because the
    // test has to act at FINISHED, when the first run may still have its counters to post.
    s.engine->copyQcRequest(qcBlock(station::kModeMp));
    s.engine->copyRunRequest(mpSettings(s.ini));
    ASSERT_TRUE(s.engine->startRun());
    ASSERT_TRUE(s.sink.waitFor("FINISHED", std::chrono::seconds(30)));
    // As the window would on UM_RUN_FINISHED, without waiting for anything.
    EXPECT_TRUE(s.engine->copyQcRequest(qcBlock(station::kModeMp)));
    EXPECT_TRUE(s.engine->copyRunRequest(mpSettings(s.ini)));
    EXPECT_TRUE(s.engine->startRun());
    s.engine->waitForRun();
    EXPECT_EQ(s.engine->runsStarted(), 2u);
    EXPECT_EQ(s.sink.count("FINISHED"), 2u);
    // Two runs of one slot: 2 passes in total, 1 in the last run.
    EXPECT_EQ(s.sink.lines().back(), "COUNTERS 2 0 1 0");
}

TEST(RequestScan, ScanRightAfterTheRunFinishedIsTaken) {
    Station s;
    s.scan();
    s.select(1);
    // The run thread is held at its UM_RUN_FINISHED, before its counters.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    s.sink.setOnPost([released](const std::string& line) {
        if (line == "FINISHED") {
            released.wait();
        }
    });
    s.engine->copyQcRequest(qcBlock(station::kModeMp));
    s.engine->copyRunRequest(mpSettings(s.ini));
    ASSERT_TRUE(s.engine->startRun());
    // Kept in a flag instead of an ASSERT, so that release.set_value() and waitForRun() are
    // reached whatever the wait gave.
    const bool finished = s.sink.waitFor("FINISHED", std::chrono::seconds(30));
    EXPECT_TRUE(finished);
    if (finished) {
        EXPECT_TRUE(s.engine->requestScan(false));
        s.engine->waitForScan();
        // A scan of an idle station: the slots are reported, not kept for a run.
        const std::vector<std::string> lines = s.sink.lines();
        // Searching from FINISHED onwards accepts only a MASK line posted after it; without
        // FINISHED the range is empty and the check fails.
        EXPECT_TRUE(
            std::any_of(std::find(lines.begin(), lines.end(), "FINISHED"), lines.end(),
                        [](const std::string& line) { return line.rfind("MASK ", 0) == 0; }));
    }
    release.set_value();
    s.engine->waitForRun();
}

TEST(RequestScan, OneScanAtATimeAndRefusedRequestsAreDropped) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> scans{0};
    RunJobs jobs = stationJobs();
    // Copied before the member is replaced, because the wrapper still calls it to fill the slots.
    // The wrapper holds each scan until release is set, which keeps the first one in progress
    // while the second is requested.
    const auto realScan = jobs.scanDevices;
    jobs.scanDevices = [&, released, realScan](station::StationContext& context) {
        ++scans;
        released.wait();
        realScan(context);
    };
    Station s(platform::sim::defaultStationDescription(), jobs);
    ASSERT_TRUE(s.engine->requestScan(true));
    EXPECT_TRUE(s.engine->scanInProgress());
    EXPECT_EQ(s.context.scanFromTimer.load(), 1);
    EXPECT_FALSE(s.engine->requestScan(false));  // dropped, not queued
    release.set_value();
    s.engine->waitForScan();
    EXPECT_FALSE(s.engine->scanInProgress());
    EXPECT_EQ(scans.load(), 1);

    // The promise is already set, so this scan passes the wait at once. A count of 2, not 3, shows
    // that the refused request was not run later.
    ASSERT_TRUE(s.engine->requestScan(false));
    s.engine->waitForScan();
    EXPECT_EQ(s.context.scanFromTimer.load(), 0);
    EXPECT_EQ(scans.load(), 2);
    EXPECT_NE(station::firstDevicePath(s.context.slots[7]), station::kNoDevice);
}

}  // namespace
}  // namespace qv::run
