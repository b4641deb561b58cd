// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "records/result_statistics.h"
#include "records/result_table.h"
#include "records/result_table_reader.h"
#include "records/run_log_file.h"
#include "records/statistics_text.h"
#include "support/result_table_fixture.h"
#include "support/temp_dir.h"

namespace qv::records {
namespace {

using qv::testing::FixtureRow;
using qv::testing::fixtureRowText;
using qv::testing::writeFixtureTable;
using station::ResultField;

// Checks the statistics of result logs on their way from the files to the printed report. A
// LogFolderSource picks the tables of a folder, joins their rows with the slot index files and
// hands each row to a callback; the statistics turn rows into counts, failure reasons, speed
// percentiles, repeated serials and slots that stand out. This fixture goes the whole way over a
// written log folder. Later tests feed text to the parser or rows made in memory to the figures,
// for cases that are awkward to set up as files.
class LogFolderStatistics : public ::testing::Test {
  protected:
    // A bound of 0 leaves that end of the range open, so an empty range reads all dates.
    Statistics read(DateRange range) {
        LogFolderSource source(log_);
        // Starts at a value that fails the check, so a call that never sets it is noticed.
        int error = -1;
        Statistics stats = statisticsFrom(source, range, error);
        EXPECT_EQ(error, 0);
        return stats;
    }
    qv::testing::TempDir dir_;
    // Has to come after dir_: members are initialised in the order they are declared, and this one
    // writes into that folder.
    std::string log_ = qv::testing::writeFixtureLog(dir_);
};

TEST_F(LogFolderStatistics, BothNamingSchemesGiveTheKnownFigures) {
    const Statistics s = read({});
    EXPECT_EQ(s.notes.tablesRead, 3);  // the Type 01 log is no table
    EXPECT_EQ(s.notes.tornLines, 1);
    ASSERT_EQ(s.notes.tornOrigins.size(), 1u);
    EXPECT_EQ(s.notes.tornOrigins[0], "20261218.log line 6");
    EXPECT_EQ(s.rows, 13);
    EXPECT_EQ(s.pass, 10);
    EXPECT_EQ(s.fail, 3);
    EXPECT_EQ(s.runs, 3);
    // The run comes from the slot index, so a row without an index entry counts as a row but
    // belongs to no run.
    EXPECT_EQ(s.rowsWithoutRun, 1);
    // Slot n is at index n, and index 0 takes the rows whose slot isn't known. The three fails are
    // two of slot 3 and one of slot 4.
    EXPECT_EQ(s.slots[1].pass, 3);
    EXPECT_EQ(s.slots[3].pass, 1);
    EXPECT_EQ(s.slots[3].fail, 2);
    EXPECT_EQ(s.slots[4].pass, 2);
    EXPECT_EQ(s.slots[4].fail, 1);
    EXPECT_EQ(s.slots[0].pass, 1);  // the by-serial table has no slot index

    ASSERT_EQ(s.reasons.size(), 2u);
    EXPECT_EQ(s.reasons[0].reason, "No disk with the profile's volume label was found.");
    EXPECT_EQ(s.reasons[0].errorCode, "452");
    EXPECT_EQ(s.reasons[0].count, 2);
    // Reasons come with the most frequent first, each with the share reached so far: 2 of 3 fails
    // are 66.67 percent, and the third makes it 100.
    EXPECT_NEAR(s.reasons[0].cumulativePercent, 66.67, 0.01);
    EXPECT_EQ(s.reasons[1].reason, "Write Flash Fail");
    EXPECT_EQ(s.reasons[1].errorCode, "112");
    EXPECT_DOUBLE_EQ(s.reasons[1].cumulativePercent, 100.0);

    const SpeedFigures& read = s.speeds[0].read;
    EXPECT_EQ(s.speeds[0].name, "SATA");
    // Fewer than the 13 rows, as a row without a measured speed gives no reading.
    EXPECT_EQ(read.all.count, 11);
    EXPECT_EQ(read.perSlot[1].count, 3);
    EXPECT_DOUBLE_EQ(read.perSlot[1].median, 302.0);
    // Of the three readings 300, 302 and 304 the 5th percentile lies at rank 0.05 * 2 = 0.1, a
    // tenth of the way from 300 to 302. The 95th lies at rank 1.9, nine tenths of the way from 302
    // to 304.
    EXPECT_DOUBLE_EQ(read.perSlot[1].p5, 300.2);
    EXPECT_DOUBLE_EQ(read.perSlot[1].p95, 303.8);
    EXPECT_EQ(s.speeds[1].read.all.count, 0);

    // 13 rows with one serial used twice make 12 serials.
    EXPECT_EQ(s.serialsUsed, 12);
    ASSERT_EQ(s.duplicates.size(), 1u);
    EXPECT_EQ(s.duplicates[0].serial, "0099");  // apostrophes are the table's, not the serial's
    // An origin is the file, the row's number and its result. The two uses are in different
    // tables, so serials must be compared across the whole folder.
    EXPECT_EQ(s.duplicates[0].origins,
              (std::vector<std::string>{"0099.txt:0001 (PASS)", "20261218.log:0002 (PASS)"}));
}

TEST_F(LogFolderStatistics, DatesBoundTheRowsBothEndsIncluded) {
    EXPECT_EQ(read({20261218, 20261218}).rows, 9);
    EXPECT_EQ(read({20261218, 20261218}).runs, 2);
    // The 4 rows up to the 17th and the 9 of the 18th make up all 13.
    EXPECT_EQ(read({0, 20261217}).rows, 4);
    EXPECT_EQ(read({20261219, 0}).rows, 0);
}

TEST(LogFolderSource, ReadsOnlyTheDayTablesThatCanHoldTheRange) {
    qv::testing::TempDir dir;
    std::filesystem::create_directories(dir.path() / "Log");
    // The date also fills the serial, so the rows don't count as repeats of each other.
    const auto row = [](const char* date) {
        return FixtureRow{1, "r", date, "PASS", "----", "0", date, "----", "----"};
    };
    // A run that went past midnight: its row is dated after its table's name.
    qv::testing::writeFixtureTable(dir.file("Log/20261231.log"), {row("20270101")});
    qv::testing::writeFixtureTable(dir.file("Log/20261230.log"), {row("20261230")});
    qv::testing::writeFixtureTable(dir.file("Log/20270102.log"), {row("20270102")});
    LogFolderSource source(dir.file("Log"));
    int error = -1;
    const Statistics s = statisticsFrom(source, {20270101, 20270101}, error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(s.rows, 1);
    // The table named after the day before has to be read, as its run may reach into the wanted
    // day. The one from two days before and the one from the day after can't hold a row of that
    // date.
    EXPECT_EQ(s.notes.tablesRead, 1);
}

// Rows are read a block at a time: a table larger than a block, rows that
// cross the block's end, a slot index whose numbering starts again (reset
// serials), and a CP950 reason decoded back.
TEST(LogFolderSource, RowsAcrossBlocksKeepTheirSlotsAndText) {
    qv::testing::TempDir dir;
    const std::filesystem::path log = dir.path() / "Log";
    std::filesystem::create_directories(log);
    std::vector<FixtureRow> rows;
    std::vector<std::string> runs;
    runs.reserve(6100);
    // The names are complete before the first c_str() is taken below, so no later push_back can
    // move a string that is pointed to.
    for (int i = 0; i < 6000; ++i) {
        runs.push_back("run" + std::to_string(i / 8));
    }
    for (int i = 0; i < 6000; ++i) {
        // Row i belongs to slot i % 8 + 1 and run i / 8, a pattern the callback can check without
        // a second list of slots. Row 4321 is the only fail and has the reason in Chinese.
        rows.push_back({i % 8 + 1, runs[static_cast<std::size_t>(i)].c_str(), "20261218",
                        i == 4321 ? "FAIL" : "PASS",
                        i == 4321 ? "\xE6\xB8\xAC\xE8\xA9\xA6" : "----", i == 4321 ? "250" : "0",
                        "1", "300.0", "200.0"});
    }
    const std::string path = (log / "20261218.log").string();
    writeFixtureTable(path, rows);
    // Numbering starts again after a reset: rows and index lines 1 and 2 once more.
    std::ofstream(path, std::ios::binary | std::ios::app)
        << fixtureRowText(1, {7, "again", "20261218", "PASS", "----", "0", "2", "1.0", "1.0"})
        << fixtureRowText(2, {3, "again", "20261218", "PASS", "----", "0", "3", "1.0", "1.0"});
    // Numbers 1 and 2 now occur twice in the index. A lookup by number alone would give the new
    // rows slots 1 and 2 of the first numbering instead of 7 and 3.
    std::ofstream(records::resultSlotIndexPath(path), std::ios::binary | std::ios::app)
        << "0001\t7\tagain\n0002\t3\tagain\n";
    // Guards the point of the test: with shorter rows the table might fit into one block, and no
    // row would cross a block's end.
    ASSERT_GT(std::filesystem::file_size(path), 1u << 20);

    LogFolderSource source(log.string());
    SourceNotes notes;
    int seen = 0;
    int wrongSlots = 0;
    std::string reason;
    std::vector<std::pair<int, std::string>> tail;
    EXPECT_EQ(source.readRows(
                  {},
                  [&](const ResultRow& row) {
                      // The rows from before the reset are checked by the pattern and only counted
                      // when wrong, which keeps a failure to one message. The two after it are
                      // collected and compared as a whole.
                      if (seen < 6000) {
                          wrongSlots += row.slot != seen % 8 + 1 ||
                                        row.run != runs[static_cast<std::size_t>(seen)];
                      } else {
                          tail.emplace_back(row.slot, row.run);
                      }
                      if (row.record[ResultField::kResult] == "FAIL") {
                          reason = row.record[ResultField::kReason];
                      }
                      ++seen;
                  },
                  notes),
              0);
    EXPECT_EQ(seen, 6002);
    EXPECT_EQ(wrongSlots, 0);
    EXPECT_EQ(notes.tornLines, 0);
    // The same UTF-8 bytes as in the fixture row, after having been CP950 in the file.
    EXPECT_EQ(reason, "\xE6\xB8\xAC\xE8\xA9\xA6");
    EXPECT_EQ(tail, (std::vector<std::pair<int, std::string>>{{7, "again"}, {3, "again"}}));
}

TEST(LogFolderSource, AMissingFolderIsAnErrorNotAnEmptyReport) {
    qv::testing::TempDir dir;
    // Only the parent folder exists. A wrong folder must not look like a folder without any work
    // in it.
    LogFolderSource source(dir.file("Log"));
    SourceNotes notes;
    EXPECT_EQ(source.readRows(
                  {}, [](const ResultRow&) {}, notes),
              3);
}

TEST(ResultTableParse, TornLinesAreSkippedAndGluedRowsRecovered) {
    const FixtureRow a{1, "r", "20261218", "PASS", "----", "0", "0001", "1.0", "1.0"};
    const std::string header = resultTableHeader();
    const std::string row1 = fixtureRowText(1, a);
    const std::string row3 = fixtureRowText(3, a);
    // A row broken off inside its result, "PA" of "PASS", and without a line end.
    const std::string cut = "0002\t20261218\t10:00:00\tPA";
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> numbers;
        int torn;
    };
    // A row counts only with the right number of fields and its line end. In the glued case the
    // cut row is torn, yet row 3 on the same line is found. A last line without its end is torn
    // although its fields are all there, and blank lines are neither rows nor torn.
    const Case cases[] = {
        {"closed torn line", header + row1 + cut + "\n" + row3, {"0001", "0003"}, 1},
        {"row glued behind a torn line", header + row1 + cut + row3, {"0001", "0003"}, 1},
        {"last line without its line end",
         header + row1 + row3.substr(0, row3.size() - 1),
         {"0001"},
         1},
        {"a field too many",
         header + row1 + row3.substr(0, row3.size() - 1) + "\tx\n",
         {"0001"},
         1},
        {"blank lines", header + "\n" + row1 + "\n", {"0001"}, 0},
    };
    for (const Case& c : cases) {
        // The cases are plain text, and encodeLogText gives the parser the bytes a log would hold.
        const ParsedTable table = parseResultTable(encodeLogText(c.text), "t.log");
        EXPECT_TRUE(table.isTable) << c.name;
        std::vector<std::string> numbers;
        for (const ResultRow& row : table.rows) {
            numbers.push_back(row.record[ResultField::kNo]);
        }
        EXPECT_EQ(numbers, c.numbers) << c.name;
        EXPECT_EQ(table.tornLines, c.torn) << c.name;
    }
    // Text that doesn't have the table's header is no table, so its lines aren't counted as torn.
    EXPECT_FALSE(parseResultTable(encodeLogText("\nQuorvane MP Tool\n"), "x.log").isTable);
}

TEST(ResultTableParse, SlotIndexKeepsOnlyWholeLines) {
    const std::vector<SlotIndexEntry> entries = parseSlotIndex(
        "0001\t3\tA\r\n"  // kept
        "0002\t9\tA\r\n"  // no slot 9
        "x\t1\tA\r\n"     // no number
        "0003\t1\r\n"     // no run
        "0004\t2\tB\n"    // LF alone is a line end too
        "0005\t4\tB");    // cut short
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].number, 1);
    EXPECT_EQ(entries[0].slot, 3);
    EXPECT_EQ(entries[0].run, "A");
    EXPECT_EQ(entries[1].number, 4);
    EXPECT_EQ(entries[1].slot, 2);
}

