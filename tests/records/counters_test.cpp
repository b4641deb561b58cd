// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <string>

#include "records/counters.h"
#include "support/run_station.h"

namespace qv::records {
namespace {

using qv::testing::Station;

// Checks the pass and fail totals that are kept in the [Record] section of an INI file, next to
// the counts of the current run, which live in the context. Adding a slot reads the stored total,
// raises it by one and writes it back, and publishing sends both totals and then both run counts
// as one COUNTERS line. The file is the only home of the totals, and a write that fails is
// reported through the sink.
TEST(Counters, EachSlotIsAddedToTheStoredTotalsAndPublishShowsThem) {
    Station s;
    s.ini.writeInt(s.context.otherIniPath, "Record", "PASS", 3);
    s.ini.writeInt(s.context.otherIniPath, "Record", "FAIL", 1);
    for (const bool passed : {true, false, true}) {
        EXPECT_EQ(addToRecordCounters(s.ini, s.context.otherIniPath, passed, s.sink), 0);
    }
    s.context.runPassCount = 2;
    s.context.runFailCount = 1;
    const station::Counters c = publishCounters(s.context);
    // The stored 3 plus two passes; the fails go from 1 to 2.
    EXPECT_EQ(c.totalPass, 5);
    EXPECT_EQ(c.totalFail, 2);
    EXPECT_EQ(s.sink.lines(), std::vector<std::string>{"COUNTERS 5 2 2 1"});
    const RecordTotals stored = readRecordCounters(s.ini, s.context.otherIniPath);
    EXPECT_EQ(stored.pass, 5);
    EXPECT_EQ(stored.fail, 2);
}

TEST(Counters, StartUpLoadShowsTheTotalsAndCreatesMissingKeys) {
    Station s;
    // With no file at the start, publishing itself has to create both keys. The "missing" below is
    // the default that an absent key would give.
    ASSERT_FALSE(std::filesystem::exists(s.context.otherIniPath));
    publishCounters(s.context);
    EXPECT_EQ(s.sink.lines(), std::vector<std::string>{"COUNTERS 0 0 0 0"});
    EXPECT_EQ(s.ini.getString(s.context.otherIniPath, "Record", "PASS", "missing", 16), "0");
    EXPECT_EQ(s.ini.getString(s.context.otherIniPath, "Record", "FAIL", "missing", 16), "0");
}

TEST(Counters, StartUpLoadReadsTheTotalsAndStoresThemBackWithoutPublishing) {
    Station s;
    qv::testing::writeBytes(s.context.otherIniPath, "[Record]\r\nPASS=5\r\n");
    const RecordTotals loaded = loadRecordCounters(s.ini, s.context.otherIniPath, s.sink);
    EXPECT_EQ(loaded.pass, 5);
    EXPECT_EQ(loaded.fail, 0);
    // PASS goes back unchanged and the absent FAIL is added as 0.
    EXPECT_EQ(qv::testing::readBytes(s.context.otherIniPath), "[Record]\r\nPASS=5\r\nFAIL=0\r\n");
    EXPECT_TRUE(s.sink.lines().empty());
}

TEST(Counters, AFailedStoreNamesOtherIni) {
    Station s;
    // The parent folder doesn't exist, so the write fails with the system's text for that, whoever
    // runs the test.
    const std::string unwritable = s.context.workDir + "/no such folder/Other.ini";
    const std::vector<std::string> alert{
        "ALERT Fail to write Other.ini: No such file or directory"};
    loadRecordCounters(s.ini, unwritable, s.sink);
    EXPECT_EQ(s.sink.lines(), alert);
    // Emptied after each step, so each call has to raise its own alert.
    s.sink.clear();
    clearRecordCounters(s.ini, unwritable, s.sink);
    EXPECT_EQ(s.sink.lines(), alert);
    s.sink.clear();
    EXPECT_NE(addToRecordCounters(s.ini, unwritable, true, s.sink), 0);
    EXPECT_EQ(s.sink.lines(), alert);
}

TEST(Counters, TotalChangedInTheFileBetweenSlotsIsRespected) {
    Station s;
    addToRecordCounters(s.ini, s.context.otherIniPath, true, s.sink);
    // The next add must start from this 100 and reach 101; a total remembered from the first add
    // would give 2.
    s.ini.writeInt(s.context.otherIniPath, "Record", "PASS", 100);
    addToRecordCounters(s.ini, s.context.otherIniPath, true, s.sink);
    EXPECT_EQ(readRecordCounters(s.ini, s.context.otherIniPath).pass, 101);
}

TEST(Counters, ResetRecordZeroesTheTotalsButNotTheRunCounts) {
    Station s;
    writeRecordCounters(s.ini, s.context.otherIniPath, 7, 2);
    s.context.runPassCount = 4;
    resetRecord(s.context);
    // The line shows zeros for the run too, while the context's count stays 4, as checked below.
    EXPECT_EQ(s.sink.lines(), std::vector<std::string>{"COUNTERS 0 0 0 0"});
    const RecordTotals stored = readRecordCounters(s.ini, s.context.otherIniPath);
    EXPECT_EQ(stored.pass, 0);
    EXPECT_EQ(stored.fail, 0);
    EXPECT_EQ(s.context.runPassCount, 4);
}

}  // namespace
}  // namespace qv::records
