// SPDX-License-Identifier: Apache-2.0
// `trace SERIAL` against the tables it reads: every time the serial was
// programmed, from the line's database or from a station's own Log/.
#include <gtest/gtest.h>

#include "line_db/line_server.h"
#include "line_db/line_station.h"
#include "support/command_output.h"

namespace qv::linedb {
namespace {

using testing::LineServer;
using testing::LineStation;
using testing::StationOutput;

// Runs a station to fill the result tables, then asks the trace command for one serial and checks
// its printed entries. With a database the expected values are read from the results table itself,
// so the test does not fix run ids or station names in its text. Without one the same command has
// to find the serial in the station's own tables.
std::string testName() {
    return ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

// The exit status and the merged output are returned together. The serial is put in single quotes
// for the shell and must not contain one.
StationOutput trace(const LineStation& station, const std::string& serial) {
    StationOutput r;
    static_cast<qv::testing::CommandOutput&>(r) =
        qv::testing::runCommandLine("'" + std::string(QV_MP_BINARY) + "' --workdir '" +
                                    station.dir().string() + "' trace '" + serial + "' 2>&1");
    return r;
}

TEST(Trace, ListsEveryTimeASerialWasProgrammedAsTheTableHoldsIt) {
    LineServer server(testName());
    LineStation station(server.folder(), "st1");
    ASSERT_TRUE(station.run().has("FINISHED"));
    // A re-worked device: the line's counter set back, the serial given again.
    {
        PgConnection c = server.connect();
        std::string failure;
        // Setting the counter back to 0099 makes the second run hand out a serial the first run
        // already used, which gives the table two rows for it.
        ASSERT_TRUE(c.run("UPDATE serial_counters SET next_serial = '0099'", {}, failure))
            << failure;
    }
    ASSERT_TRUE(station.run().has("FINISHED"));

    PgConnection c = server.connect();
    // The order has to match the order trace prints, because the loop below pairs entry 1 with row
    // 0 and so on. A row without a release reads as "-", the same mark trace prints.
    const PgResult rows = c.exec(
        "SELECT station, slot, hub_port, run_id, reason, coalesce(release::text, '-') "
        "FROM results WHERE serial_number = '0099' ORDER BY finished_at, seq");
    ASSERT_TRUE(rows.ok()) << rows.error();
    ASSERT_EQ(rows.rows(), 2);
    const StationOutput out = trace(station, "0099");
    ASSERT_EQ(out.status, 0) << out.out;
    EXPECT_TRUE(out.has("Serial 0099: 2 rows in the line database\n")) << out.out;
    std::size_t at = 0;
    for (int r = 0; r < rows.rows(); ++r) {
        const std::string head = std::to_string(r + 1) + ". ";
        at = out.out.find(head, at);
        ASSERT_NE(at, std::string::npos) << out.out;
        // An entry runs from its own number up to the line that starts with the next one. The last
        // entry has no successor, so find returns npos and substr simply takes the rest of the
        // text.
        const std::string entry =
            out.out.substr(at, out.out.find("\n" + std::to_string(r + 2) + ". ", at) - at);
        for (const std::string& expected :
             {"PASS  station " + rows.text(r, 0), "slot " + rows.text(r, 1),
              "hub port " + rows.text(r, 2), "run " + rows.text(r, 3), "reason " + rows.text(r, 4),
              "release " + rows.text(r, 5)}) {
            EXPECT_NE(entry.find(expected), std::string::npos) << expected << " in\n" << entry;
        }
        // Stepping past the start of this entry keeps the next search from beginning on the same
        // spot.
        ++at;
    }
    // An unknown serial is not an error: the answer is a count of zero.
    EXPECT_TRUE(trace(station, "7777").has("Serial 7777: 0 rows in the line database"))
        << trace(station, "7777").out;
}

TEST(Trace, AStationWithoutADatabaseReadsItsOwnTables) {
    LineServer server(testName());
    LineStation station(server.folder(), "alone");
    std::string other = station.read("Other.ini");
    // Everything from the section header to the end of the file is cut off, so any section that
    // followed would go too.
    other.erase(other.find("[Database]"));
    station.write("Other.ini", other);
    ASSERT_TRUE(station.run().has("FINISHED"));
    // Serial 0100 is the one the device in slot 2 received, and the count line uses the singular
    // "row" for it.
    const StationOutput out = trace(station, "0100");
    ASSERT_EQ(out.status, 0) << out.out;
    EXPECT_TRUE(out.has("Serial 0100: 1 row in the result tables in ")) << out.out;
    EXPECT_TRUE(out.has("PASS  station ")) << out.out;
    EXPECT_TRUE(out.has("slot 2 ")) << out.out;
}

}  // namespace
}  // namespace qv::linedb
