// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <algorithm>

#include <functional>
#include <string>
#include <vector>

#include "station/exit_codes.h"
#include "support/run_station.h"

namespace qv::run {
namespace {

using platform::sim::BridgeDescription;
using platform::sim::StationDescription;
using platform::sim::VendorKind;
using qv::testing::MpRun;
using qv::testing::mpSettings;
using qv::testing::qcBlock;
using qv::testing::Station;

// Vendor requests bridge 1 answers during the first scan of a one-bridge
// station.
std::uint64_t scanRequests() {
    // The station has no fault, so the count shows what a normal scan costs. The case that unplugs
    // during the update adds to it.
    StationDescription setup = platform::sim::defaultStationDescription();
    setup.bridges.resize(1);
    Station station(setup);
    station.scan();
    return station.sim.requestCount(1);
}

struct FaultCase {
    const char* name;
    std::function<void(BridgeDescription&)> fault;
    // May be left empty. It runs after the slots are selected, so it can change the station or
    // even do a whole run of its own first.
    std::function<void(Station&)> afterScan;
    MpRun mp;
    // When false, the run gets default settings and only the jobs chosen by modeBits are left to
    // fail.
    bool chipJobs;
    std::uint32_t modeBits;
    const char* finalText;  // the worker's exit text
    std::int32_t errorCode;
    std::int32_t systemErrorCode;
    const char* reason;  // result record Reason ("----" when the update did not run)
    std::vector<std::string> logParts;
    std::vector<std::string> lines;  // notifications expected besides the slot's
};

class RunFaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(RunFaultTest, SlotFailsWithItsCodeReasonAndLog) {
    const FaultCase& c = GetParam();
    StationDescription setup = platform::sim::defaultStationDescription();
    setup.bridges.resize(2);
    c.fault(setup.bridges[0]);
    Station station(setup);
    station.scan();
    station.select(2);
    if (c.afterScan) {
        c.afterScan(station);
    }
    const station::RunRequest settings =
        c.chipJobs ? mpSettings(station.ini, c.mp) : station::RunRequest{};
    ASSERT_TRUE(station.run(settings, qcBlock(c.modeBits)));

    const std::vector<std::string> slot0 = station.sink.linesOfSlot(0);
    ASSERT_GE(slot0.size(), 2u);
    EXPECT_EQ(slot0[slot0.size() - 2], std::string("STATUS ") + c.finalText);
    EXPECT_EQ(slot0.back(), "CAPTION FAIL");
    EXPECT_EQ(station.context.errorCode[0], c.errorCode);
    if (c.systemErrorCode >= 0) {
        EXPECT_EQ(station.context.systemErrorCode[0], c.systemErrorCode);
    }
    EXPECT_EQ(station.context.slotResult[0][station::ResultField::kReason], c.reason);
    // The healthy neighbour is not affected.
    EXPECT_TRUE(station.sink.contains("CAPTION 1 PASS"));
    EXPECT_EQ(station.context.runFailCount, 1);
    EXPECT_EQ(station.context.runPassCount, 1);

