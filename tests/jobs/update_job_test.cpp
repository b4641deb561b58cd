// SPDX-License-Identifier: Apache-2.0
#include "jobs/update_job.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "job_bench.h"

namespace qv::jobs {
namespace {

using platform::sim::VendorKind;
using testbench::hubWithBridges;
using testbench::JobBench;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Column padding is part of the expected log text, so the spaces before the tabs must match
// exactly.
constexpr const char* kTableHead =
    "      \tSN              \tVID\tPID\tVendor   \tProduct \tReversion\tSetting\tFirmware\n";
// The values the run asks for. This row appears in the log of passing and failing jobs alike,
// directly before the Check row.
constexpr const char* kRequireRow =
    "Require\tSN0001\t0BDA\t0550\tMaker\tBridge     \t0100       \tPASS\t0712\t\n";
// A failed job shows FAIL in all eight columns, even when only one step went wrong or nothing was
// read from the chip.
constexpr const char* kFailedCheckRow = "Check\tFAIL\tFAIL\tFAIL\tFAIL\tFAIL\tFAIL\tFAIL\tFAIL\t\n";

// Keeps STATUS and PROGRESS lines in their original order, so the interleaving of the two can be
// checked while CAPTION drops out.
std::vector<std::string> statuses(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& line : lines) {
        // rfind with position 0 can match only at the start of the line, which makes it a prefix
        // test.
        if (line.rfind("STATUS", 0) == 0 || line.rfind("PROGRESS", 0) == 0) {
            out.push_back(line);
        }
    }
    return out;
}

// Reduces the PROGRESS lines to their percentages, in order.
std::vector<std::string> progress(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& line : lines) {
        if (line.rfind("PROGRESS", 0) == 0) {
            // The first 11 characters are the word, a space, the slot digit and a space: "PROGRESS
            // 0 50" gives "50". This holds for one-digit slots only.
            out.push_back(line.substr(11));
        }
    }
    return out;
}

// Builds the whole summary of a failed job. The reason comes first, the firmware line appears only
// when firmware was part of the job, and the values below are those the run asked for, so they are
// present even if the chip was never reached.
std::string failedTexts(const std::string& reason, bool firmware) {
    return "Reason : " + reason + "\nUpdate Setting : FAIL\n" +
           (firmware ? "Update FW : FAIL\n" : "") +
           "Product Code = AB\nSN = SN0001\nVID = 0BDA\nPID = 0550\nproduct = Bridge\n"
           "Manufactory = Maker\nReversion = 0100\nFW Version = 0712\n";
}

TEST(UpdateChip, SettingOnlyErasesTheSectorWritesAndReadsBack) {
    JobBench bench;
    const std::vector<std::uint8_t> marker{0x12, 0x34};
    bench.station->setFlash(1, 0x2000, marker);  // survives: no whole-flash erase

    EXPECT_EQ(updateChip(bench.context, 0, station::SetupType::kSetting), 0);

    EXPECT_THAT(bench.notifications(),
                ElementsAre("CAPTION 0 CHIP", "PROGRESS 0 0", "STATUS 0 Erase Setting",
                            "STATUS 0 Check Erase", "PROGRESS 0 50", "STATUS 0 Update Setting",
                            "PROGRESS 0 100", "PROGRESS 0 0", "STATUS 0 Update Chip PASS"));
    const chip::ChipSettingImage expected = bench.expectedBlock();
    EXPECT_EQ(bench.flashAt(0, 512), std::vector<std::uint8_t>(expected.begin(), expected.end()));
    EXPECT_EQ(bench.flashAt(0x2000, 2), marker);
    EXPECT_EQ(bench.station->requestCount(1, VendorKind::kEraseFlash), 1u);
    EXPECT_EQ(bench.station->requestCount(1, VendorKind::kWriteFlash), 1u);

    const station::StationContext& c = bench.context;
    EXPECT_EQ(c.slotLogSummary[0],
              "Update Setting : PASS\nProduct Code = AB\nSN = SN0001\nVID = 0BDA\nPID = 0550\n"
              "product = Bridge\nManufactory = Maker\nReversion = 0100\nFW Version = 0712\n");
    EXPECT_EQ(c.slotLogText[0],
              std::string("------------ Update Chip ------------\nUpdate Setting.\n") + kTableHead +
                  kRequireRow +
                  "Check\tSN0001\t0BDA\t0550\tMaker\tBridge     \t0100       \tPASS\t0712\t\n"
                  "************ Update Chip ************\n"
                  "************ Test Result : PASS ************\n\n");
    EXPECT_EQ(c.errorCode[0], 0);
    const station::ResultRecord& r = c.slotResult[0];
    using F = station::ResultField;
    EXPECT_EQ(r[F::kReason], "N/A");
    EXPECT_EQ(r[F::kProductCode], "AB");
    EXPECT_EQ(r[F::kSerialNumber], "SN0001");
    EXPECT_EQ(r[F::kVid], "0BDA");
    EXPECT_EQ(r[F::kPid], "0550");
    EXPECT_EQ(r[F::kProduct], "Bridge");
    EXPECT_EQ(r[F::kVendor], "Maker");
    EXPECT_EQ(r[F::kReversion], "0100");
    EXPECT_EQ(r[F::kFirmware], "0712");
    EXPECT_EQ(r[F::kVerifySn], "----");
}

