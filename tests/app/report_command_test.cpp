// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "app/report_command.h"
#include "records/statistics_text.h"
#include "support/command_output.h"
#include "support/result_table_fixture.h"
#include "support/temp_dir.h"

namespace qv::app {
namespace {

// Checks the report command at three levels: the parsing of its arguments, the text that lists the
// rows of a repeated serial, and the figures the built executable prints. The first two call the
// functions directly; the last runs the binary through the shell on a log folder written by the
// fixture and searches its output. The expected figures come from the fixture's rows, so a change
// there has to be followed here.
TEST(ReportOptions, DatesFilesAndMistakes) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
        std::int32_t from = 0;
        std::int32_t to = 0;
        const char* html = "";
    };
    const Case cases[] = {
        {{"--headless", "report"}, true},
        {{"--workdir", "w", "--headless", "report", "--from", "20261201", "--to", "20261218",
          "--html", "r.html"},
         true,
         20261201,
         20261218,
         "r.html"},
        {{"--headless", "report", "--from", "20261218", "--to", "20261218"},
         true,
         20261218,
         20261218},
        {{"--headless", "report", "--from", "2026121"}, false},
        {{"--headless", "report", "--from", "20260230"}, false},
        {{"--headless", "report", "--to", "20261301"}, false},
        {{"--headless", "report", "--from", "20261219", "--to", "20261218"}, false},
        {{"--headless", "report", "--html"}, false},
        {{"--headless", "report", "--db"}, true},
        {{"--sim-default", "--headless", "report"}, false},
    };
    for (const Case& c : cases) {
        // Even a mistaken line must be recognised as a report command, or its error would not come
        // from this parser.
        ASSERT_TRUE(isReportCommand(c.args)) << c.args.size();
        const ReportParse parse = parseReportCommand(c.args);
        EXPECT_EQ(parse.ok, c.ok) << parse.error;
        // Options are compared only after a good parse; 0 and an empty path are what an option
        // that was not given leaves.
        if (c.ok) {
            EXPECT_EQ(parse.options.range.from, c.from);
            EXPECT_EQ(parse.options.range.to, c.to);
            EXPECT_EQ(parse.options.htmlPath, c.html);
        }
    }
    EXPECT_FALSE(isReportCommand({"report"}));  // the window's parser says it needs --headless
    EXPECT_FALSE(isReportCommand({"--headless", "run"}));
    // Here "report" is the value of --workdir and the command is "run", so a plain search for the
    // word would get this wrong.
    EXPECT_FALSE(isReportCommand({"--headless", "--workdir", "report", "run"}));
}

TEST(ReportText, ASerialInManyRowsListsTheFirstTen) {
    records::DuplicateSerial d{"0000000000000000", {}};
    // Twelve origins are two over the ten listed, hence "and 2 more"; cut to two, the list ends
    // without that tail.
    for (int i = 1; i <= 12; ++i) {
        d.origins.push_back("t:" + std::to_string(i));
    }
    EXPECT_EQ(records::duplicateRowsText(d, " "),
              "t:1 t:2 t:3 t:4 t:5 t:6 t:7 t:8 t:9 t:10 and 2 more");
    d.origins.resize(2);
    EXPECT_EQ(records::duplicateRowsText(d, ", "), "t:1, t:2");
}

using Result = qv::testing::CommandOutput;

Result capture(const std::string& commandLine) {
    return qv::testing::runCommandLine(commandLine + " 2>&1");
}

TEST(ReportCommand, TheExecutablePrintsTheFiguresOfTheLogFolder) {
    qv::testing::TempDir dir;
    qv::testing::writeFixtureLog(dir);
    const std::string base =
        std::string(QV_MP_BINARY) + " --workdir '" + dir.path().string() + "' --headless report";
    const Result all = capture(base);
    ASSERT_EQ(all.status, 0) << all.out;
    // The spaces are matched too, so a changed column width fails here. The figures can be checked
    // by hand: 10 PASS and 3 FAIL make 13, and 1 of 3 is 33.3 %.
    for (const char* line : {
             "1 torn line(s) skipped: 20261218.log line 6\n",
             "Runs: 3 (and 1 row(s) of unknown runs); slot results: 13, PASS 10, FAIL 3",
             "     3      3      1      2    33.3 %\n",
             "      2     66.7         452  No disk with the profile's volume label was found.\n",
             "  slot 1                3    300.20    302.00    303.80\n",
             "Serial numbers used: 12\n",
             "  0099: 0099.txt:0001 (PASS) 20261218.log:0002 (PASS)\n",
         }) {
        EXPECT_NE(all.out.find(line), std::string::npos) << line << "\n" << all.out;
    }
    // Both ends of the range count, so equal dates select that one day.
    const Result day = capture(base + " --from 20261217 --to 20261217");
    EXPECT_NE(day.out.find("slot results: 4, PASS 4, FAIL 0"), std::string::npos) << day.out;

    EXPECT_EQ(capture(base + " --from 1218").status, 64);
    // With the log folder itself as working directory, the command looks for Log/Log, which does
    // not exist.
    const Result none = capture(std::string(QV_MP_BINARY) + " --workdir '" +
                                (dir.path() / "Log").string() + "' --headless report");
    EXPECT_EQ(none.status, 2);
    // The system's reason, not a code.
    EXPECT_NE(none.out.find("/Log/Log: No such file or directory"), std::string::npos) << none.out;
    EXPECT_EQ(none.out.find("(error"), std::string::npos);
}

}  // namespace
}  // namespace qv::app
