// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "chip/setting_image.h"
#include "platform/text_codec.h"
#include "records/counters.h"
#include "records/run_log.h"
#include "records/slot_record_keeper.h"
#include "support/run_station.h"

namespace qv::records {
namespace {

using qv::testing::Station;
using station::kOperationUpdateChip;
using station::kOperationVerifyChip;
using station::kVerifySerial;
using station::ResultField;

// Tests what remains when a slot ends: the log name made from a serial, the three log formats, the
// messages shown and the pass and fail totals. In the RunLogTest fixture a test fills the station
// context with format, file, codes and text, then calls finish(). That posts the status and
// caption, counts the result, builds a SlotRecord from the context and hands it to the keeper,
// prepare() before keep(). The outcome is read back from the log files, the lines collected by the
// sink, the stored counters and the context itself.
TEST(LogFileName, SerialNeverLeavesTheLogFolder) {
    struct Case {
        const char* serial;
        const char* name;
    };
    // Slashes, backslashes, colons and control bytes each become one underscore, and so does each
    // pair of dots, taken from the left: "../x" gives "__x" and "..." gives "_.". A single dot
    // stays. Bytes of UTF-8 text above 0x7F pass through, 0x7F itself does not. The literal with 序
    // is split before the 1 because a hex escape would otherwise take that digit in.
    const Case cases[] = {
        {"0099", "0099"},
        {"AB-12_x.y", "AB-12_x.y"},
        {"../x", "__x"},
        {"../../etc/passwd", "____etc_passwd"},
        {"a/b\\c", "a_b_c"},
        {"C:boot", "C_boot"},
        {"a..b", "a_b"},
        {"...", "_."},
        {"tab\there\r\n", "tab_here__"},
        {"\x7F", "_"},
        {"\xE5\xBA\x8F"
         "1",
         "\xE5\xBA\x8F"
         "1"},  // 序1 stays as it is
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(logFileNameFromSerial(c.serial), c.name) << c.serial;
    }
}

class RunLogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        station_.scan();
        station_.select(1);
        // These values reappear in the default block: "Demo" is printed as "Demo.ini", and the
        // empty ISO path leaves its label with nothing behind it.
        station_.context.run.profileName = "Demo";
        station_.context.run.fwPath = "/fw/250ExFW_demo.bin";
        station_.context.run.isoPath = "";
    }
    // Programs bridge 1 with a valid setting block holding `serial`.
    void programChip(const std::string& serial) {
        chip::ChipSettingImage image = qv::testing::mpSettings(station_.ini).settingImage;
        chip::stampSerialNumber(image, serial);
        station_.sim.setFlash(1, 0, image);
    }
    station::StationContext& context() { return station_.context; }

    // What the engine does when a slot ends, with this test's keeper.
    void finish(int slot, bool passed, const std::string& message) {
        station::postSlotStatus(station_.sink, slot, message);
        station::postSlotCaption(station_.sink, slot, passed ? "PASS" : "FAIL");
        // The conditional yields the counter itself and not a copy, so the increment lands in the
        // context; this needs both counters to have the same type.
        ++(passed ? context().runPassCount : context().runFailCount);
        SlotRecord record = slotRecordOf(context(), slot, passed);
        keeper_.prepare(record);
        // For a table row the prepared fields go back to the slot, where tests read them. The copy
        // must come before keep(), which is given the record by move; after that its fields can no
        // longer be relied on.
        if (record.kind == SlotRecordKind::kRow) {
            context().slotResult[slot] = record.fields;
        }
        keeper_.keep(std::move(record),
                     {station_.ini, context().otherIniPath, nullptr, station_.sink});
    }

    Station station_;
    // Built from station_, so it has to be declared after it; it is also destroyed first.
    SlotRecordKeeper keeper_{station_.context.workDir};
};