TEST(ResultTableParse, LogFileNamesOfBothSchemes) {
    EXPECT_TRUE(isLogFileName("20261218.log"));
    EXPECT_TRUE(isLogFileName("0099.txt"));
    // Seven digits are no date. The slot index next to a table must be refused too, or it would be
    // read as a table itself.
    EXPECT_FALSE(isLogFileName("2026121.log"));
    EXPECT_FALSE(isLogFileName("0099.txt.slots"));
    EXPECT_FALSE(isLogFileName("notes.log"));
}

TEST(Percentiles, LinearBetweenClosestRanks) {
    struct Case {
        std::vector<double> values;
        double p5, median, p95;
    };
    // Percentile p of n sorted values lies at rank p * (n - 1), on a straight line between
    // neighbours. For 10 to 50 the 5th is at rank 0.2, so 10 + 0.2 * 10 = 12, and the 95th at rank
    // 3.8, so 40 + 0.8 * 10 = 48. The first list is unsorted, so the order given must not matter.
    const Case cases[] = {
        {{50, 10, 40, 20, 30}, 12, 30, 48},
        {{7}, 7, 7, 7},
        {{1, 2}, 1.05, 1.5, 1.95},
    };
    for (const Case& c : cases) {
        const Spread s = spreadOf(c.values);
        EXPECT_EQ(s.count, static_cast<int>(c.values.size()));
        EXPECT_DOUBLE_EQ(s.p5, c.p5);
        EXPECT_DOUBLE_EQ(s.median, c.median);
        EXPECT_DOUBLE_EQ(s.p95, c.p95);
    }
    // No values give a count of 0, which callers have to look at before the figures.
    EXPECT_EQ(spreadOf({}).count, 0);
}