TEST(UpdateChip, SettingAndFirmwareWritesTheRegionAtItsAddress) {
    JobBench bench(hubWithBridges(4, {1}), 1, 0x2000);

    EXPECT_EQ(updateChip(bench.context, 0, station::SetupType::kSettingAndFirmware), 0);

    const std::vector<std::string> lines = bench.notifications();
    EXPECT_THAT(progress(lines), ElementsAre("0", "100", "0", "50", "100", "0"));
    EXPECT_THAT(statuses(lines),
                ElementsAre("STATUS 0 Erase All", "STATUS 0 Check Erase", "PROGRESS 0 0",
                            "STATUS 0 Write FW Data", "PROGRESS 0 100", "PROGRESS 0 0",
                            "STATUS 0 Erase Setting", "STATUS 0 Check Erase", "PROGRESS 0 50",
                            "STATUS 0 Update Setting", "PROGRESS 0 100", "PROGRESS 0 0",
                            "STATUS 0 Update Chip PASS"));
    EXPECT_EQ(bench.flashAt(0x2000, 4096), *bench.context.run.fwData);
    const chip::ChipSettingImage expected = bench.expectedBlock();
    EXPECT_EQ(bench.flashAt(0, 512), std::vector<std::uint8_t>(expected.begin(), expected.end()));
    EXPECT_THAT(bench.context.slotLogText[0], HasSubstr("Update Setting, Firmware.\n"));
    EXPECT_THAT(bench.context.slotLogSummary[0],
                HasSubstr("Update Setting : PASS\nUpdate FW : PASS\n"));
}