TEST_F(RunLogTest, DefaultBlock) {
    context().run.logFormat = station::LogFormat::kDefault;
    context().slotLogFile[0] = "Log/20240131.log";
    context().errorCode[0] = 5;
    context().systemErrorCode[0] = 31;
    // Lies above 0xD000, which is what brings the "Quorvane Product Name" line into the block.
    context().chipCode = 0xD106;
    context().slotLogText[0] = "line one\n\tline two\n";
    // 184 seconds on from 01:00:00 give the 01:03:04 in the expected block.
    station_.clock.manual().advanceMs((3 * 60 + 4) * 1000);
    finish(0, false, "Fail: Chip Update");

    const LogNotice notice;
    // The whole file is compared, so labels, spacing and blank lines are fixed to the letter. Each
    // LF in the slot's text becomes CR LF, while the tab before "line two" is kept.
    EXPECT_EQ(station_.logFile("20240131.log"), "\r\n" + notice.maker + "\r\n" + notice.rights +
                                                    "\r\n"
                                                    "Date : 2024/01/31 01:03:04\r\n\r\n"
                                                    "Quorvane Product Name : QV250\r\n"
                                                    "Profile : Demo.ini\r\n"
                                                    "FW path : /fw/250ExFW_demo.bin\r\n"
                                                    "ISO path : \r\n"
                                                    "Log File : 20240131.log\r\n"
                                                    "Error Code : 5\r\n"
                                                    "Sysyem Error Code : 31\r\n\r\n"
                                                    "line one\r\n\tline two\r\n");
    // The entry started as "Log/20240131.log" and has lost its folder, so a test that ends a slot
    // again in this format must set the path anew.
    EXPECT_EQ(context().slotLogFile[0], "20240131.log");
    // A log that was written adds no line of its own; only the status and caption from finish()
    // appear.
    EXPECT_EQ(station_.sink.lines(),
              (std::vector<std::string>{"STATUS 0 Fail: Chip Update", "CAPTION 0 FAIL"}));
    EXPECT_EQ(context().runFailCount, 1);
    EXPECT_EQ(context().runPassCount, 0);
}

TEST_F(RunLogTest, DefaultBlockNamesTheProductOnlyForBridgeCodesAboveD000) {
    context().run.logFormat = station::LogFormat::kDefault;
    // The limit is exclusive: 0xD000 itself gets no product line, just like a code of 0.
    for (const std::uint32_t code : {0u, 0xD000u}) {
        context().chipCode = code;
        // Set on every pass, because ending a slot in this format cuts the entry down to the bare
        // file name.
        context().slotLogFile[0] = "Log/x.log";
        finish(0, true, "Chip Done");
    }
    const std::string log = station_.logFile("x.log");
    EXPECT_EQ(log.find("Product Name"), std::string::npos);
    EXPECT_EQ(context().runPassCount, 2);
}

TEST_F(RunLogTest, Type01Block) {
    context().run.logFormat = station::LogFormat::kType01;
    context().slotLogFile[0] = "Log/0000000000000000.txt";
    context().slotSerial[0] = "0000000000000000";
    context().slotLogSummary[0] = "Update Setting : PASS\n";
    context().errorCode[0] = 0;
    context().systemErrorCode[0] = 0;
    finish(0, true, "Chip Done");
    // Goes to the same file with no path set in between, and its block is appended behind the
    // first one.
    finish(0, false, "User Stop");
    // The two blocks differ in the result word alone. The clock does not move between them, and
    // the status text "User Stop" appears in neither. Codes of 0 are still printed.
    const auto block = [](const std::string& result) {
        return "S/N:0000000000000000\r\nRESULT:" + result +
               "\r\n[2024/01/31 01:00:00]\r\nUpdate Setting : PASS\r\n"
               "Error Code : 0\r\nSysyem Error Code : 0\r\n\r\n";
    };
    EXPECT_EQ(station_.logFile("0000000000000000.txt"), block("Pass") + block("Fail"));
}

TEST_F(RunLogTest, Type02AppendsTheResultRow) {
    context().run.logFormat = station::LogFormat::kType02;
    context().slotLogFile[0] = "Log/20240131.log";
    context().errorCode[0] = 116;
    context().systemErrorCode[0] = 0;
    // The reset has to come before the serial is set, or it would wipe it.
    station::resetResultRecord(context().slotResult[0]);
    context().slotResult[0][ResultField::kSerialNumber] = "0099";
    finish(0, false, "Fail: Chip Update");
    const station::ResultRecord& record = context().slotResult[0];
    EXPECT_EQ(record[ResultField::kResult], "FAIL");
    // The numeric codes from the context arrive in the record as text, and a code of 0 becomes "0"
    // instead of staying ----.
    EXPECT_EQ(record[ResultField::kErrorCode], "116");
    EXPECT_EQ(record[ResultField::kSystemErrorCode], "0");
    const std::string table = station_.logFile("20240131.log");
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // file begins with the header.
    EXPECT_EQ(table.rfind("NO.\tDate    \t", 0), 0u);
    // The two ---- are Reason and Product Code: the status text "Fail: Chip Update" is not carried
    // into the Reason column.
    EXPECT_NE(table.find("\r\n0001\t20240131\t01:00:00\tFAIL\t----\t----\t'0099'\t"),
              std::string::npos);
    EXPECT_NE(table.find("\t116\t0\r\n"), std::string::npos);
}

