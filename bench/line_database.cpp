// SPDX-License-Identifier: Apache-2.0
// What the line database costs a station, on a real PostgreSQL server of
// its own (started and stopped here, Unix socket only):
//  - reserving the serials of an 8-slot START while 8 stations reserve at
//    once (goal: < 20 ms added to START, at the 95th percentile);
//  - the wall time of whole headless runs, 8 stations with the database and
//    8 without, side by side (goal: < 5 % longer with it).
// Usage: bench_line_database [--runs N] [--reservations N] [--time-scale X]
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "linedb/pg_connection.h"
#include "linedb/pg_line_link.h"
#include "platform/clock.h"

// Times serial reservations and whole program runs against a private PostgreSQL server and prints
// the figures beside their goals. The server must be up and its bench database created before any
// link connects. Reservation threads each keep their own link and latency list and meet at a
// barrier, so calls collide on purpose; the lists are merged after the join. The second part
// writes sixteen station folders, half of them with a database URL, and runs the program in all of
// them at the same time, so both halves suffer the same machine load.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

double msSince(Steady::time_point start) {
    return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

// Takes the value at the truncated rank, without interpolating. For 800 latencies and p = 0.95,
// 0.95 * 799 = 759.05, so the value at index 759 of the sorted list is returned; p = 1.0 gives the
// maximum. The vector is a copy, so the caller's order survives the sort, and an empty one gives
// 0.
double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

double mean(const std::vector<double>& v) {
    double sum = 0;
    for (double x : v) {
        sum += x;
    }
    return v.empty() ? 0 : sum / static_cast<double>(v.size());
}

class Server {
  public:
    // Blocks until the script returns. dir_ is initialised before the body runs, which script()
    // relies on. The outcome is kept for ok(), and nothing may connect before that has been
    // checked.
    explicit Server(fs::path dir) : dir_(std::move(dir)) { ok_ = script("start") == 0; }
    ~Server() { script("stop"); }
    bool ok() const { return ok_; }
    std::string conninfo(const std::string& db) const {
        // libpq takes a host that begins with a slash as the directory of a Unix socket, so the
        // folder has to be an absolute path.
        return "host=" + dir_.string() + " dbname=" + db + " user=postgres";
    }

  private:
    int script(const char* action) const {
        // The result is the raw status of std::system, which is 0 only when the shell ran and the
        // script exited with 0. The quotes keep a path with spaces in one piece.
        return std::system(
            (std::string("'") + QV_PG_SERVER_SCRIPT + "' " + action + " '" + dir_.string() + "'")
                .c_str());
    }
    fs::path dir_;
    bool ok_ = false;
};

void writeStation(const fs::path& dir, const std::string& name, const std::string& url) {
    fs::create_directories(dir / "Profile");
    fs::create_directories(dir / "QC Profile");
    std::string other =
        "[Control]\r\nInterface=0\r\n[LastUsed]\r\nUserProfile=Chip\r\n"
        "[GUI]\r\nMP=1\r\nSATA=0\r\n";
    // This section is the only difference between the two groups of stations, so a difference in
    // their run times comes from the database. An empty url leaves it out.
    if (!url.empty()) {
        other += "[Database]\r\nUrl=" + url + "\r\nStation=" + name + "\r\n";
    }
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // on disk before a run can read it.
    std::ofstream(dir / "Other.ini", std::ios::binary) << other;
    std::ofstream(dir / "Profile/Chip.ini", std::ios::binary)
        << "[Setting]\r\nVID=1D6B\r\nPID=0250\r\nReversion=1.00\r\nProduct_String=T\r\n"
           "[GUI]\r\nSetup=0\r\nSN=3\r\nSPIsize=2\r\nLogFile=0\r\nUSB_Type=1\r\n"
           "Log_Format=2\r\nDriver_Power=0\r\nChipOperation=1\r\nVerifyChip=1\r\n"
           "VerifyChip_VID=1\r\nVerifyChip_PID=1\r\nVerifyChip_SN=1\r\nVerifyChip_SET=1\r\n"
           "SN_RANGE=1000000\r\nBarcode_String_Check=0099\r\n";
}

// One headless run of a station folder; its wall time in ms, or -1.
double timedRun(const fs::path& dir, double timeScale) {
    std::vector<std::string> args = {QV_MP_BINARY,   "--workdir",
                                     dir.string(),   "--sim-default",
                                     "--time-scale", std::to_string(timeScale),
                                     "--headless",   "run",
                                     "--modes",      "MP"};
    std::vector<char*> argv;
    // posix_spawn wants an array of char pointers, and these point into the strings of args. args
    // must stay alive and unchanged until the spawn.
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    // The null pointer marks the end of the list; without it the spawn would read past the array.
    // envp needs the same.
    argv.push_back(nullptr);
    // Each station gets a runtime folder of its own, so runs side by side do not share one.
    std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + dir.string()};
    for (char** e = environ; *e != nullptr; ++e) {
        // rfind from position 0 is a prefix test. The inherited value is dropped so that the child
        // sees a single XDG_RUNTIME_DIR, the one set above.
        if (std::string(*e).rfind("XDG_RUNTIME_DIR=", 0) != 0) {
            env.emplace_back(*e);
        }
    }
    std::vector<char*> envp;
    // The pointers are collected only after env is complete, because a vector that grows moves its
    // strings and would leave earlier pointers dangling.
    for (std::string& e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only standard output is discarded; error messages of the run still reach the terminal.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // Taken before the spawn, so process start and exit are part of the measured time.
    const Steady::time_point start = Steady::now();
    pid_t pid = -1;
    // Returns an error number and leaves errno alone. The program is not searched for in PATH, so
    // QV_MP_BINARY has to be a path.
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return -1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // The exit code means something only after a normal exit, so that is tested first. A run that
    // was killed or returned non-zero becomes -1, which main takes as a failure and not as a
    // duration.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? msSince(start) : -1;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 5;
    int reservations = 100;
    double timeScale = 1.0;
    // Options come in pairs of name and value. An unknown name is skipped together with its value.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--runs") {
            runs = std::atoi(argv[i + 1]);
        } else if (a == "--reservations") {
            reservations = std::atoi(argv[i + 1]);
        } else if (a == "--time-scale") {
            timeScale = std::atof(argv[i + 1]);
        }
    }
    {
        // The figures depend on what else the machine is doing.
        std::ifstream load("/proc/loadavg");
        std::string one;
        load >> one;
        std::printf("load average at start: %s on %u cores\n", one.c_str(),
                    std::thread::hardware_concurrency());
    }
    const fs::path root = fs::temp_directory_path() / ("qv-line-bench-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    Server server(root / "pg");
    if (!server.ok()) {
        std::fprintf(stderr, "bench_line_database: the server did not start\n");
        return 1;
    }
    {
        // CREATE DATABASE needs a connection to a database that already exists, hence postgres.
        // The block closes this connection before anything is timed.
        qv::linedb::PgConnection admin(server.conninfo("postgres"));
        std::string failure;
        admin.run("CREATE DATABASE bench", {}, failure);
    }
    constexpr int kStations = 8;
    constexpr int kSlots = 8;

    // 1. Reservations of 8 serials, each station on its own connection, as
    //    at START: first one station alone, then all 8 pressing START at
    //    the same moment (each burst waits for the slowest, then a pause as
    //    between runs).
    qv::platform::SystemClock clock;
    auto reserveRounds = [&](int stations, std::vector<double>& out) {
        // One list per station, created before the threads start, so each thread appends to its
        // own without a lock.
        std::vector<std::vector<double>> latencies(static_cast<std::size_t>(stations));
        std::barrier sync(stations);
        std::vector<std::thread> threads;
        for (int s = 0; s < stations; ++s) {
            threads.emplace_back([&, s] {
                qv::linedb::PgLineLink link(
                    {server.conninfo("bench"), "st" + std::to_string(s + 1)}, clock,
                    (root / ("link" + std::to_string(s))).string());
                qv::station::SerialReservationRequest ask{"Chip", 3, "0099", 100000000, kSlots};
                qv::station::SerialReservation got;
                std::string failure;
                link.reserveSerials(ask, got, failure);  // connect and schema check, not timed
                for (int i = 0; i < reservations; ++i) {
                    // The clock starts only once all stations have arrived, which makes their
                    // calls compete. With one station the barrier lets it pass at once.
                    sync.arrive_and_wait();
                    const Steady::time_point start = Steady::now();
                    if (link.reserveSerials(ask, got, failure) !=
                        qv::station::ReservationStatus::kReserved) {
                        std::fprintf(stderr, "reservation failed: %s\n", failure.c_str());
                    }
                    latencies[static_cast<std::size_t>(s)].push_back(msSince(start));
                    // Holds the fast stations until the slowest is done, so no call of the next
                    // round overlaps this one.
                    sync.arrive_and_wait();
                    // One sleeper is enough: the others wait for it at the first barrier of the
                    // next round, so the whole line pauses for 20 ms.
                    if (s == 0) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    }
                }
            });
        }
        for (std::thread& t : threads) {
            t.join();
        }
        for (const auto& v : latencies) {
            // All stations go into one list: 8 stations with 100 reservations each give 800
            // values.
            out.insert(out.end(), v.begin(), v.end());
        }
    };
    std::vector<double> alone;
    reserveRounds(1, alone);
    std::vector<double> all;
    reserveRounds(kStations, all);
    std::printf("reservation of %d serials, one station alone: p50 %.2f ms  p95 %.2f ms\n", kSlots,
                percentile(alone, 0.5), percentile(alone, 0.95));
    std::printf(
        "reservation of %d serials, %d stations pressing START together, %zu calls: "
        "p50 %.2f ms  p95 %.2f ms  max %.2f ms  (goal < 20 ms)\n",
        kSlots, kStations, all.size(), percentile(all, 0.5), percentile(all, 0.95),
        percentile(all, 1.0));
    std::vector<std::thread> threads;
    {
        // A fresh connection with its schema check: the first START of a
        // station session.
        const Steady::time_point start = Steady::now();
        qv::linedb::PgLineLink link({server.conninfo("bench"), "fresh"}, clock,
                                    (root / "fresh").string());
        qv::station::SerialReservationRequest ask{"Chip", 3, "0099", 100000000, kSlots};
        qv::station::SerialReservation got;
        std::string failure;
        link.reserveSerials(ask, got, failure);
        std::printf("first reservation of a session (connect + schema check): %.2f ms\n",
                    msSince(start));
    }

    // 2. Whole runs: 8 stations with the database and 8 without, side by side.
    const std::string url = "postgresql:///bench?host=" + (root / "pg").string() + "&user=postgres";
    // Sized in advance, so each thread writes to its own element and the outer vector never moves.
    std::vector<std::vector<double>> wall(2 * kStations);
    for (int s = 0; s < 2 * kStations; ++s) {
        const bool line = s < kStations;
        const fs::path dir = root / ((line ? "line" : "files") + std::to_string(s));
        writeStation(dir, "st" + std::to_string(s), line ? url : "");
        // s and dir are copied because they change or end with this pass of the loop, while the
        // thread lives on.
        threads.emplace_back([&, s, dir] {
            for (int r = 0; r < runs; ++r) {
                wall[s].push_back(timedRun(dir, timeScale));
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    std::vector<double> withLine;
    std::vector<double> filesOnly;
    for (int s = 0; s < 2 * kStations; ++s) {
        for (double ms : wall[s]) {
            // One failed run ends the bench with status 1, since a mean with a gap would compare
            // unequal samples.
            if (ms < 0) {
                std::fprintf(stderr, "a run failed\n");
                fs::remove_all(root);
                return 1;
            }
            (s < kStations ? withLine : filesOnly).push_back(ms);
        }
    }
    const double a = mean(withLine);
    const double b = mean(filesOnly);
    // The extra is relative to the runs without the database: 2000 ms without and 2050 ms with it
    // print +2.50 %.
    std::printf(
        "headless run, %d slots, time scale %.2f, %d runs x %d stations each side:\n"
        "  files only %.1f ms   with the line database %.1f ms   +%.2f %%  (goal < 5 %%)\n",
        kSlots, timeScale, runs, kStations, b, a, (a - b) * 100.0 / b);
    fs::remove_all(root);
    return 0;
}
