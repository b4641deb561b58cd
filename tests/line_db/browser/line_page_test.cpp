// SPDX-License-Identifier: Apache-2.0
// The line page in a real browser: a station runs on a real server while
// Debian's Chromium, driven by puppeteer-core (line_page_test.js), watches
// the page the line-view command serves with the read-only role.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "line_db/line_server.h"
#include "line_db/line_station.h"
#include "linedb/line_schema.h"

namespace qv::linedb {
namespace {

using testing::LineServer;
using testing::LineStation;

// Wraps a string as one shell word. Nothing is special inside single quotes except the quote
// itself, so each one closes the word, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'.
std::string shellQuoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

// `line-view` in the background: its pid, and the address it printed.
struct LineView {
    FILE* pipe = nullptr;
    pid_t pid = -1;
    std::string url;
    // The signal has to come before pclose, which waits for the child to end and would block for
    // as long as the page is being served.
    ~LineView() {
        // Zero and negative pids address whole groups of processes in kill(), and atoi gives 0 for
        // a line that is not a number, so only a positive pid is signalled.
        if (pid > 0) {
            ::kill(pid, SIGTERM);
        }
        if (pipe != nullptr) {
            ::pclose(pipe);
        }
    }
};

TEST(LinePageInChromium, LiveSlotsSearchAndAHostileName) {
    LineServer server("LinePageInChromium");
    const std::string hostile = "<img src=x onerror=alert(1)>";
    LineStation station(server.folder(), hostile);
    // One run finishes before the page is opened, so the database already has its tables for the
    // GRANT below, and results to show.
    ASSERT_TRUE(station.run().has("FINISHED"));
    {
        // The read-only role of docs/line.md.
        PgConnection c = server.connect();
        std::string failure;
        // Roles belong to the whole server and not to one database, so the role may be there from
        // an earlier test; the block ignores that case.
        c.run(
            "DO $$ BEGIN CREATE ROLE qv_viewer LOGIN; EXCEPTION WHEN duplicate_object THEN "
            "NULL; END $$",
            {}, failure);
        for (const std::string& sql :
             {"GRANT CONNECT ON DATABASE " + server.database() + " TO qv_viewer",
              std::string("GRANT USAGE ON SCHEMA public TO qv_viewer"),
              std::string("GRANT SELECT ON ALL TABLES IN SCHEMA public TO qv_viewer")}) {
            ASSERT_TRUE(c.run(sql.c_str(), {}, failure)) << failure;
        }
        server.addService("viewer", "qv_viewer");
    }
    LineView view;
    // The shell prints its own pid and then replaces itself with the command, which keeps that
    // pid, so the signal later reaches line-view directly. Port 0 lets the system choose a free
    // port, which is why the address has to be read back.
    view.pipe = ::popen(("exec sh -c 'echo $$; exec \"$0\" \"$@\"' " + shellQuoted(QV_MP_BINARY) +
                         " line-view --service viewer --listen 127.0.0.1:0")
                            .c_str(),
                        "r");
    ASSERT_NE(view.pipe, nullptr);
    char line[256] = {};
    // The first line is the pid from the shell, the second the address from line-view; the reads
    // must keep this order.
    ASSERT_NE(std::fgets(line, sizeof line, view.pipe), nullptr);
    view.pid = std::atoi(line);
    ASSERT_NE(std::fgets(line, sizeof line, view.pipe), nullptr);
    view.url = std::string(line).substr(std::string(line).find("http://"));
    view.url.erase(view.url.find_last_not_of("\r\n") + 1);

    // The second run goes slower, so the page sees its slots change.
    std::vector<std::string> run = station.arguments(5);
    // getenv returns null for an unset variable, and a std::string must not be built from null.
    const std::string shot = std::getenv("QV_LINE_PAGE_SCREENSHOT") != nullptr
                                 ? std::getenv("QV_LINE_PAGE_SCREENSHOT")
                                 : "";
    // The station's command travels as a JSON array inside one quoted word, so its arguments, the
    // hostile name among them, reach the script unsplit. Error output is merged in so that a
    // failure message shows it.
    const std::string command =
        "cd " + shellQuoted(QV_BROWSER_TEST_DIR) +
        " && NODE_PATH=" + shellQuoted(QV_BROWSER_MODULES) +
        " XDG_RUNTIME_DIR=" + shellQuoted(station.dir().string()) +
        " QV_LINE_URL=" + shellQuoted(view.url) + " QV_STATION_NAME=" + shellQuoted(hostile) +
        " QV_SERIAL=0100 QV_STATION_CMD=" + shellQuoted(nlohmann::json(run).dump()) +
        " QV_SCREENSHOT=" + shellQuoted(shot) + " node line_page_test.js 2>&1";
    const qv::testing::CommandOutput out = qv::testing::runCommandLine(command);
    EXPECT_EQ(out.status, 0) << out.out;
    // An exit status of 0 is not enough; the script also has to reach its closing message.
    EXPECT_NE(out.out.find("line page test passed"), std::string::npos) << out.out;
}

}  // namespace
}  // namespace qv::linedb
