// SPDX-License-Identifier: Apache-2.0
#include "jobs/verify_job.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "job_bench.h"

namespace qv::jobs {
namespace {

using station::ResultField;
using testbench::hubWithBridges;
using testbench::JobBench;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A chip holding exactly what the run writes (setting, and firmware for
// setup type 1), with `change` applied to its block; the checksum is kept
// valid so only the changed items differ.
void programChip(JobBench& bench, const std::function<void(chip::ChipSettingImage&)>& change = {}) {
    chip::ChipSettingImage block = bench.expectedBlock();
    // The default `change` is an empty std::function, and calling one throws
    // std::bad_function_call, so it is tested first.
    if (change) {
        change(block);
    }
    // This has to follow `change`: a checksum taken earlier would no longer match the block and
    // would add a second difference.
    block[chip::kOffsetChecksum] = chip::settingChecksum(block);
    bench.station->setFlash(1, 0, block);
    // The firmware goes into flash whatever the setup type of the run, so fwData has to point at
    // an image for every bench that uses this helper.
    bench.station->setFlash(1, bench.context.run.fwAddress, *bench.context.run.fwData);
}

// Fixes the complete output of a passing run: notifications, summary, log text and result record.
// Vendor, Product and Firmware have an expected value but show dashes on the chip side, and the
// run still passes.
TEST(VerifyChip, FreshlyUpdatedChipPasses) {
    JobBench bench;
    programChip(bench);

    EXPECT_EQ(verifyChip(bench.context, 0), 0);

    // ElementsAre fixes both the order and the number of notifications, so an extra status line
    // fails the test as well.
    EXPECT_THAT(bench.notifications(),
                ElementsAre("CAPTION 0 CHIP", "STATUS 0 Verify Chip", "STATUS 0 Verify Chip PASS"));
    const station::StationContext& c = bench.context;
    // Each item gives a pair of lines, the expected value and then the one found in the chip.
    // Setting has no value to print, so both of its lines carry a verdict.
    EXPECT_EQ(c.slotLogSummary[0],
              "verify Result : PASS\n"
              "verify SN : SN0001\ninchip SN : SN0001\n"
              "verify VID : 0BDA\ninchip VID : 0BDA\n"
              "verify PID : 0550\ninchip PID : 0550\n"
              "verify Vendor : Maker\ninchip Vendor : ----\n"
              "verify Product : Bridge\ninchip Product : ----\n"
              "verify Reversion : 0100\ninchip Reversion : 0100\n"
              "verify Setting : PASS\ninchip Setting : PASS\n"
              "verify Firmware : 0712\ninchip Firmware : ----\n");
    // The text is compared as a whole, including tabs and the padding blanks inside the columns,
    // so any change of layout has to be made here too.
    EXPECT_EQ(c.slotLogText[0],
              "------------ Verify Chip Information ------------\n"
              "      \tSN              \tVID\tPID\tVendor   \tProduct \tReversion\tSetting\tFW\n"
              "Verify\tSN0001\t0BDA\t0550\tMaker\tBridge     \t0100       \tPASS\t0712\t\n"
              "InChip\tSN0001\t0BDA\t0550\t----\t----     \t0100     \tPASS\t----\t\n"
              "************ Verify Chip Information ************\n"
              "************ Test Result : PASS ************\n\n");
    // The record keeps the chip's side of the table, not the expected one. Firmware therefore
    // reads "----" here although the log's Verify row shows 0712.
    const station::ResultRecord& r = c.slotResult[0];
    EXPECT_EQ(r[ResultField::kVerifySn], "SN0001");
    EXPECT_EQ(r[ResultField::kVerifyVid], "0BDA");
    EXPECT_EQ(r[ResultField::kVerifyPid], "0550");
    EXPECT_EQ(r[ResultField::kVerifyProduct], "----");
    EXPECT_EQ(r[ResultField::kVerifyVendor], "----");
    EXPECT_EQ(r[ResultField::kVerifyReversion], "0100");
    EXPECT_EQ(r[ResultField::kVerifyFirmware], "----");
    EXPECT_EQ(c.errorCode[0], 0);
    // Only a lower bound: the job may wait longer on the bench's clock, but at least half a second
    // in total.
    EXPECT_GE(bench.clock.sleptMs(), 500u);
}

// One row of the table below: which items are chosen, how the chip's block is altered, and what
// the log has to say about it.
struct MismatchCase {
    const char* name;
    // Replaces the bench's whole selection instead of adding to it.
    std::uint32_t items;
    std::function<void(chip::ChipSettingImage&)> change;
    const char* reason;  // nullptr: passes
    // The chip-side Setting column, judged apart from the overall result: a wrong PID fails the
    // run while this column still reads PASS.
    const char* settingColumn;
};

TEST(VerifyChip, EachItemCountsOnlyWhenChosen) {
    // Firmware is left out, so the outcome of these cases depends on the setting block alone.
    constexpr std::uint32_t kAll = station::kVerifyVid | station::kVerifyPid |
                                   station::kVerifyRevision | station::kVerifySerial |
                                   station::kVerifySetting;
    const auto vidAndSerial = [](chip::ChipSettingImage& b) {
        // Flipping a bit makes this byte differ whatever the expected VID is.
        b[0x00] ^= 1;
        b[0x101] = 'X';
    };
    // When several chosen items differ, one of them names the failure. In the cases here it is the
    // difference at the highest offset: with bytes 0x00 (VID) and 0x101 (serial) both wrong, the
    // reason is the serial number, and VID is named only once the serial is no longer chosen.
    const MismatchCase cases[] = {
        {"VID and SN differ, both chosen", station::kVerifyVid | station::kVerifySerial,
         vidAndSerial, "FAIL at Serial Number", "----"},
        {"VID and SN differ, VID chosen", station::kVerifyVid, vidAndSerial, "FAIL at VID", "----"},
        {"PID", kAll, [](chip::ChipSettingImage& b) { b[0x03] = 0x77; }, "FAIL at PID", "PASS"},
        {"revision", kAll, [](chip::ChipSettingImage& b) { b[0x36] = '9'; }, "FAIL at Reversion",
         "PASS"},
        {"driver strength, Setting chosen", kAll, [](chip::ChipSettingImage& b) { b[0x25] = 0xAA; },
         "FAIL at Setting", "FAIL"},
        {"driver strength, Setting not chosen", kAll & ~station::kVerifySetting,
         [](chip::ChipSettingImage& b) { b[0x25] = 0xAA; }, nullptr, "----"},
        {"setting byte above the serial wins", kAll,
         [](chip::ChipSettingImage& b) {
             // Both bytes are wrong and both items are chosen. 0x1A2 lies above 0x101, so the
             // reason is Setting and not Serial Number.
             b[0x101] = 'X';
             b[0x1A2] = 0x33;
         },
         "FAIL at Setting", "FAIL"},
        {"manufacturer, product and 32K marker never count", kAll,
         [](chip::ChipSettingImage& b) {
             // These three bytes differ with every item of kAll chosen, yet the run passes and the
             // Setting column stays PASS: the comparison leaves them out.
             b[0x05] = 'm';
             b[0x3C] = 'b';
             b[0xC3] = 0x5A;
         },
         nullptr, "PASS"},
    };
    for (const MismatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new bench for each case, so that flash contents, logs and error codes do not carry
        // over from the case before.
        JobBench bench;
        bench.context.run.verifyItems = c.items;
        programChip(bench, c.change);

        const std::int32_t code = verifyChip(bench.context, 0);

        const std::string& summary = bench.context.slotLogSummary[0];
        const std::string& text = bench.context.slotLogText[0];
        // The closing line break makes this match the whole value and not just its beginning.
        EXPECT_THAT(summary, HasSubstr(std::string("inchip Setting : ") + c.settingColumn + "\n"));
        if (c.reason == nullptr) {
            EXPECT_EQ(code, 0);
            EXPECT_THAT(summary, ::testing::StartsWith("verify Result : PASS\n"));
        } else {
            // The code is 150 whichever item differs; only the reason text tells them apart.
            EXPECT_EQ(code, 150);
            EXPECT_THAT(summary, ::testing::StartsWith("verify Result : FAIL\n"));
            // The result line of a mismatch is followed by two empty lines, where a pass has one.
            EXPECT_THAT(text, HasSubstr(std::string("************ Test Result : ") + c.reason +
                                        " ************\n\n\n"));
        }
        // A failure's row says why, with the verify step's code.
        EXPECT_EQ(bench.context.errorCode[0], c.reason == nullptr ? 0 : 150);
        // A pass leaves the reason at its dashes instead of writing PASS into it.
        EXPECT_EQ(bench.context.slotResult[0][station::ResultField::kReason],
                  c.reason == nullptr ? "----" : c.reason);
    }
}

TEST(VerifyChip, ABridgeThatWentAwayFailsWithAReasonAndItsError) {
    JobBench bench;
    programChip(bench, [](chip::ChipSettingImage&) {});
    // The bridge goes after the flash is filled, so the chip's contents would have passed and only
    // the missing device can cause the failure. Without a successful unplug the checks below mean
    // nothing, hence ASSERT.
    ASSERT_TRUE(bench.station->unplug(1));

    EXPECT_EQ(verifyChip(bench.context, 0), 150);
    EXPECT_EQ(bench.context.slotResult[0][station::ResultField::kReason], "Device DC");
    EXPECT_EQ(bench.context.errorCode[0], 150);
    // Only the presence of a system error is checked, not its number.
    EXPECT_NE(bench.context.systemErrorCode[0], 0);
    EXPECT_THAT(bench.context.slotLogText[0],
                HasSubstr("************ Test Result : Device DC ************\n"));
}

TEST(VerifyChip, UnchosenItemsShowDashes) {
    JobBench bench;
    // Assigned, not or-ed in, so PID is the only item chosen and every other column has to show
    // dashes, even though the chip holds matching values.
    bench.context.run.verifyItems = station::kVerifyPid;
    programChip(bench);

    EXPECT_EQ(verifyChip(bench.context, 0), 0);

    EXPECT_THAT(bench.context.slotLogText[0],
                HasSubstr("InChip\t----\t----\t0550\t----\t----     \t----     \t----\t----\t\n"));
}

TEST(VerifyChip, ErasedChipIsBlankEverywhere) {
    // programChip is not called here, so the flash stays as the bench creates it. Setup type 1
    // together with the firmware item brings the firmware column into play as well.
    JobBench bench(hubWithBridges(4, {1}), 1, 0x2000);
    bench.context.run.verifyItems |= station::kVerifyFirmware;

    EXPECT_EQ(verifyChip(bench.context, 0), 150);

    const station::StationContext& c = bench.context;
    // Vendor and Product read BLANK too, although they show dashes for a programmed chip. An empty
    // chip overrides the usual rule for items that are not compared.
    EXPECT_THAT(
        c.slotLogText[0],
        HasSubstr("InChip\tBLANK\tBLANK\tBLANK\tBLANK\tBLANK     \tBLANK     \tBLANK\tBLANK\t\n"));
    EXPECT_THAT(c.slotLogText[0],
                HasSubstr("************ Test Result : No Data In Chip ************\n\n\n"));
    EXPECT_THAT(c.slotLogSummary[0], HasSubstr("inchip Firmware : BLANK\n"));
    for (ResultField f : {ResultField::kVerifySn, ResultField::kVerifyVid, ResultField::kVerifyPid,
                          ResultField::kVerifyProduct, ResultField::kVerifyVendor,
                          ResultField::kVerifyReversion, ResultField::kVerifyFirmware}) {
        EXPECT_EQ(c.slotResult[0][f], "BLANK");
    }
    // The list ends after the second entry: no PASS status is sent for a blank chip.
    EXPECT_THAT(bench.notifications(), ElementsAre("CAPTION 0 CHIP", "STATUS 0 Verify Chip"));
}

// Firmware needs both the chosen item and setup type 1. With type 0 a corrupted image still passes
// and the column shows dashes; with type 1 the column shows the version on a match and FAIL
// otherwise.
TEST(VerifyChip, FirmwareIsComparedOnlyForSetupTypeOne) {
    struct Case {
        const char* name;
        std::int32_t setupType;
        bool corruptFirmware;
        bool corruptSetting;
        std::int32_t code;
        const char* column;
        const char* reason;
    };
    const Case cases[] = {
        {"setup type 0 never compares", 0, true, false, 0, "----", nullptr},
        {"matching firmware shows its version", 1, false, false, 0, "0712", nullptr},
        {"differing firmware wins over a setting", 1, true, true, 150, "FAIL", "FAIL at FW"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobBench bench(hubWithBridges(4, {1}), c.setupType, 0x2000);
        bench.context.run.verifyItems |= station::kVerifyFirmware;
        programChip(bench, [&](chip::ChipSettingImage& b) {
            if (c.corruptSetting) {
                // Lies in the setting block, so the last case has two differences and shows that
                // the firmware is the one reported.
                b[0x1A3] = 0x44;
            }
        });
        // Has to come after programChip, which writes the whole image and would cover the wrong
        // byte again.
        if (c.corruptFirmware) {
            const std::vector<std::uint8_t> wrong{0x00};
            // Byte 100 of the firmware, at flash address 0x2064. One differing byte is enough to
            // fail the comparison.
            bench.station->setFlash(1, 0x2000 + 100, wrong);
        }

        EXPECT_EQ(verifyChip(bench.context, 0), c.code);

        EXPECT_EQ(bench.context.slotResult[0][ResultField::kVerifyFirmware], c.column);
        EXPECT_THAT(bench.context.slotLogSummary[0],
                    HasSubstr(std::string("inchip Firmware : ") + c.column + "\n"));
        if (c.reason != nullptr) {
            // The stars after the reason make sure that nothing else is appended to it.
            EXPECT_THAT(bench.context.slotLogText[0],
                        HasSubstr(std::string("Test Result : ") + c.reason + " ***"));
        }
    }
}

}  // namespace
}  // namespace qv::jobs
