// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "records/counters.h"
#include "records/result_statistics.h"
#include "records/result_table_reader.h"
#include "records/run_log.h"
#include "run/run_orchestration.h"
#include "support/run_station.h"
#include "support/text_count.h"

namespace qv::run {
namespace {

using qv::testing::countOf;
using qv::testing::MpRun;
using qv::testing::mpSettings;
using qv::testing::qcBlock;
using qv::testing::Station;

// Drives a simulated station through whole runs and reads back what they left behind: log files,
// the result table, its slot index and the pass and fail counters. The usual order is scan, select
// a number of slots, run, then compare, since the serials and rows come from the slots selected
// before the run. The splitter turns a file's bytes into rows at each CR LF and drops a tail that
// lacks one, so the row counts cover finished rows only. A second run on the same station shows
// what is appended, numbered on or added up rather than begun anew.
std::vector<std::string> tableRows(const std::string& bytes) {
    std::vector<std::string> rows;
    std::size_t start = 0;
    for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
        rows.push_back(bytes.substr(start, end - start));
    }
    return rows;
}

TEST(RunRecords, BySerialNamesOneFilePerSerialAndAppendsOnTheNextRun) {
    Station s;
    s.scan();
    s.select(2);
    // Both runs use these same settings, so they hand out the same serials, 0099 and 0100, and
    // meet the same two files.
    const station::RunRequest settings = mpSettings(s.ini, {.logNaming = records::kLogBySerial});
    ASSERT_TRUE(s.run(settings, qcBlock(station::kModeMp)));
    ASSERT_TRUE(s.run(settings, qcBlock(station::kModeMp)));
    for (const char* serial : {"0099", "0100"}) {
        const std::string log = s.logFile(std::string(serial) + ".txt");
        // Two headings in one file mean that the second run appended; an overwritten file would
        // hold one.
        EXPECT_EQ(countOf(log, std::string("Log File : ") + serial + ".txt\r\n"), 2) << serial;
        EXPECT_EQ(countOf(log, std::string("Require\t") + serial + "\t110B\t382C\t"), 2);
    }
    // Counts the folder's entries: one file for each of the two serials and no further log beside
    // them.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(s.work.path() / "Log"),
                            std::filesystem::directory_iterator()),
              2);
}

TEST(RunRecords, BarcodesBecomeTheSerialsAndTheFileNames) {
    Station s;
    s.scan();
    s.select(2);
    // What the barcode dialogs leave behind, slot by slot.
    s.context.slotSerial[0] = "QV25000001";
    // A barcode is free text, and this one holds a path step. Used as a file name unchanged, it
    // would lead out of the Log folder.
    s.context.slotSerial[1] = "../QV25000002";
    station::RunRequest settings = mpSettings(s.ini, {.serialStart = "QV25******",
                                                      .serialType = 0,
                                                      .logFormat = 1,
                                                      .logNaming = records::kLogBySerial});
    ASSERT_TRUE(s.run(settings, qcBlock(station::kModeMp)));
    EXPECT_EQ(s.context.runPassCount, 2);  // verify compared the stamped barcodes
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // that the log begins with this text.
    EXPECT_EQ(s.logFile("QV25000001.txt").rfind("S/N:QV25000001\r\nRESULT:Pass\r\n", 0), 0u);
    // Only the file name is altered; the S/N line inside still shows the barcode as it was
    // scanned.
    EXPECT_EQ(s.logFile("__QV25000002.txt").rfind("S/N:../QV25000002\r\nRESULT:Pass\r\n", 0), 0u);
    // This is where the second log would land if the path step in its barcode were followed.
    EXPECT_FALSE(std::filesystem::exists(s.work.path() / "QV25000002.txt"));
}