TEST_F(RunLogTest, Type02KeepsEachRowsSlotAndRunBesideTheTable) {
    context().run.logFormat = station::LogFormat::kType02;
    context().runStamp = "20240131-010000.000";
    // Slot 2 ends first, which shows that rows are numbered in the order slots end and not by slot
    // index.
    for (const int slot : {2, 0}) {
        context().slotLogFile[slot] = "Log/20240131.log";
        station::resetResultRecord(context().slotResult[slot]);
        finish(slot, true, "Chip Done");
    }
    // The companion file is named after the table with ".slots" added. Each line holds the row
    // number, the slot counted from one and the run stamp, so slot 2 appears as 3 beside row 0001.
    EXPECT_EQ(station_.logFile("20240131.log.slots"),
              "0001\t3\t20240131-010000.000\r\n0002\t1\t20240131-010000.000\r\n");
}

TEST_F(RunLogTest, WriteProblemsAreShownAndTheSlotStillCounts) {
    struct Case {
        const char* name;
        station::LogFormat format;
        const char* file;
        std::vector<std::string> shown;
    };
    // The value 3 is none of the formats used in the tests above. "Log" names a folder, so opening
    // it as a file fails with "Is a directory". A table that cannot be opened shows the alert
    // alone, without the box that the two block formats add.
    const Case cases[] = {
        {"unknown format",
         static_cast<station::LogFormat>(3),
         "Log/x.log",
         {"BOX Choose Log Format"}},
        {"file cannot be opened",
         station::LogFormat::kDefault,
         "Log/no/such/x.log",
         {"ALERT Fail to write Log/no/such/x.log: No such file or directory",
          "BOX Fail to Write Log"}},
        {"block B file cannot be opened",
         station::LogFormat::kType01,
         "Log",
         {"ALERT Fail to write Log: Is a directory", "BOX Fail to Write Log"}},
        {"table file cannot be opened",
         station::LogFormat::kType02,
         "Log/no/such/x.log",
         {"ALERT Fail to write Log/no/such/x.log: No such file or directory"}},
    };
    int fails = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops what the case before left in the journal folder, so it cannot show up among this
        // case's lines. On the first pass the folder may not exist, which remove_all accepts.
        std::filesystem::remove_all(station_.work.path() / kJournalFolderName);
        station_.sink.clear();
        context().run.logFormat = c.format;
        context().slotLogFile[0] = c.file;
        finish(0, false, "Device DC");
        std::vector<std::string> expected{"STATUS 0 Device DC", "CAPTION 0 FAIL"};
        // Problems come after the status and caption, as finish() posts those before the keeper
        // tries to write.
        expected.insert(expected.end(), c.shown.begin(), c.shown.end());
        EXPECT_EQ(station_.sink.lines(), expected);
        // The macro evaluates its arguments once, so fails goes up by one per case, and the check
        // of the stored total below relies on the new value.
        EXPECT_EQ(context().runFailCount, ++fails);
        // Counted in the stored totals as it ends, whatever its log did.
        EXPECT_EQ(readRecordCounters(station_.ini, context().otherIniPath).fail, fails);
    }
    // This is the path of the unknown-format case, which must leave no file behind.
    EXPECT_FALSE(std::filesystem::exists(station_.work.file("Log/x.log")));
}

TEST_F(RunLogTest, TextIsCp950WithCrLf) {
    context().run.logFormat = station::LogFormat::kType01;
    context().slotLogFile[0] = "Log/cp.txt";
    context().slotSerial[0] = "\xE5\xBA\x8F\xE8\x99\x9F";  // 序號
    // Both line feeds must reach the file as CR LF, including the one that ends the text.
    context().slotLogSummary[0] = "a\nb\n";
    finish(0, true, "Chip Done");
    const std::string log = station_.logFile("cp.txt");
    // The serial is UTF-8 in the context and CP950 in the file, directly behind the label at the
    // very start.
    EXPECT_EQ(log.rfind("S/N:" + platform::utf8ToCp950("\xE5\xBA\x8F\xE8\x99\x9F") + "\r\n", 0),
              0u);
    EXPECT_NE(log.find("a\r\nb\r\n"), std::string::npos);
}

}  // namespace
}  // namespace qv::records
