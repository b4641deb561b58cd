// SPDX-License-Identifier: Apache-2.0
// The journal's records and their completion: a record whose place was
// taken is placed again, two records of identical rows both land, a file in
// the journal that is no record is set aside, and the bytes of a record
// read back as the same record.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/ini_store.h"
#include "records/counters.h"
#include "records/result_table.h"
#include "records/slot_journal.h"
#include "records/slot_record_keeper.h"
#include "support/run_station.h"
#include "support/temp_dir.h"

namespace qv::records {
namespace {

namespace fs = std::filesystem;
using station::ResultField;

std::vector<std::string> crLfLines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(bytes.substr(start, end - start));
    }
    return lines;
}

class SlotJournalTest : public ::testing::Test {
  protected:
    SlotRecord rowRecord(const std::string& id, int slot) {
        SlotRecord r;
        r.id = id;
        r.runStamp = "20240131-010000.000";
        r.slot = slot;
        r.passed = true;
        r.kind = SlotRecordKind::kRow;
        r.file = table_;
        station::resetResultRecord(r.fields);
        r.fields[ResultField::kResult] = "PASS";
        stampResultRecord(r.fields, clock_);
        wrapTextFieldsInApostrophes(r.fields);
        return r;
    }
    RecordTargets targets() { return {ini_, dir_.file("Other.ini"), nullptr, sink_}; }

    qv::testing::TempDir dir_;
    platform::ManualClock clock_{{2024, 1, 31, 8, 5, 9, 0}};
    platform::IniStore ini_;
    qv::testing::RecordingSink sink_;
    std::string table_ = dir_.file("t.log");
};

TEST_F(SlotJournalTest, IdenticalRowsOfTwoSlotsBothLandAndNumberOn) {
    SlotRecordKeeper keeper(dir_.path().string());
    for (int slot : {0, 1}) {
        SlotRecord r = rowRecord("a/" + std::to_string(slot), slot);
        keeper.prepare(r);
        keeper.keep(std::move(r), targets());
    }
    const std::vector<std::string> lines = crLfLines(qv::testing::readBytes(table_));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1].substr(5), lines[2].substr(5));  // the same row but its NO.
    EXPECT_EQ(lines[2].substr(0, 5), "0002\t");
    EXPECT_EQ(readRecordCounters(ini_, dir_.file("Other.ini")).pass, 2);
}

TEST_F(SlotJournalTest, ARecordWhosePlaceWasTakenIsPlacedAgainAtTheEnd) {
    // Kept and placed, then stopped before its row, as a kill would.
    {
        SlotRecordKeeper stopped(dir_.path().string(),
                                 [](std::string_view point) { return point != "row"; });
        SlotRecord r = rowRecord("b/1", 0);
        stopped.prepare(r);
        stopped.keep(std::move(r), targets());
    }
    ASSERT_FALSE(fs::exists(table_));
    // Meanwhile another program starts the table with a row of its own.
    qv::testing::writeBytes(table_, resultTableHeader().substr(0, resultTableHeader().size() - 1) +
                                        "\r\n0001\tforeign\r\n");
    SlotRecordKeeper keeper(dir_.path().string());
    const RecordsLeft left = keeper.complete(targets(), false);
    EXPECT_EQ(left.waiting, 0);
    const std::vector<std::string> lines = crLfLines(qv::testing::readBytes(table_));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "0001\tforeign");
    EXPECT_EQ(lines[2].substr(0, 5), "0002\t");
    EXPECT_EQ(crLfLines(qv::testing::readBytes(table_ + ".slots")),
              std::vector<std::string>{"0002\t1\t20240131-010000.000"});
    EXPECT_EQ(readRecordCounters(ini_, dir_.file("Other.ini")).pass, 1);
    // Completing again finds everything in place.
    EXPECT_EQ(keeper.complete(targets(), false).waiting, 0);
    EXPECT_EQ(crLfLines(qv::testing::readBytes(table_)).size(), 3u);
}

TEST_F(SlotJournalTest, AFileInTheJournalThatIsNoRecordIsSetAside) {
    const fs::path journal = dir_.path() / kJournalFolderName;
    fs::create_directories(journal);
    qv::testing::writeBytes((journal / "00000000000000000007.slot").string(), "not a record\n");
    SlotRecordKeeper keeper(dir_.path().string());
    EXPECT_EQ(keeper.complete(targets(), false).waiting, 0);
    EXPECT_TRUE(fs::exists(journal / "00000000000000000007.slot.bad"));
    EXPECT_TRUE(sink_.contains(
        "ALERT Unreadable slot record kept as Journal/00000000000000000007.slot.bad"));
    // The next record is numbered after it, never over it.
    SlotRecord r = rowRecord("c/1", 0);
    keeper.prepare(r);
    keeper.keep(std::move(r), targets());
    EXPECT_TRUE(fs::exists(journal / "00000000000000000007.slot.bad"));
}

TEST(SlotRecordText, ARecordReadsBackAsItWasAndTornOrForeignBytesAreRefused) {
    SlotRecord r;
    r.id = "20240131-010000.000/3/0badf00d";
    r.runStamp = "20240131-010000.000";
    r.slot = 2;
    r.passed = false;
    r.kind = SlotRecordKind::kBlock;
    r.file = "Log/a\\b=c.txt";
    r.fileAppend = {42, "line\r\n\ttab\\ and \xA4\xA4\n"};
    r.lineRow = "[\"x\",null]";
    const std::string bytes = encodeSlotRecord(r);
    SlotRecord back;
    ASSERT_TRUE(decodeSlotRecord(bytes, back));
    EXPECT_EQ(encodeSlotRecord(back), bytes);
    EXPECT_EQ(back.fileAppend.text, r.fileAppend.text);
    EXPECT_EQ(back.fileAppend.offset, 42);
    for (const std::string& bad : {bytes.substr(0, bytes.size() - 4), bytes + "x=1\n",
                                   std::string("QV250 slot record 1\nend\n"),
                                   bytes.substr(0, bytes.find("slot=")) + "slot=8" +
                                       bytes.substr(bytes.find("\n", bytes.find("slot=")))}) {
        EXPECT_FALSE(decodeSlotRecord(bad, back));
    }
}

}  // namespace
}  // namespace qv::records

namespace qv::records {
namespace {

TEST(WritePointHook, StopsAtTheNthWriteOfItsNameAndOnlyThere) {
    int stops = 0;
    const WritePointHook hook = hookAtWritePoint("row:2", [&stops] { ++stops; });
    ASSERT_TRUE(hook);
    EXPECT_TRUE(hook("row"));
    EXPECT_TRUE(hook("index"));
    EXPECT_FALSE(hook("row"));
    EXPECT_EQ(stops, 1);
    for (const char* bad : {"", "row", "row:", ":2", "row:0", "row:x", "row:2x"}) {
        EXPECT_FALSE(hookAtWritePoint(bad, [] {})) << bad;
    }
}

}  // namespace
}  // namespace qv::records
