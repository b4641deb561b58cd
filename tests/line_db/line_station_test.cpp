// SPDX-License-Identifier: Apache-2.0
// Whole stations on one line database: the real executable, eight at once,
// with the server stopped under them, a station killed after its
// reservation, and the causes that must stop a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <set>
#include <thread>

#include "line_db/line_server.h"
#include "line_db/line_station.h"
#include "linedb/serial_counter_store.h"
#include "records/serial_number.h"
#include "support/scratch_mount.h"

namespace qv::linedb {
namespace {

using testing::LineServer;
using testing::LineStation;
using testing::serverScript;
using testing::StationOutput;

constexpr const char* kRefusedLine = "MSG 1 START refused: the line database is not usable: ";

std::string testName() {
    return ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

std::multiset<std::string> databaseSerials(const LineServer& server) {
    PgConnection c = server.connect();
    const PgResult r = c.exec("SELECT serial_number FROM results");
    EXPECT_TRUE(r.ok()) << r.error();
    std::multiset<std::string> serials;
    for (int i = 0; i < r.rows(); ++i) {
        serials.insert(r.text(i, 0));
    }
    return serials;
}

TEST(LineStations, EightStationsShareOneCounterThroughAServerStop) {
    LineServer server(testName());
    constexpr int kStations = 8;
    constexpr int kRuns = 20;
    std::vector<std::unique_ptr<LineStation>> stations;
    for (int i = 0; i < kStations; ++i) {
        stations.push_back(
            std::make_unique<LineStation>(server.folder(), "st" + std::to_string(i + 1)));
    }
    std::atomic<int> runsDone{0};
    std::atomic<int> refusedWhileAway{0};
    std::atomic<bool> away{false};
    std::atomic<int> stationsEnded{0};
    std::vector<std::string> faults(kStations);
    std::vector<std::thread> threads;
    for (int i = 0; i < kStations; ++i) {
        threads.emplace_back([&, i] {
            struct Ended {
                std::atomic<int>& count;
                ~Ended() { count.fetch_add(1); }
            } ended{stationsEnded};
            int done = 0;
            // Bounded: a station that cannot get its runs through fails the
            // test instead of hanging it.
            for (int attempt = 0; attempt < 400 && done < kRuns; ++attempt) {
                const StationOutput r = stations[i]->run();
                if (r.status == 0 && r.has("COUNTERS")) {
                    ++done;
                    runsDone.fetch_add(1);
                } else if (r.status == 2 && r.has(kRefusedLine)) {
                    refusedWhileAway.fetch_add(away.load() ? 1 : 0);
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                } else {
                    faults[i] = r.out;
                    return;
                }
            }
            if (done < kRuns) {
                faults[i] = "only " + std::to_string(done) + " runs";
            }
        });
    }
    // The server goes away while the stations run, and comes back.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (runsDone.load() < 40 && stationsEnded.load() < kStations &&
           std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(serverScript("pause"), 0);
    away.store(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    away.store(false);
    ASSERT_EQ(serverScript("resume"), 0);
    for (std::thread& t : threads) {
        t.join();
    }
    for (int i = 0; i < kStations; ++i) {
        EXPECT_TRUE(faults[i].empty()) << "station " << i + 1 << ": " << faults[i];
    }
    EXPECT_GT(refusedWhileAway.load(), 0);

    std::multiset<std::string> fileSerials;
    for (const auto& station : stations) {
        for (const std::string& serial : station->tableSerials()) {
            fileSerials.insert(serial);
        }
        EXPECT_EQ(station->queuedRows(), 0u) << station->dir();
    }
    const std::size_t slotsRun = kStations * kRuns * 8;
    EXPECT_EQ(fileSerials.size(), slotsRun);
    EXPECT_EQ(std::set<std::string>(fileSerials.begin(), fileSerials.end()).size(), slotsRun)
        << "a serial was handed out twice";
    EXPECT_EQ(databaseSerials(server), fileSerials);
    EXPECT_EQ(server.count("SELECT count(DISTINCT row_id) FROM results"),
              static_cast<long long>(slotsRun));

    PgConnection c = server.connect();
    std::string failure;
    const LineCounter counter = readLineCounter(c, "Chip", failure);
    EXPECT_EQ(counter.next, records::advanceSerial("0099", slotsRun, 10));
    EXPECT_EQ(counter.rangeLeft, 100000 - static_cast<long long>(slotsRun));
}

TEST(LineStations, SerialsReservedBeforeASigkillAreNeverHandedOutAgain) {
    LineServer server(testName());
    LineStation station(server.folder(), "killed");
    // Slow time: the kill lands while the chips are still being written.
    const pid_t pid = station.spawn(1.0);
    ASSERT_GT(pid, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (station.read("Profile/Chip.ini").find("Barcode_String_Check=0107") ==
               std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_TRUE(station.tableSerials().empty()) << "the kill came after the rows";
    EXPECT_EQ(server.count("SELECT count(*) FROM serial_reservations"), 1);

    // The restarted station, and a second one whose file still says 0099.
    LineStation other(server.folder(), "other");
    for (const LineStation* s : {&station, &other}) {
        const StationOutput r = s->run();
        ASSERT_EQ(r.status, 0) << r.out;
    }
    std::set<std::string> serials;
    for (const LineStation* s : {&station, &other}) {
        for (const std::string& serial : s->tableSerials()) {
            serials.insert(serial);
        }
    }
    ASSERT_EQ(serials.size(), 16u);
    EXPECT_EQ(*serials.begin(), "0107");
    EXPECT_EQ(*serials.rbegin(), "0122");
    EXPECT_NE(other.read("Profile/Chip.ini").find("Barcode_String_Check=0123"), std::string::npos);
}

TEST(LineStations, AStartRefusedOnAFullDiskGivesItsSerialsBackToTheLine) {
    LineServer server(testName());
    std::string why;
    const auto disk = qv::test_support::ScratchMount::make(1024 * 1024, why);
    if (!disk) {
        GTEST_SKIP() << "cannot mount a scratch disk: " << why;
    }
    LineStation station(disk->path(), "full");
    // The lock file exists already; everything else finds the disk full.
    station.write("qv250-Quorvane_MP_Tool.exe.lock", "");
    ASSERT_GT(disk->fill("filler"), 0u);
    for (int attempt = 0; attempt < 3; ++attempt) {
        const StationOutput refused = station.run();
        EXPECT_EQ(refused.status, 2) << refused.out;
        EXPECT_TRUE(refused.has("START refused: the serial numbers of this run could not be saved"))
            << refused.out;
    }
    PgConnection c = server.connect();
    EXPECT_EQ(server.count("SELECT count(*) FROM serial_reservations WHERE returned_at IS NULL"),
              0);
    std::string failure;
    EXPECT_EQ(readLineCounter(c, "Chip", failure).rangeLeft, 100000);

    std::filesystem::remove(disk->file("filler"));
    const StationOutput r = station.run();
    ASSERT_EQ(r.status, 0) << r.out;
    const std::vector<std::string> serials = station.tableSerials();
    ASSERT_EQ(serials.size(), 8u);
    EXPECT_EQ(std::set<std::string>(serials.begin(), serials.end()).size(), 8u);
    EXPECT_EQ(*std::min_element(serials.begin(), serials.end()), "0099");
    EXPECT_EQ(*std::max_element(serials.begin(), serials.end()), "0106");
    EXPECT_EQ(readLineCounter(c, "Chip", failure).rangeLeft, 100000 - 8);
    // The two STARTs after the first and the run took the given-back serials.
    EXPECT_EQ(
        server.count("SELECT count(*) FROM serial_reservations WHERE reused_from IS NOT NULL"), 3);
}

struct StopCause {
    const char* name;
    const char* service;
    const char* schemaVersion;  // stored before the station runs, or nullptr
    const char* cause;
};

void PrintTo(const StopCause& c, std::ostream* os) {
    *os << c.name;
}

class LineStationRefusal : public ::testing::TestWithParam<StopCause> {};

TEST_P(LineStationRefusal, NamesTheCauseAndRunsNothing) {
    const StopCause& p = GetParam();
    LineServer server(testName());
    if (p.schemaVersion != nullptr) {
        PgConnection c = server.connect();
        std::string failure;
        ASSERT_TRUE(c.run("CREATE TABLE schema_version (version integer NOT NULL)", {}, failure));
        ASSERT_TRUE(
            c.run("INSERT INTO schema_version VALUES ($1::integer)", {p.schemaVersion}, failure));
    }
    LineStation station(server.folder(), "refused", p.service);
    const StationOutput r = station.run();
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_TRUE(r.has(std::string(kRefusedLine) + p.cause)) << r.out;
    if (std::string(p.name) == "RefusedPassword") {
        EXPECT_TRUE(r.has("password authentication failed")) << r.out;
        EXPECT_FALSE(r.has("wrong-one")) << "the password reached the output";
    }
    EXPECT_FALSE(r.has("CAPTION 1 PASS")) << r.out;
    EXPECT_TRUE(station.tableSerials().empty());
    EXPECT_NE(station.read("Profile/Chip.ini").find("Barcode_String_Check=0099"),
              std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Causes, LineStationRefusal,
                         ::testing::Values(StopCause{"WrongService", "nosuch", nullptr,
                                                     "definition of service \"nosuch\" not found"},
                                           StopCause{"RefusedPassword", "password", nullptr,
                                                     "connection to server on socket"},
                                           StopCause{"OlderSchema", "line", "0",
                                                     "the database schema is version 0, older"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qv::linedb

namespace qv::linedb {
namespace {

TEST(LineStations, APasswordInOtherIniStopsTheStationBeforeAnything) {
    LineServer server(::testing::UnitTest::GetInstance()->current_test_info()->name());
    testing::LineStation station(server.folder(), "secret");
    station.write("Other.ini",
                  "[Control]\r\nInterface=0\r\n[LastUsed]\r\nUserProfile=Chip\r\n"
                  "[Database]\r\nUrl=postgresql://qv:hunter2@db.line/line\r\n");
    const testing::StationOutput r = station.run();
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(r.has("Url holds a password")) << r.out;
    EXPECT_FALSE(r.has("hunter2")) << r.out;
    EXPECT_FALSE(std::filesystem::exists(station.dir() / "Log"));
}

}  // namespace
}  // namespace qv::linedb

namespace qv::linedb {
namespace {

TEST(LineStations, TheReportReadsTheLineDatabase) {
    LineServer server(::testing::UnitTest::GetInstance()->current_test_info()->name());
    testing::LineStation first(server.folder(), "first");
    testing::LineStation second(server.folder(), "second");
    for (const testing::LineStation* s : {&first, &first, &second}) {
        const testing::StationOutput r = s->run();
        ASSERT_EQ(r.status, 0) << r.out;
    }
    // Any station of the line reports the whole line, whatever its Log/ holds.
    testing::StationOutput report;
    {
        std::string line = std::string(QV_MP_BINARY) + " --workdir '" + second.dir().string() +
                           "' --headless report --db 2>&1";
        static_cast<qv::testing::CommandOutput&>(report) = qv::testing::runCommandLine(line);
    }
    EXPECT_EQ(report.status, 0) << report.out;
    EXPECT_TRUE(report.has("The line database, all dates: 24 rows")) << report.out;
    EXPECT_TRUE(report.has("Runs: 3; slot results: 24, PASS 24, FAIL 0")) << report.out;
    EXPECT_TRUE(report.has("No serial number appears twice.")) << report.out;
    EXPECT_TRUE(report.has("  first                     2     16     16      0   100.0 %"))
        << report.out;
    EXPECT_TRUE(report.has("  second                    1      8      8      0   100.0 %"))
        << report.out;
    EXPECT_TRUE(report.has("  second                  8      1      0   100.0 %")) << report.out;

    second.write("Other.ini", "[Control]\r\nInterface=0\r\n");
    std::string line = std::string(QV_MP_BINARY) + " --workdir '" + second.dir().string() +
                       "' --headless report --db >/dev/null 2>&1";
    EXPECT_NE(WEXITSTATUS(std::system(line.c_str())), 0);
}

}  // namespace
}  // namespace qv::linedb