// Rows of `slots.size()` slots, slot i with slots[i].first rows of which
// slots[i].second fail.
std::vector<ResultRow> slotRows(const std::vector<std::pair<int, int>>& slots) {
    std::vector<ResultRow> rows;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        for (int n = 0; n < slots[i].first; ++n) {
            ResultRow row;
            station::resetResultRecord(row.record);
            // The fails are the first rows of each slot.
            row.record[ResultField::kResult] = n < slots[i].second ? "FAIL" : "PASS";
            // Slots are numbered from 1, the list from 0.
            row.slot = static_cast<int>(i) + 1;
            rows.push_back(row);
        }
    }
    return rows;
}

// A failed measurement writes 0.0: no reading of the disk, so it stays out of
// the percentiles; a reason of "N/A" shows its code's text from the list.
TEST(StatisticsRows, FailedMeasurementsAreNoSpeedsAndCodesHaveTheirTexts) {
    std::vector<ResultRow> rows;
    const auto add = [&rows](const char* result, const char* reason, const char* code,
                             const char* read, const char* serial) {
        ResultRow row;
        station::resetResultRecord(row.record);
        row.record[ResultField::kResult] = result;
        row.record[ResultField::kReason] = reason;
        row.record[ResultField::kErrorCode] = code;
        row.record[ResultField::kQcSataRead] = read;
        row.record[ResultField::kSerialNumber] = serial;
        // Built from the serial, so the two rows with serial 3 share one origin text and must
        // still be listed as two.
        row.origin = std::string("t.log:") + serial;
        rows.push_back(row);
    };
    add("PASS", "Disk Done", "0", "300.000000", "1");
    add("PASS", "Disk Done", "0", "310.000000", "2");
    add("FAIL", "N/A", "250", "0.000000", "3");
    add("FAIL", "N/A", "3", "----", "3");
    add("FAIL", "N/A", "999", "0.000000", "4");
    const Statistics s = computeStatistics(rows, {}, {});
    // Neither the zeros nor the "----" count, which leaves the readings of the first two rows.
    EXPECT_EQ(s.speeds[0].read.all.count, 2);
    // 300 + 0.05 * 10; a zero taken as a reading would pull this far below 300.
    EXPECT_DOUBLE_EQ(s.speeds[0].read.all.p5, 300.5);
    EXPECT_DOUBLE_EQ(s.speeds[0].read.lowest, 300.0);
    EXPECT_DOUBLE_EQ(s.speeds[0].read.highest, 310.0);
    std::set<std::string> reasons;
    for (const ReasonCount& r : s.reasons) {
        reasons.insert(r.reason + " (" + r.errorCode + ")");
    }
    // Code 999 has no text in the list, so its "N/A" stays.
    EXPECT_EQ(reasons, (std::set<std::string>{"A speed was below its minimum. (250)",
                                              "STOP was pressed. (3)", "N/A (999)"}));
    EXPECT_EQ(s.serialsUsed, 4);
    ASSERT_EQ(s.duplicates.size(), 1u);
    EXPECT_EQ(s.duplicates[0].serial, "3");
    EXPECT_EQ(s.duplicates[0].origins.size(), 2u);

    // The speed table's heads end where their columns end.
    const std::string text = formatReport(s);
    // Gives the line that begins with the text, without its line end, or an empty string if there
    // is none. Searching with the line feed in front keeps a match in the middle of a line out.
    const auto lineFrom = [&text](const std::string& start) {
        const auto at = text.find("\n" + start);
        const auto end = text.find('\n', at + 1);
        return at == std::string::npos ? std::string() : text.substr(at + 1, end - at - 1);
    };
    // Collects the columns where a word ends, which is a character other than a blank before a
    // blank or the line's end. Right-aligned columns agree if these positions do, whatever the
    // words' lengths.
    const auto wordEnds = [](const std::string& line, std::size_t from) {
        std::vector<std::size_t> ends;
        for (std::size_t i = from; i < line.size(); ++i) {
            if (line[i] != ' ' && (i + 1 == line.size() || line[i + 1] == ' ')) {
                ends.push_back(i);
            }
        }
        return ends;
    };
    const std::string head = lineFrom("Speeds in MB/s");
    const std::string row = lineFrom("  all slots");
    ASSERT_FALSE(head.empty());
    ASSERT_FALSE(row.empty());
    // sizeof counts the closing NUL of the literal, so each scan starts one column past its label
    // and the label's own words aren't taken for columns.
    EXPECT_EQ(wordEnds(head, sizeof "Speeds in MB/s"), wordEnds(row, sizeof "  all slots"))
        << head << "\n"
        << row;
}

