// SPDX-License-Identifier: Apache-2.0
// Result rows, log blocks and totals on a disk that fills up or is mounted
// read-only: a real tmpfs, so the short writes are the kernel's own.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "records/counters.h"
#include "records/result_table.h"
#include "records/run_log.h"
#include "records/run_log_file.h"
#include "records/slot_record_keeper.h"
#include "support/run_station.h"
#include "support/scratch_mount.h"
#include "support/temp_dir.h"

namespace qv::records {
namespace {

namespace fs = std::filesystem;
using test_support::ScratchMount;

// Writes result rows, logs and totals to a small mounted disk that is first filled up or made
// read-only and later takes writes again. Two rules are checked: a failed append leaves no part of
// a row and no new empty file behind, and a slot's record that can't be stored waits in a journal
// until it can. Each disk is made by SCRATCH_MOUNT, which skips the test where mounting isn't
// possible. Most checks come after the disk has recovered, when numbering, headers and totals must
// go on as if nothing had happened.
station::ResultRecord freshRecord() {
    station::ResultRecord record;
    station::resetResultRecord(record);
    record[station::ResultField::kSerialNumber] = "0099";
    return record;
}

std::vector<std::string> linesOf(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The start moves two bytes past each CR LF, so after the loop it equals the size only if the
    // text ends with a line end. Bytes left over are a torn row.
    for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(bytes.substr(start, end - start));
    }
    EXPECT_EQ(start, bytes.size()) << "a line without its CR LF";
    return lines;
}

// A macro because GTEST_SKIP returns from the function it is in, which has to be the test itself.
// It declares two variables in the test's scope, so it can be used once per test, and the disk
// lives until the test ends.
#define SCRATCH_MOUNT(name, bytes)                              \
    std::string why;                                            \
    const auto name = ScratchMount::make((bytes), why);         \
    if (!name) {                                                \
        GTEST_SKIP() << "cannot mount a scratch disk: " << why; \
    }

TEST(FullDisk, TornRowIsCutBackAndTheTableStaysWhole) {
    SCRATCH_MOUNT(disk, 64 * 1024);
    const std::string table = disk->file("t.log");
    platform::ManualClock clock({2024, 1, 31, 8, 5, 9, 0});
    ResultTableWriter writer;
    station::ResultRecord record = freshRecord();
    // This row goes in while there is room, so the table has its header and a partly used last
    // page before the disk is filled.
    ASSERT_EQ(writer.appendResultRow(record, table, clock).number, 1);
    ASSERT_GT(disk->fill("filler"), 0u);

    // Rows go on into the table's last page until one reaches past it.
    int rows = 1;
    // Outlives the loop, because its error ends the loop and is checked afterwards.
    AppendedRow row;
    for (int i = 0; i < 100 && row.error == 0; ++i) {
        // A tmpfs hands out whole pages, so a full disk still takes rows that fit the table's last
        // one. The row that doesn't fit may be written in part, and the table must then be cut
        // back to this size.
        const auto before = fs::file_size(table);
        record = freshRecord();
        row = writer.appendResultRow(record, table, clock);
        if (row.error == 0) {
            EXPECT_EQ(row.number, ++rows);
        } else {
            EXPECT_EQ(fs::file_size(table), before);
        }
    }
    // This also shows that the full disk ended the loop and not its limit of 100 rows.
    EXPECT_EQ(row.error, ENOSPC);
    EXPECT_EQ(row.number, -1);

    // With room again the next row stands on a line of its own, numbered on.
    fs::remove(disk->file("filler"));
    record = freshRecord();
    // Only stored rows were counted, so the refused row has used up no number.
    EXPECT_EQ(writer.appendResultRow(record, table, clock).number, rows + 1);
    const std::vector<std::string> lines = linesOf(qv::testing::readBytes(table));
    // The header, the rows counted above and the one just added.
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(rows + 2));
    for (std::size_t n = 1; n < lines.size(); ++n) {
        EXPECT_EQ(lines[n].rfind(platform::formatText("%04zu\t", n), 0), 0u) << lines[n];
        // 34 tabs part 35 fields; a cut row or two rows run together would have another count.
        EXPECT_EQ(std::count(lines[n].begin(), lines[n].end(), '\t'), 34) << lines[n];
    }
}

TEST(FullDisk, NewFileThatCannotTakeItsFirstBlockIsNotLeftBehind) {
    SCRATCH_MOUNT(disk, 64 * 1024);
    // Filled before the table exists, so not even its first page can be had.
    disk->fill("filler");
    const std::string table = disk->file("t.log");
    platform::ManualClock clock({2024, 1, 31, 8, 5, 9, 0});
    ResultTableWriter writer;
    station::ResultRecord record = freshRecord();
    EXPECT_EQ(writer.appendResultRow(record, table, clock).error, ENOSPC);
    // Plain log files follow the same rule as the table.
    EXPECT_EQ(appendToFile(disk->file("b.log"), std::string(100, 'x')), ENOSPC);
    EXPECT_FALSE(fs::exists(table));
    EXPECT_FALSE(fs::exists(disk->file("b.log")));

    // Else the next row would find an empty table and get no header.
    fs::remove(disk->file("filler"));
    record = freshRecord();
    EXPECT_EQ(writer.appendResultRow(record, table, clock).number, 1);
    EXPECT_EQ(qv::testing::readBytes(table).rfind("NO.\tDate", 0), 0u);
}

