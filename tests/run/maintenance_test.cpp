// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "run/maintenance.h"
#include "support/run_station.h"

namespace qv::run {
namespace {

using namespace std::chrono_literals;
using platform::sim::BridgeDescription;
using platform::sim::StationDescription;
using platform::sim::VendorKind;
using qv::testing::mpSettings;
using qv::testing::qcBlock;
using qv::testing::Station;

// The callback changes the first bridge only, so any others stay healthy and serve as a
// comparison. It is tested before use because calling an empty std::function throws.
StationDescription bridges(int n, const std::function<void(BridgeDescription&)>& first = {}) {
    StationDescription setup = platform::sim::defaultStationDescription();
    setup.bridges.resize(n);
    if (first) {
        first(setup.bridges[0]);
    }
    return setup;
}

// The sim bridge (1-based) behind a slot.
int bridgeOfSlot(Station& s, int slot) {
    // Slot order is not taken to follow bridge order, so the match goes through the device path:
    // the bridge that lists the slot's first path among its disks is the one behind it. Bridges
    // count from 1, which leaves 0 free to mean that none matched.
    const std::string path = station::firstDevicePath(s.context.slots[slot]);
    for (int b = 1; b <= s.sim.bridgeCount(); ++b) {
        const std::vector<std::string> paths = s.sim.diskPaths(b);
        if (std::find(paths.begin(), paths.end(), path) != paths.end()) {
            return b;
        }
    }
    return 0;
}

TEST(EraseAll, ErasesEveryReadySlotAndReportsEach) {
    Station s(bridges(3));
    s.scan();
    s.select(2);
    // Erased flash reads 0xFF, so starting from 0x00 makes an erase visible. The third bridge is
    // programmed as well but not selected, and must keep its 0x00.
    const std::vector<std::uint8_t> programmed(16, 0x00);
    for (int b = 1; b <= 3; ++b) {
        s.sim.setFlash(b, 0, programmed);
    }
    ASSERT_TRUE(s.engine->eraseAll());
    s.engine->waitForErase();
    for (int slot = 0; slot < 2; ++slot) {
        EXPECT_EQ(s.sink.linesOfSlot(slot),
                  (std::vector<std::string>{"STATUS Now Erasing", "STATUS Erase Done"}));
        EXPECT_EQ(s.sim.flash(bridgeOfSlot(s, slot))[0], 0xFF);
    }
    EXPECT_TRUE(s.sink.linesOfSlot(2).empty());
    EXPECT_EQ(s.sim.flash(bridgeOfSlot(s, 2))[0], 0x00);
    EXPECT_FALSE(s.engine->eraseInProgress());
}

TEST(EraseAll, NoReadySlotStartsNothing) {
    Station s(bridges(2));
    s.scan();
    s.select(0);
    // Having nothing to erase is not a refusal: the call returns true, no erase is started, and
    // waitForErase must return all the same.
    ASSERT_TRUE(s.engine->eraseAll());
    EXPECT_FALSE(s.engine->eraseInProgress());
    s.engine->waitForErase();
    EXPECT_TRUE(s.sink.lines().empty());
    EXPECT_EQ(s.sim.requestCount(1, VendorKind::kEraseFlash), 0u);
}

TEST(EraseAll, StatusOutcomes) {
    struct Case {
        const char* name;
        std::function<void(BridgeDescription&)> fault;
        std::vector<std::string> statuses;
        std::uint64_t minMs;
        std::uint64_t maxMs;
        bool failed;
    };
    // The time limits are in milliseconds of the manual clock. 21 status reads 2 s apart make
    // 42000 ms, with up to a second allowed on top; the idle case needs a single pause of 2 s, and
    // the two cases that fail before the status reads hardly wait at all.
    const Case cases[] = {
        {"busy forever: 21 status reads about 2 s apart",
         [](BridgeDescription& b) { b.faults.busyForever = true; },
         {"STATUS Now Erasing", "STATUS Erase Time Out"},
         42000,
         43000,
         true},
        {"failing status read counts as idle",
         [](BridgeDescription& b) { b.faults.statusFail = true; },
         {"STATUS Now Erasing", "STATUS Erase Done"},
         2000,
         2500,
         false},
        {"erase request not delivered",
         [](BridgeDescription& b) {
             b.faults.fails.push_back(
                 {VendorKind::kEraseFlash, 1, 100, platform::kErrorGenFailure});
         },
         {"STATUS Erase Fail"},
         0,
         500,
         true},
        {"failed preparation ends silently, but counts as failed",
         [](BridgeDescription& b) {
             b.faults.fails.push_back(
                 {VendorKind::kPrepareFlash, 1, 100, platform::kErrorGenFailure});
         },
         {},
         0,
         500,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Station s(bridges(1, c.fault));
        s.scan();
        s.select(1);
        // Read after the scan, so that any time slept there does not count towards the erase.
        const std::uint64_t before = s.clock.manual().sleptMs();
        s.engine->eraseAll();
        s.engine->waitForErase();
        const std::uint64_t slept = s.clock.manual().sleptMs() - before;
        EXPECT_EQ(s.sink.linesOfSlot(0), c.statuses);
        EXPECT_GE(slept, c.minMs);
        EXPECT_LE(slept, c.maxMs);
        // The result has one bit per slot, so a failure of slot 0 reads as 1.
        EXPECT_EQ(s.engine->maintenanceFailures(), c.failed ? 1u : 0u);
    }
}

TEST(EraseAll, StartIsRefusedWhileErasing) {
    Station s(bridges(1));
    s.scan();
    s.select(1);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // The callback stops the erase at its first status line until the promise is kept. That makes
    // sure the erase is still going on when the start is tried, however the threads are scheduled.
    s.sink.setOnPost([released](const std::string& line) {
        if (line == "STATUS 0 Now Erasing") {
            released.wait();
        }
    });
    ASSERT_TRUE(s.engine->eraseAll());
    ASSERT_TRUE(s.sink.waitFor("STATUS 0 Now Erasing", 10s));
    EXPECT_TRUE(s.engine->eraseInProgress());
    s.engine->copyRunRequest(mpSettings(s.ini));
    s.engine->copyQcRequest(qcBlock(station::kModeMp));
    EXPECT_FALSE(s.engine->startRun());
    // This must come before waitForErase, which would otherwise wait for a worker that is itself
    // waiting for the release. The refused start still posts FINISHED but never gets as far as the
    // installation status.
    release.set_value();
    s.engine->waitForErase();
    EXPECT_TRUE(s.sink.contains("ALERT START refused: Erase All is in progress"));
    EXPECT_TRUE(s.sink.contains("FINISHED"));
    EXPECT_FALSE(s.sink.contains("STATUS 0 Wait Installation"));
}

TEST(Maintenance, RefusedWhileARunIsInProgress) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> entered;
    RunJobs jobs = stationJobs();
    const auto realUpdate = jobs.updateChip;
    jobs.updateChip = [&, released, realUpdate](station::StationContext& c, int slot,
                                                station::SetupType type) {
        entered.set_value();
        released.wait();
        return realUpdate(c, slot, type);
    };
    Station s(bridges(1), jobs);
    s.scan();
    s.select(1);
    s.engine->copyQcRequest(qcBlock(station::kModeMp));
    s.engine->copyRunRequest(mpSettings(s.ini));
    ASSERT_TRUE(s.engine->startRun());
    entered.get_future().wait();

    EXPECT_TRUE(s.engine->runInProgress());
    EXPECT_FALSE(s.engine->eraseAll());
    EXPECT_FALSE(s.engine->relinkAll());
    EXPECT_FALSE(s.engine->safeRemovalAll());
    EXPECT_FALSE(s.engine->cleanPort());
    EXPECT_FALSE(s.engine->copyRunRequest(station::RunRequest{}));
    EXPECT_FALSE(s.engine->copyQcRequest(station::QcRunBlock{}));
    EXPECT_FALSE(s.engine->requestScan(false));
    EXPECT_FALSE(s.engine->startRun());
    release.set_value();
    s.engine->waitForRun();

    for (const char* text :
         {kEraseRefusedText, kRelinkRefusedText, kSafeRemovalRefusedText, kCleanPortRefusedText}) {
        EXPECT_TRUE(s.sink.contains(std::string("ALERT ") + text)) << text;
    }
    EXPECT_EQ(s.sim.requestCount(1, VendorKind::kRelink), 0u);
    EXPECT_EQ(s.sim.ejectRequestCount(1), 0u);
    EXPECT_FALSE(s.context.slots[0].hubPath.empty());
    // The run was not disturbed and its settings stayed.
    EXPECT_TRUE(s.sink.contains("CAPTION 0 PASS"));
    EXPECT_EQ(s.context.run.operations,
              station::kOperationUpdateChip | station::kOperationVerifyChip);
    EXPECT_FALSE(s.engine->runInProgress());
    EXPECT_TRUE(s.engine->eraseAll());
}

TEST(Maintenance, RelinkAllRelinksReadySlotsAndResetsTheirBars) {
    Station s(bridges(3));
    s.scan();
    s.select(2);
    ASSERT_TRUE(s.engine->relinkAll());
    for (int slot = 0; slot < 2; ++slot) {
        EXPECT_EQ(s.sim.requestCount(bridgeOfSlot(s, slot), VendorKind::kRelink), 1u);
        EXPECT_TRUE(s.sink.contains("STATUS " + std::to_string(slot) + " Re-Link"));
        EXPECT_TRUE(s.sink.contains("PROGRESS " + std::to_string(slot) + " 0"));
    }
    EXPECT_EQ(s.sim.requestCount(bridgeOfSlot(s, 2), VendorKind::kRelink), 0u);
    EXPECT_EQ(s.engine->maintenanceFailures(), 0u);
}

TEST(Maintenance, FailedSlotsOfRelinkAndSafeRemovalAreReported) {
    Station s(bridges(2, [](BridgeDescription& b) {
        b.faults.fails.push_back({VendorKind::kRelink, 1, 100, platform::kErrorGenFailure});
        b.faults.ejectRefuse = 3;
    }));
    s.scan();
    s.select(2);
    const std::uint32_t faulty = 1u << (bridgeOfSlot(s, 0) == 1 ? 0 : 1);
    ASSERT_TRUE(s.engine->relinkAll());
    EXPECT_EQ(s.engine->maintenanceFailures(), faulty);
    // The slots are removed at once: the relinked bridge must be back first.
    s.clock.manual().advanceMs(60'000);
    ASSERT_TRUE(s.engine->safeRemovalAll());
    EXPECT_EQ(s.engine->maintenanceFailures(), faulty);
}

TEST(Maintenance, SafeRemove) {
    struct Case {
        const char* name;
        std::uint32_t refusals;
        int result;
        std::uint64_t ejectRequests;
        std::uint64_t sleptMs;
    };
    // Zero means ejected and 1 means given up after three tries. Each refusal is followed by a
    // pause of one second, the last one included, so two refusals cost 2000 ms and three cost 3000
    // ms.
    const Case cases[] = {
        {"ejected at once", 0, 0, 1, 0},
        {"ejected on the third try", 2, 0, 3, 2000},
        {"refused three times", 3, 1, 3, 3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Station s(bridges(1, [&](BridgeDescription& b) { b.faults.ejectRefuse = c.refusals; }));
        s.scan();
        const std::string path = s.sim.diskPaths(1)[0];
        const std::uint64_t before = s.clock.manual().sleptMs();
        EXPECT_EQ(safeRemove(s.services, path), c.result);
        EXPECT_EQ(s.sim.ejectRequestCount(1), c.ejectRequests);
        EXPECT_EQ(s.clock.manual().sleptMs() - before, c.sleptMs);
    }

    Station s(bridges(1));
    s.scan();
    // A path that belongs to no device fails without any eject request to the bridge that is
    // present.
    EXPECT_EQ(safeRemove(s.services, "sim://hub9/port9/disk0"), 1);
    EXPECT_EQ(s.sim.ejectRequestCount(1), 0u);
}

TEST(Maintenance, SafeRemovalAllEjectsReadySlotsOnly) {
    Station s(bridges(3));
    s.scan();
    s.select(2);
    ASSERT_TRUE(s.engine->safeRemovalAll());
    EXPECT_EQ(s.sim.ejectRequestCount(bridgeOfSlot(s, 0)), 1u);
    EXPECT_EQ(s.sim.ejectRequestCount(bridgeOfSlot(s, 1)), 1u);
    EXPECT_EQ(s.sim.ejectRequestCount(bridgeOfSlot(s, 2)), 0u);
}

TEST(Maintenance, DebugReadTakesTheLowestReadySlot) {
    Station s(bridges(3));
    s.scan();
    s.select(3);
    s.context.slots[0].selected.store(0);
    std::vector<std::uint8_t> pattern(4096);
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // Each 512-byte block gets its own value, 1 to 8, so a block that is missing, repeated or
        // out of place would show in the comparison.
        pattern[i] = static_cast<std::uint8_t>(i / 512 + 1);
    }
    s.sim.setFlash(bridgeOfSlot(s, 1), 0x2000, pattern);
    s.sim.setFlash(bridgeOfSlot(s, 2), 0x2000, std::vector<std::uint8_t>(4096, 0xEE));

    // Counted just before the read, because only requests caused by the debug read matter here.
    const std::uint64_t otherReads = s.sim.requestCount(bridgeOfSlot(s, 2), VendorKind::kReadFlash);
    std::array<std::uint8_t, 4096> buffer{};
    ASSERT_TRUE(s.engine->debugReadFlash(buffer, 0x2000));
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), pattern.begin()));
    EXPECT_EQ(s.sim.requestCount(bridgeOfSlot(s, 2), VendorKind::kReadFlash), otherReads);

    s.select(0);
    std::array<std::uint8_t, 4096> untouched{};
    // The fill value shows that a refused read leaves the caller's buffer as it was.
    untouched.fill(0x5A);
    EXPECT_FALSE(s.engine->debugReadFlash(untouched, 0));
    EXPECT_TRUE(std::all_of(untouched.begin(), untouched.end(), [](auto b) { return b == 0x5A; }));
}

TEST(Maintenance, CleanPortForgetsTheBindings) {
    Station s(bridges(2));
    s.scan();
    // Without a binding to begin with, the loop below would prove nothing.
    ASSERT_FALSE(s.context.slots[0].hubPath.empty());
    ASSERT_TRUE(s.engine->cleanPort());
    for (const station::DeviceSlot& slot : s.context.slots) {
        EXPECT_TRUE(slot.hubPath.empty());
        EXPECT_EQ(slot.hubPort, -1);
        EXPECT_EQ(station::firstDevicePath(slot), station::kNoDevice);
    }
}

}  // namespace
}  // namespace qv::run