// The texts the report gives error codes are the error code list's own.
TEST(StatisticsRows, ErrorCodeTextsAreThoseOfTheErrorCodeList) {
    // Reads the list from the source tree, so a text changed in only one of the two places fails
    // here.
    std::ifstream in(std::string(QV_SOURCE_DIR) + "/data/ErrorList.html");
    ASSERT_TRUE(in);
    const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t from = page.find("<h2>Error Code ");
    const std::size_t to = page.find("</table>", from);
    ASSERT_NE(from, std::string::npos);
    // Rows of <tr><td class="code">N</td><td>..</td><td>TEXT</td></tr>; read
    // by hand, as g++ 12's <regex> does not build cleanly under ASan.
    const std::string table = page.substr(from, to - from);
    const std::string rowStart = "<tr><td class=\"code\">";
    // Returns the text of the next plain cell and moves the position past its end tag; 4 and 5 are
    // the lengths of the two tags. The code cell has a class attribute and so is never matched.
    const auto cellAfter = [&table](std::size_t& at) {
        const std::size_t open = table.find("<td>", at);
        const std::size_t close = table.find("</td>", open);
        at = close + 5;
        return table.substr(open + 4, close - open - 4);
    };
    int rowsSeen = 0;
    for (std::size_t at = table.find(rowStart); at != std::string::npos;
         at = table.find(rowStart, at)) {
        at += rowStart.size();
        const std::size_t codeEnd = table.find("</td>", at);
        const std::string code = table.substr(at, codeEnd - at);
        at = codeEnd + 5;
        (void)cellAfter(at);
        // The second cell has just been passed over; the text is in the third.
        std::string text = cellAfter(at);
        ++rowsSeen;
        // The page writes an apostrophe as a five-character entity, while the program's texts have
        // the character itself.
        for (std::size_t amp = text.find("&#39;"); amp != std::string::npos;
             amp = text.find("&#39;")) {
            text.replace(amp, 5, "'");
        }
        EXPECT_EQ(errorCodeText(code), text) << code;
    }
    // A page with another layout would give no rows and so no failed comparison; this makes it
    // fail.
    EXPECT_GE(rowsSeen, 10);
    // 0 is the code that passed rows have, so there is no text for it.
    EXPECT_EQ(errorCodeText("0"), "");
}