TEST(ReadOnlyDisk, SlotRecordNamesEveryFileItCouldNotWriteAndWaitsForTheDisk) {
    qv::testing::Station station;
    SCRATCH_MOUNT(disk, 64 * 1024);
    station::StationContext& context = station.context;
    context.otherIniPath = disk->file("Other.ini");
    context.runStamp = "20240131-010000.000";
    const RecordTargets targets{station.ini, context.otherIniPath, nullptr, station.sink};
    // Other.ini stays on the disk from one format to the next, so its total goes on: 1 after the
    // first and 2 after the second.
    int expectedTotal = 0;
    for (const station::LogFormat format :
         {station::LogFormat::kType02, station::LogFormat::kDefault}) {
        SCOPED_TRACE(static_cast<int>(format));
        ASSERT_TRUE(disk->setReadOnly(true));
        station.sink.clear();
        context.run.logFormat = format;
        context.slotLogFile[0] = disk->file("t.log");
        // The journal is in the station's own work folder, which stays writable. Only the log and
        // Other.ini are on the read-only disk.
        SlotRecordKeeper keeper(context.workDir);
        keeper.keep(slotRecordOf(context, 0, true), targets);
        std::vector<std::string> expected{"ALERT Fail to write " + disk->file("t.log") +
                                          ": Read-only file system"};
        // The default format adds a message box to the alert for the log. The list is compared in
        // order, so it has to come before the alert for Other.ini.
        if (format == station::LogFormat::kDefault) {
            expected.push_back("BOX Fail to Write Log");
        }
        expected.push_back("ALERT Fail to write Other.ini: Read-only file system");
        EXPECT_EQ(station.sink.lines(), expected);
        // The disk is still read-only, so this try must leave the record waiting and not drop it.
        EXPECT_EQ(keeper.complete(targets, true).waiting, 1);

        // The journal kept it: once the disk takes writes again, all of it lands.
        ASSERT_TRUE(disk->setReadOnly(false));
        EXPECT_FALSE(fs::exists(disk->file("t.log")));
        const RecordsLeft left = keeper.complete(targets, true);
        EXPECT_EQ(left.waiting, 0);
        EXPECT_EQ(left.lost, 0);
        // One pass is added per format, although storing it was tried more than once.
        EXPECT_EQ(readRecordCounters(station.ini, context.otherIniPath).pass, ++expectedTotal);
        EXPECT_TRUE(fs::exists(disk->file("t.log")));
        // The table goes together with its slot index, so the next format starts with neither.
        fs::remove(disk->file("t.log"));
        fs::remove(disk->file("t.log.slots"));
    }
}

// A record the journal could not take is lost for the journal's failure, not
// for an earlier one (Other.ini) that only made another record wait.
TEST(ReadOnlyDisk, LostRecordsNameTheJournalsFailureAndTheWaitingOnesTheirOwn) {
    qv::testing::Station station;
    SCRATCH_MOUNT(disk, 64 * 1024);
    station::StationContext& context = station.context;
    // Here the work folder is on the disk too, so the journal fails with it once it is read-only.
    context.workDir = disk->path().string();
    context.otherIniPath = disk->file("Other.ini");
    context.runStamp = "20240131-010000.000";
    context.run.logFormat = station::LogFormat::kType02;
    context.slotLogFile[0] = context.slotLogFile[1] = disk->file("t.log");
    std::ofstream(disk->file("Other.ini"), std::ios::binary) << "[Record]\r\nPASS=0\r\n";
    // The disk is still writable at this point, and only Other.ini refuses, which gives the first
    // record a failure of a different kind.
    fs::permissions(disk->file("Other.ini"),
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const RecordTargets targets{station.ini, context.otherIniPath, nullptr, station.sink};
    SlotRecordKeeper keeper(context.workDir);
    // Slot 0 finds a working journal, so its record waits for Other.ini alone.
    keeper.keep(slotRecordOf(context, 0, true), targets);
    ASSERT_TRUE(disk->setReadOnly(true));
    // Slot 1 comes when the journal can't take an entry either, so its record is lost. The failure
    // below names that entry, number 2.
    keeper.keep(slotRecordOf(context, 1, true), targets);
    const RecordsLeft left = keeper.complete(targets, true);
    ASSERT_TRUE(disk->setReadOnly(false));
    EXPECT_EQ(left.lost, 1);
    EXPECT_EQ(left.waiting, 1);
    EXPECT_EQ(left.failure,
              "Fail to write Journal/00000000000000000002.slot: Read-only file system");
    EXPECT_EQ(left.waitingFailure, "Fail to write Other.ini: Permission denied");
}

}  // namespace
}  // namespace qv::records