TEST(RunRecords, EachTableRowKeepsItsSlotAndRunForTheStatistics) {
    Station s;
    s.scan();
    s.select(3);
    const station::RunRequest settings = mpSettings(s.ini, {.verify = false, .logFormat = 2});
    ASSERT_TRUE(s.run(settings, qcBlock(station::kModeMp)));
    // Moves the manual clock on between the runs, so their records lie at least 1.5 seconds apart.
    s.clock.manual().advanceMs(1500);
    ASSERT_TRUE(s.run(settings, qcBlock(station::kModeMp)));
    const std::vector<std::string> index = tableRows(s.logFile(s.today() + ".slots"));
    // Three slots in two runs give six lines. The index has no heading line, unlike the table
    // itself.
    ASSERT_EQ(index.size(), 6u);
    records::LogFolderSource source((s.work.path() / "Log").string());
    // Starts at a value other than success, so the 0 expected below must have been set by the
    // call.
    int error = -1;
    const records::Statistics stats = records::statisticsFrom(source, {}, error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(stats.rows, 6);
    EXPECT_EQ(stats.runs, 2);
    // Slots count from 1 in the statistics, so three selected slots fill entries 1 to 3 and entry
    // 0 stays empty.
    for (int slot = 1; slot <= 3; ++slot) {
        EXPECT_EQ(stats.slots[slot].pass, 2) << slot;
    }
    EXPECT_EQ(stats.slots[0].total(), 0);
}

TEST(RunRecords, RunsStartedWithinOneMillisecondAreStillTwoRuns) {
    Station s;
    std::vector<std::string> stamps;
    for (int run = 0; run < 3; ++run) {
        run::clearRunFields(s.context);  // the clock does not move in between
        stamps.push_back(s.context.runStamp);
    }
    // The stamps are compared as text, which follows time order only while all have the same
    // width; the length check below belongs to this.
    EXPECT_LT(stamps[0], stamps[1]);
    EXPECT_LT(stamps[1], stamps[2]);
    EXPECT_EQ(stamps[0].size(), std::string("20261218-093000.000").size());
}

TEST(RunRecords, ResultTableRowsAcrossRuns) {
    Station s;
    s.scan();
    s.select(3);
    const station::RunRequest settings = mpSettings(s.ini, {.verify = false, .logFormat = 2});
    ASSERT_TRUE(s.run(settings, qcBlock(station::kModeMp)));
    ASSERT_TRUE(s.run(settings, qcBlock(station::kModeMp)));
    const std::vector<std::string> rows = tableRows(s.logFile(s.today()));
    // One heading row and two runs of three slots: 1 + 2 * 3 = 7.
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[0].rfind("NO.\tDate    \tTime    \tResult\t", 0), 0u);
    std::vector<std::string> serials;
    for (int i = 1; i <= 6; ++i) {
        SCOPED_TRACE(rows[i]);
        std::vector<std::string> f;
        std::size_t start = 0;
        for (std::size_t end; (end = rows[i].find('\t', start)) != std::string::npos;
             start = end + 1) {
            f.push_back(rows[i].substr(start, end - start));
        }
        // The last field has no tab after it, so the loop leaves it over: 34 tabs make 35 fields.
        f.push_back(rows[i].substr(start));
        ASSERT_EQ(f.size(), 35u);
        // The number goes on across runs: the first row of the second run is row 4 and reads
        // "0004".
        EXPECT_EQ(f[0], platform::formatText("%04d", i));
        EXPECT_EQ(f[3], "PASS");
        EXPECT_EQ(f[4], "N/A");
        EXPECT_EQ(f[8], "'110B'");
        EXPECT_EQ(f[12], "'0812'");
        serials.push_back(f[6]);
        // Verify is switched off and the run has no disk test, so these columns hold only dashes,
        // bare or in quotes. The index counts from 0 and the message from 1: f[13] is reported as
        // column 14.
        for (int c = 13; c <= 32; ++c) {  // verify and QC columns
            EXPECT_TRUE(f[c] == "----" || f[c] == "'----'") << "column " << c + 1;
        }
        EXPECT_EQ(f[33], "0");
        EXPECT_EQ(f[34], "0");
    }
    // Sorting makes the check independent of the order in which the slots wrote their rows.
    std::sort(serials.begin(), serials.end());
    EXPECT_EQ(serials, (std::vector<std::string>{"'0099'", "'0099'", "'0100'", "'0100'", "'0101'",
                                                 "'0101'"}));
}

TEST(RunRecords, CountersAcrossRunsAndAfterResetRecord) {
    platform::sim::StationDescription setup = platform::sim::defaultStationDescription();
    setup.bridges.resize(3);
    setup.bridges[2].disks[0].label = "OTHER";  // fails its QC test
    Station s(setup);
    s.scan();
    s.select(3);
    ASSERT_TRUE(s.run(station::RunRequest{}, qcBlock(station::kModeSata)));
    // The first pair is the running total of passes and fails, the second pair this run alone.
    // They agree here because it is the first run.
    EXPECT_EQ(s.sink.lines().back(), "COUNTERS 2 1 2 1");
    ASSERT_TRUE(s.run(mpSettings(s.ini), qcBlock(station::kModeMp)));
    // This run has no disk test, so the wrong label does no harm and all three slots pass: 2 + 3 =
    // 5 passes in total, still 1 fail, and 3 and 0 for the run.
    EXPECT_EQ(s.sink.lines().back(), "COUNTERS 5 1 3 0");

    records::resetRecord(s.context);
    EXPECT_EQ(s.sink.lines().back(), "COUNTERS 0 0 0 0");
    s.select(2);
    ASSERT_TRUE(s.run(mpSettings(s.ini), qcBlock(station::kModeMp)));
    EXPECT_EQ(s.sink.lines().back(), "COUNTERS 2 0 2 0");
    // The default of -1 tells a missing key from a stored count, which matters most for the 0
    // expected under FAIL.
    EXPECT_EQ(s.ini.getInt(s.context.otherIniPath, "Record", "PASS", -1), 2);
    EXPECT_EQ(s.ini.getInt(s.context.otherIniPath, "Record", "FAIL", -1), 0);
}

}  // namespace
}  // namespace qv::run