TEST(UpdateChip, FirmwareIsWrittenInChunksOfTheBytesHeld) {
    struct Case {
        const char* name;
        std::size_t dataBytes;
        std::uint32_t fwLength;
        std::vector<std::string> firmwareProgress;  // after the leading 0
        std::uint64_t writes;                       // firmware chunks + the setting block
    };
    const Case cases[] = {
        {"two whole chunks", 8192, 8192, {"50", "100"}, 3},
        {"a part chunk rounds the count up", 6000, 6000, {"50", "100"}, 3},
        {"a length beyond the data stops at the data", 4096, 8192, {"100"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobBench bench(hubWithBridges(4, {1}), 1, 0x2000);
        auto data = std::make_shared<std::vector<std::uint8_t>>(c.dataBytes, 0x5A);
        bench.context.run.fwData = data;
        bench.context.run.fwLength = c.fwLength;

        EXPECT_EQ(updateChip(bench.context, 0, station::SetupType::kSettingAndFirmware), 0);

        std::vector<std::string> expected{"0"};
        expected.insert(expected.end(), c.firmwareProgress.begin(), c.firmwareProgress.end());
        expected.insert(expected.end(), {"0", "50", "100", "0"});
        EXPECT_EQ(progress(bench.notifications()), expected);
        EXPECT_EQ(bench.station->requestCount(1, VendorKind::kWriteFlash), c.writes);
        EXPECT_EQ(bench.flashAt(0x2000, c.dataBytes), *data);
    }
}

TEST(UpdateChip, FirmwareCompareFailingEveryTimeUsesFiveAttempts) {
    platform::sim::StationDescription setup = hubWithBridges(4, {1});
    setup.bridges[0].faults.corruptFirst = 0x2100;
    setup.bridges[0].faults.corruptLast = 0x2100;
    JobBench bench(setup, 1, 0x2000);

    EXPECT_EQ(updateChip(bench.context, 0, station::SetupType::kSettingAndFirmware), 100);

    // Every attempt starts again with a whole-flash erase and never reaches
    // the setting sector.
    EXPECT_EQ(bench.station->requestCount(1, VendorKind::kEraseFlash), 5u);
    EXPECT_EQ(bench.station->requestCount(1, VendorKind::kWriteFlash), 5u);
    const station::StationContext& c = bench.context;
    EXPECT_EQ(c.errorCode[0], 116);
    EXPECT_EQ(c.systemErrorCode[0], 0);
    EXPECT_EQ(c.slotResult[0][station::ResultField::kReason], "Over Retry Limit");
    EXPECT_EQ(c.slotLogSummary[0], failedTexts("Over Retry Limit", true));
    EXPECT_THAT(c.slotLogText[0], HasSubstr(std::string(kRequireRow) + kFailedCheckRow));
    EXPECT_THAT(c.slotLogText[0],
                HasSubstr("************ Test Result : FAIL at Over Retry Limit ************\n\n"));
    EXPECT_THAT(bench.notifications(),
                ::testing::Not(::testing::Contains("STATUS 0 Update Chip PASS")));
}

TEST(UpdateChip, UnpluggedBeforeTheJobIsDeviceDcWithoutAnyFlashRequest) {
    JobBench bench;
    ASSERT_TRUE(bench.station->unplug(1));

    EXPECT_EQ(updateChip(bench.context, 0, station::SetupType::kSetting), 102);

    EXPECT_EQ(bench.station->requestCount(1), 0u);
    const station::StationContext& c = bench.context;
    EXPECT_EQ(c.errorCode[0], 0);
    EXPECT_EQ(c.slotLogSummary[0], failedTexts("Device DC", false));
    EXPECT_THAT(c.slotLogText[0], HasSubstr(kFailedCheckRow));
    EXPECT_EQ(c.slotResult[0][station::ResultField::kReason], "Device DC");
    EXPECT_EQ(c.slotResult[0][station::ResultField::kVid], "0BDA");
    EXPECT_EQ(c.slotResult[0][station::ResultField::kFirmware], "0712");
}

TEST(UpdateChip, UnpluggedDuringTheSettingWriteKeepsTheFirstFailure) {
    platform::sim::StationDescription setup = hubWithBridges(4, {1});
    setup.bridges[0].eraseSectorMs = 0;
    // prepare, erase, one status poll: the setting write finds the bridge leaving.
    setup.bridges[0].faults.unplugAfter = 3;
    JobBench bench(setup);

    EXPECT_EQ(updateChip(bench.context, 0, station::SetupType::kSetting), 102);

    EXPECT_EQ(bench.context.errorCode[0], 113);
    EXPECT_NE(bench.context.systemErrorCode[0], 0);
    EXPECT_EQ(bench.context.slotResult[0][station::ResultField::kReason], "Device DC");
}

TEST(UpdateChip, EraseThatNeverEndsTimesOutInEveryAttempt) {
    platform::sim::StationDescription setup = hubWithBridges(4, {1});
    setup.bridges[0].faults.busyForever = true;
    JobBench bench(setup, 1, 0x2000);

    EXPECT_EQ(updateChip(bench.context, 0, station::SetupType::kSettingAndFirmware), 100);

    EXPECT_EQ(bench.context.errorCode[0], 112);
    EXPECT_EQ(bench.station->requestCount(1, VendorKind::kEraseFlash), 5u);
    EXPECT_EQ(bench.station->requestCount(1, VendorKind::kWriteFlash), 0u);
    // Five waits of 21 polls a second apart, on the injected clock.
    EXPECT_GE(bench.clock.sleptMs(), 5u * 21u * 1000u);
}

TEST(UpdateChip, FailedSettingWriteIsRetriedAndTheFirstFailureStaysLogged) {
    platform::sim::StationDescription setup = hubWithBridges(4, {1});
    setup.bridges[0].faults.fails.push_back(
        {VendorKind::kWriteFlash, 1, 3,
         platform::kErrorWriteFault});  // the three tries of one write
    JobBench bench(setup);

    EXPECT_EQ(updateChip(bench.context, 0, station::SetupType::kSetting), 0);

    EXPECT_EQ(bench.context.errorCode[0], 113);
    EXPECT_EQ(bench.context.systemErrorCode[0],
              static_cast<std::int32_t>(platform::kErrorWriteFault));
    EXPECT_EQ(bench.station->requestCount(1, VendorKind::kEraseFlash), 2u);
    EXPECT_THAT(bench.context.slotLogSummary[0], HasSubstr("Update Setting : PASS\n"));
}

TEST(UpdateChip, FailingStatusReadsCountAsIdle) {
    // A failed status request reads as idle, so the job writes after the first
    // one-second pause: the 300 ms sector erase has ended by then, the 3 s
    // whole-flash erase has not and drops the firmware write.
    struct Case {
        std::int32_t setupType;
        std::int32_t exitCode;
        std::int32_t errorCode;
    };
    for (const Case c : {Case{0, 0, 0}, Case{1, 100, 116}}) {
        SCOPED_TRACE(c.setupType);
        platform::sim::StationDescription setup = hubWithBridges(4, {1});
        setup.bridges[0].faults.statusFail = true;
        JobBench bench(setup, c.setupType, 0x2000);

        EXPECT_EQ(updateChip(bench.context, 0, static_cast<station::SetupType>(c.setupType)),
                  c.exitCode);

        EXPECT_EQ(bench.context.errorCode[0], c.errorCode);
        EXPECT_EQ(bench.context.systemErrorCode[0], 0);  // status errors are never stored
    }
}

TEST(UpdateChip, StopBeforeTheFirstEraseEndsTheJob) {
    JobBench bench(hubWithBridges(4, {1}), 1, 0x2000);
    bench.context.stopRequested = 1;

    EXPECT_EQ(updateChip(bench.context, 0, station::SetupType::kSettingAndFirmware), 3);

    EXPECT_EQ(bench.station->requestCount(1, VendorKind::kPrepareFlash), 1u);
    EXPECT_EQ(bench.station->requestCount(1, VendorKind::kEraseFlash), 0u);
    EXPECT_EQ(bench.context.slotLogSummary[0], failedTexts("User Stop", true));
}

TEST(UpdateChip, StopDuringTheFirmwareWriteFinishesTheAttemptThenStops) {
    JobBench bench(hubWithBridges(4, {1}), 1, 0x2000);
    bench.stopOnStatus("Write FW Data");

    EXPECT_EQ(updateChip(bench.context, 0, station::SetupType::kSettingAndFirmware), 3);

    const chip::ChipSettingImage expected = bench.expectedBlock();
    EXPECT_EQ(bench.flashAt(0, 512), std::vector<std::uint8_t>(expected.begin(), expected.end()));
    EXPECT_EQ(bench.flashAt(0x2000, 4096), *bench.context.run.fwData);
    EXPECT_EQ(bench.context.slotResult[0][station::ResultField::kReason], "User Stop");
    EXPECT_THAT(bench.context.slotLogSummary[0], ::testing::StartsWith("Reason : User Stop\n"));
    EXPECT_THAT(bench.context.slotLogText[0], HasSubstr(kFailedCheckRow));
}

TEST(UpdateChip, ProductCodeIsTheSerialStartBeforeTheFirstStar) {
    struct Case {
        const char* serialStart;
        const char* productCode;
    };
    for (const Case c :
         {Case{"AB*12", "AB"}, Case{"1234", ""}, Case{"*9", ""}, Case{"X*Y*1", "X"}}) {
        SCOPED_TRACE(c.serialStart);
        JobBench bench;
        bench.context.run.serialStart = c.serialStart;
        updateChip(bench.context, 0, station::SetupType::kSetting);
        EXPECT_EQ(bench.context.slotResult[0][station::ResultField::kProductCode], c.productCode);
        EXPECT_THAT(bench.context.slotLogSummary[0],
                    HasSubstr(std::string("Product Code = ") + c.productCode + "\n"));
    }
}

}  // namespace
}  // namespace qv::jobs