    const std::string log = station.logFile(station.today());
    EXPECT_NE(log.find(platform::formatText("Error Code : %d\r\n", c.errorCode)),
              std::string::npos);
    for (const std::string& part : c.logParts) {
        EXPECT_NE(log.find(part), std::string::npos) << part;
    }
    for (const std::string& line : c.lines) {
        EXPECT_TRUE(station.sink.contains(line)) << line;
    }
    // Every failed slot says why in the message list, with its exit code.
    const std::string why = std::string("ALERT ") + c.finalText + " (";
    const std::vector<std::string> all = station.sink.lines();
    EXPECT_EQ(std::count_if(all.begin(), all.end(),
                            [&](const std::string& line) {
                                return line.rfind(why, 0) == 0 && line.back() == ')';
                            }),
              1)
        << why;
}

// This scan runs during static initialisation, before main and whichever tests are chosen. The
// lambda in the table reads the value later, when its case is run.
const std::uint64_t kScan = scanRequests();

const FaultCase kFaults[] = {
    {.name = "UnpluggedBeforeTheRun",
     .fault = [](BridgeDescription&) {},
     .afterScan = [](Station& s) { s.sim.unplug(1); },
     .mp = {},
     .chipJobs = true,
     .modeBits = station::kModeMp,
     .finalText = "Device DC",
     .errorCode = 0,
     .systemErrorCode = 0,
     .reason = "----",
     .logParts = {"Sysyem Error Code : 0\r\n\r\n"},
     .lines = {}},
    {.name = "UnpluggedDuringTheUpdate",
     // prepare, whole erase and one status read are answered; then it goes.
     // (The erase outlasts the run, so that read finds the chip busy.)
     .fault =
         [](BridgeDescription& b) {
             // The requests of the scan count towards the limit too, so the three answered ones
             // are added to kScan. A plain number would move the unplugging to another step as
             // soon as the scan sent more or fewer requests.
             b.faults.unplugAfter = static_cast<std::uint32_t>(kScan + 3);
             b.eraseAllMs = 600000;
         },
     .afterScan = {},
     .mp = {},
     .chipJobs = true,
     .modeBits = station::kModeMp,
     .finalText = "Fail: Chip Disconnect",
     .errorCode = 115,
     // The write finds the device gone: its open fails with "not found".
     .systemErrorCode = 2,
     .reason = "Device DC",
     .logParts = {"************ Test Result : FAIL at Device DC ************\r\n",
                  "Check\tFAIL\tFAIL\tFAIL\tFAIL\tFAIL\tFAIL\tFAIL\tFAIL\t\r\n"},
     .lines = {}},
    {.name = "FirmwareCompareFailsEveryTime",
     .fault =
         [](BridgeDescription& b) {
             // The range spoils the comparison on each attempt, so retrying cannot help and the
             // update ends at its retry limit with code 116. A chip that stays busy ends with the
             // same reason but with 112, so the code tells the two apart.
             b.faults.corruptFirst = 0x1000;
             b.faults.corruptLast = 0x7FFFF;
         },
     .afterScan = {},
     .mp = {},
     .chipJobs = true,
     .modeBits = station::kModeMp,
     .finalText = "Fail: Chip Update",
     .errorCode = 116,
     .systemErrorCode = 0,
     .reason = "Over Retry Limit",
     .logParts = {"************ Test Result : FAIL at Over Retry Limit ************\r\n",
                  "Check\tFAIL\tFAIL\tFAIL\tFAIL\tFAIL\tFAIL\tFAIL\tFAIL\t\r\n"},
     .lines = {}},
    {.name = "EraseBusyForever",
     .fault = [](BridgeDescription& b) { b.faults.busyForever = true; },
     .afterScan = {},
     .mp = {},
     .chipJobs = true,
     .modeBits = station::kModeMp,
     .finalText = "Fail: Chip Update",
     .errorCode = 112,
     .systemErrorCode = 0,
     .reason = "Over Retry Limit",
     .logParts = {"************ Test Result : FAIL at Over Retry Limit ************\r\n"},
     .lines = {}},
    {.name = "StatusReadFailing",
     // A failed status read counts as idle: the firmware lands on a chip
     // still erasing and never reads back.
     // (Erases far longer than anything the neighbour's run lasts.)
     .fault =
         [](BridgeDescription& b) {
             b.faults.statusFail = true;
             // Both erase times are ten minutes, so that neither a whole erase nor a sector erase
             // is over when the write arrives.
             b.eraseAllMs = 600000;
             b.eraseSectorMs = 600000;
         },
     .afterScan = {},
     .mp = {},
     .chipJobs = true,
     .modeBits = station::kModeMp,
     .finalText = "Fail: Chip Update",
     .errorCode = 116,
     .systemErrorCode = 0,
     .reason = "Over Retry Limit",
     .logParts = {},
     .lines = {}},
    {.name = "HeldOpenByAnotherProgram",
     .fault = [](BridgeDescription&) {},
     .afterScan = [](Station& s) { s.sim.setHeldOpen(1, true); },
     .mp = {},
     .chipJobs = true,
     .modeBits = station::kModeMp,
     .finalText = "Device DC",
     .errorCode = 0,
     .systemErrorCode = 0,
     .reason = "----",
     .logParts = {},
     .lines = {}},
    {.name = "DeviceEntryZeroEmptyAtWorkerStart",
     .fault = [](BridgeDescription&) {},
     .afterScan = [](Station& s) { s.context.slots[0].paths[0].devicePath.clear(); },
     .mp = {},
     .chipJobs = true,
     .modeBits = station::kModeMp,
     .finalText = "Device DC",
     .errorCode = 0,
     .systemErrorCode = 0,
     .reason = "----",
     .logParts = {},
     .lines = {}},
    {.name = "VerifyOfAnErasedChip",
     .fault = [](BridgeDescription&) {},
     // Only the neighbour's chip is programmed first.
     .afterScan =
         [](Station& s) {
             s.context.slots[0].selected.store(0);
             s.run(mpSettings(s.ini, {.verify = false}), qcBlock(station::kModeMp));
             s.context.slots[0].selected.store(1);
             s.sink.clear();
         },
     .mp = {.update = false,
            .verifyItems = station::kVerifyVid | station::kVerifyPid | station::kVerifySetting},
     .chipJobs = true,
     .modeBits = station::kModeMp,
     .finalText = "Fail: Chip Verify",
     .errorCode = 150,
     .systemErrorCode = 0,
     .reason = "No Data In Chip",
     .logParts = {"************ Test Result : No Data In Chip ************\r\n"},
     .lines = {}},
    {.name = "MissingLabel",
     .fault = [](BridgeDescription& b) { b.disks[0].label = "OTHER"; },
     .afterScan = {},
     .mp = {},
     .chipJobs = false,
     .modeBits = station::kModeSata,
     .finalText = "Fail: QC Test",
     .errorCode = 452,
     .systemErrorCode = 0,
     .reason = "----",
     .logParts = {},
     .lines = {"ALERT Found no matching disk for label : QCSATA"}},
    {.name = "DiskWithoutPartitionTable",
     .fault = [](BridgeDescription& b) { b.disks[0].partitioned = false; },
     .afterScan = {},
     .mp = {},
     .chipJobs = false,
     .modeBits = station::kModeSata,
     .finalText = "No Disk Available",
     .errorCode = 0,
     .systemErrorCode = 0,
     .reason = "----",
     .logParts = {},
     .lines = {}},
};

// GoogleTest builds the test names from these, so each must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Faults, RunFaultTest, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RunFaults, FirmwareCompareFailureCostsFiveWholeErases) {
    StationDescription setup = platform::sim::defaultStationDescription();
    setup.bridges.resize(1);
    setup.bridges[0].faults.corruptFirst = 0x1000;
    setup.bridges[0].faults.corruptLast = 0x7FFFF;
    Station station(setup);
    station.scan();
    station.select(1);
    // The count is taken before the run and subtracted, so only erases of this run are compared.
    // Five of them mean that each attempt starts over with a whole erase before the update gives
    // up.
    const std::uint64_t erases = station.sim.requestCount(1, VendorKind::kEraseFlash);
    ASSERT_TRUE(station.run(mpSettings(station.ini), qcBlock(station::kModeMp)));
    EXPECT_EQ(station.sim.requestCount(1, VendorKind::kEraseFlash) - erases, 5u);
}

TEST(RunFaults, EarlyFailureLetsTheNextWorkerTakeItsTurn) {
    StationDescription setup = platform::sim::defaultStationDescription();
    setup.bridges.resize(3);
    // Slot 0 fails in its chip update and never gets to the disk test that the second mode bit
    // asks for. If it left without passing on its turn, slots 1 and 2 would not reach "Disk Done".
    setup.bridges[0].faults.corruptFirst = 0x1000;
    setup.bridges[0].faults.corruptLast = 0x7FFFF;
    Station station(setup);
    station.scan();
    station.select(3);
    ASSERT_TRUE(
        station.run(mpSettings(station.ini), qcBlock(station::kModeMp | station::kModeSata)));
    EXPECT_TRUE(station.sink.contains("STATUS 0 Fail: Chip Update"));
    for (int s = 1; s < 3; ++s) {
        EXPECT_TRUE(station.sink.contains("STATUS " + std::to_string(s) + " Disk Done"));
    }
}

}  // namespace
}  // namespace qv::run