TEST(SlotOutlierRule, NamesOnlyASlotFarAboveTheOthers) {
    // The chance that all 3 fails among 6 rows fall on one slot's 3 rows: one way out of 20.
    EXPECT_NEAR(fisherUpperTail(3, 3, 3, 6), 0.05, 1e-12);  // 1 / C(6,3)
    // At least 0 fails is certain, so the chance is 1.
    EXPECT_NEAR(fisherUpperTail(0, 3, 3, 6), 1.0, 1e-12);

    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> slots;
        int named;  // 0: none
    };
    // A slot is named only if chance hardly explains its fails. Slot 3 with 20 of 50 stands out
    // against at most 2 of 50 elsewhere, while 3 of 10 against 1 of 10 is too little to tell. A
    // slot that ran alone has nothing to be compared with, and where all fail alike none is above
    // the others.
    const Case cases[] = {
        {"bad port", {{50, 1}, {50, 0}, {50, 20}, {50, 1}, {50, 2}, {50, 0}, {50, 1}, {50, 0}}, 3},
        {"few rows", {{10, 1}, {10, 1}, {10, 3}, {10, 1}}, 0},
        {"even rates", {{50, 5}, {50, 5}, {50, 6}, {50, 5}}, 0},
        {"one slot ran", {{50, 30}}, 0},
        {"every slot bad alike", {{20, 20}, {20, 20}}, 0},
    };
    for (const Case& c : cases) {
        const Statistics s = computeStatistics(slotRows(c.slots), {}, {});
        if (c.named == 0) {
            EXPECT_TRUE(s.outliers.empty()) << c.name;
        } else {
            ASSERT_EQ(s.outliers.size(), 1u) << c.name;
            EXPECT_EQ(s.outliers[0].slot, c.named) << c.name;
            // 20 fails in 50 rows.
            EXPECT_DOUBLE_EQ(s.outliers[0].failRate, 0.4) << c.name;
        }
    }
}

}  // namespace
}  // namespace qv::records
