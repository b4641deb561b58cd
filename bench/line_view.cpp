// SPDX-License-Identifier: Apache-2.0
// How fast a slot's change reaches an open line page, with a line of 20
// stations x 8 slots whose slots all change all the time, on a PostgreSQL
// server of its own (started and stopped here, Unix socket only). Each
// sample marks one slot's caption at one station and times it until a
// long poll of the page's server (as the page's script polls) shows it.
// Goal: < 1 s at the 95th percentile and at the worst.
// Usage: bench_line_view [--samples N] [--hold SECONDS]
//   --hold keeps the page served that long afterwards (for a screenshot).
#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "linedb/line_schema.h"
#include "linedb/pg_connection.h"
#include "linedb/station_status_publisher.h"
#include "web/line_view_server.h"

namespace {

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Measures the way of a status change from a station's publisher through PostgreSQL to a browser's
// long poll, and turns the result into an exit status. main brackets everything between the start
// and stop of the server; measure builds the schema, rows, page server and publishers in that
// order, since each needs the ones before. One thread serves the page, a second keeps all stations
// busy, and the main thread marks captions and polls for them. The publishers are shared by the
// last two, so the busy thread is joined before they are destroyed.
constexpr int kStations = 20;
constexpr int kSlots = 8;

// Picks the value at the truncated rank: with 100 samples, 0.95 * 99 = 94.05 gives index 94, and
// 1.0 gives index 99, the worst. An empty list gives 0.
double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

int script(const fs::path& dir, const char* action) {
    return std::system((std::string("'") + QV_PG_SERVER_SCRIPT + "' " + action + " '" +
                        dir.string() + "' >/dev/null")
                           .c_str());
}

// A day of rows so the page has yields, failures and a slot that stands out.
bool fillResults(qv::linedb::PgConnection& c) {
    std::string failure;
    for (int s = 0; s < kStations; ++s) {
        for (int slot = 1; slot <= kSlots; ++slot) {
            // s counts from 0 and slot from 1, so this is slot 5 of line1-st3.
            const bool bad = s == 2 && slot == 5;
            // Rows run from oldest to newest: n = 0 finished 40 minutes ago and n = 39 one minute
            // ago.
            for (int n = 0; n < 40; ++n) {
                // The bad slot fails when n is a multiple of 3, 14 times in 40. The others fail
                // only at n = 5, since the next match would be 42, so they lose 1 in 40.
                const bool passed = bad ? n % 3 != 0 : n % 37 != 5;
                const std::string station = "line1-st" + std::to_string(s + 1);
                const std::string id =
                    station + "/" + std::to_string(slot) + "/" + std::to_string(n);
                // Parameters travel as text and are cast in the statement; $4 fills both slot and
                // hub_port. The serial numbers cannot collide: n stays below 50 and slot * 50 + n
                // below 1000, so s = 2, slot = 5, n = 7 gives 102257 and no other row does.
                if (!c.run("INSERT INTO results (row_id, station, run_id, slot, hub_port, "
                           "finished_at, passed, result, reason, error_code, system_error_code, "
                           "serial_number, release) VALUES ($1, $2, $3, $4::integer, $4::integer, "
                           "now() - ($5::integer * interval '1 minute'), $6::boolean, $7, $8, "
                           "$9::integer, 0, $10, 3)",
                           {id, station, "run" + std::to_string(n), std::to_string(slot),
                            std::to_string(40 - n), passed ? "true" : "false",
                            passed ? "PASS" : "FAIL",
                            passed ? "N/A" : (bad ? "Fail: Verify Chip" : "Fail: No Disk"),
                            passed ? "0" : (bad ? "390" : "200"),
                            std::to_string(100000 + s * 1000 + slot * 50 + n)},
                           failure)) {
                    std::fprintf(stderr, "bench_line_view: %s\n", failure.c_str());
                    return false;
                }
            }
        }
    }
    return true;
}

using Stations = std::vector<std::unique_ptr<qv::linedb::StationStatusPublisher>>;

// Every slot of every station moves all the time (about 400 changes a
// second) until `churning` drops.
void churn(Stations& stations, qv::station::NotificationQueue& window,
           const std::atomic<bool>& churning) {
    // A fixed seed gives the same sequence of slots in each run of the bench.
    std::mt19937 random(7);
    int value = 0;
    while (churning) {
        for (auto& station : stations) {
            const int slot = static_cast<int>(random() % kSlots);
            // Only the progress changes here, never a caption, so this load cannot overwrite the
            // marker that a sample is waiting for.
            station->post(
                {qv::station::WindowMessage::kSlotProgress,
                 qv::station::SlotProgress{slot, static_cast<std::uint8_t>(++value % 110)}});
        }
        std::this_thread::sleep_for(50ms);
        // Nothing else in the bench empties this queue, which was handed to all publishers, so it
        // would otherwise fill for as long as the load runs.
        window.drain();
    }
}

// Milliseconds from each marked caption to the long poll that shows it.
std::vector<double> latencies(Stations& stations, int port, int samples) {
    httplib::Client client("127.0.0.1", port);
    // Longer than the 10 s a sample may take, because a long poll may stay silent while there is
    // nothing new.
    client.set_read_timeout(20, 0);
    // Kept across samples, as the page's script would do. While it is negative the first request
    // sends an empty since.
    long long version = -1;
    std::vector<double> out;
    std::mt19937 random(11);
    for (int i = 0; i < samples; ++i) {
        // A random pause of 100 to 299 ms keeps the samples from falling into step with the 50 ms
        // rhythm of the load.
        std::this_thread::sleep_for(std::chrono::milliseconds(100 + random() % 200));
        const std::string marker = "M" + std::to_string(i);
        const std::size_t s = random() % stations.size();
        const int slot = static_cast<int>(random() % kSlots);
        const auto start = Steady::now();
        stations[s]->post(
            {qv::station::WindowMessage::kSlotCaption, qv::station::SlotText{slot, marker}});
        bool seen = false;
        // The limit is tested between polls, so a poll already under way can carry a sample past
        // 10 s.
        while (!seen && Steady::now() - start < 10s) {
            const auto r = client.Get("/api/state?since=" +
                                      (version < 0 ? std::string() : std::to_string(version)));
            if (!r) {
                // Without a reply the sample ends unseen and is recorded as lost.
                break;
            }
            // The number after the first colon of the reply is the version, so the version has to
            // remain the first field of the JSON; stoll stops at the comma behind it.
            version = std::stoll(r->body.substr(r->body.find(':') + 1));
            // The closing quote belongs to the search text, so M1 is not found in a caption M12.
            seen = r->body.find("\"caption\":\"" + marker + "\"") != std::string::npos;
        }
        // A lost sample counts as 1e9 ms and is not dropped, so it pushes the worst value over the
        // goal and the bench fails.
        out.push_back(
            seen ? std::chrono::duration<double, std::milli>(Steady::now() - start).count() : 1e9);
    }
    return out;
}

// A line at work, for the picture: slots writing, passed, one failing.
void showALineAtWork(Stations& stations) {
    for (std::size_t s = 0; s < stations.size(); ++s) {
        for (int slot = 0; slot < kSlots; ++slot) {
            const bool busy = (s + static_cast<std::size_t>(slot)) % 3 == 0;
            // Slots count from 0 here, so this is the same fifth slot that fillResults gives its
            // many failures. It is busy as well, since (2 + 4) % 3 is 0; failed is tested first
            // for the texts, while the bar shows 20 + 9 * 4 = 56.
            const bool failed = s == 2 && slot == 4;
            qv::linedb::StationStatusPublisher& st = *stations[s];
            st.post({qv::station::WindowMessage::kSlotCaption,
                     qv::station::SlotText{slot, failed ? "FAIL"
                                                 : busy ? "CHIP"
                                                        : "PASS"}});
            st.post({qv::station::WindowMessage::kSlotStatus,
                     qv::station::SlotText{slot, failed ? "Verify Chip Fail"
                                                 : busy ? "Verify Chip"
                                                        : "Chip Done"}});
            st.post({qv::station::WindowMessage::kSlotProgress,
                     qv::station::SlotProgress{
                         slot, static_cast<std::uint8_t>(busy ? 20 + 9 * slot : 0)}});
        }
    }
}

// The bench proper, on a server that is up; 0 when the goal holds.
int measure(const std::string& conninfo, int samples, int hold) {
    qv::linedb::PgConnection c(conninfo);
    std::string failure;
    // The order matters: the rows need the tables that ensureSchema creates, and the schema needs
    // a connection. The first step that fails skips the rest.
    if (!c.connected() || qv::linedb::ensureSchema(c, failure) != 0 || !fillResults(c)) {
        std::fprintf(stderr, "bench_line_view: %s %s\n", c.error().c_str(), failure.c_str());
        return 1;
    }
    qv::web::LineViewOptions options;
    options.conninfo = conninfo;
    // Port 0 lets the system choose a free one, so page.port() is meaningful only after bind.
    options.port = 0;
    qv::web::LineViewServer page(options);
    if (!page.bind(failure)) {
        std::fprintf(stderr, "bench_line_view: %s\n", failure.c_str());
        return 1;
    }
    // serve occupies its thread until page.stop(), so it cannot run on the thread that measures.
    std::thread serving([&page] { page.serve(); });
    // Declared before the stations and therefore destroyed after the publishers that were given
    // it.
    qv::station::NotificationQueue window;  // what the stations' windows would show
    Stations stations;
    for (int s = 0; s < kStations; ++s) {
        stations.push_back(std::make_unique<qv::linedb::StationStatusPublisher>(
            conninfo, "line1-st" + std::to_string(s + 1), window));
        stations.back()->setRun("Line1", 3);
    }
    std::atomic<bool> churning{true};
    std::thread churner([&] { churn(stations, window, churning); });
    const auto publishing = Steady::now();
    const std::vector<double> ms = latencies(stations, page.port(), samples);
    const double seconds = std::chrono::duration<double>(Steady::now() - publishing).count();
    // The load must have ended before the writes are added up and the publishers destroyed,
    // because its thread walks the same vector. It notices the flag after at most about one 50 ms
    // pass.
    churning = false;
    churner.join();
    long long writes = 0;
    for (const auto& st : stations) {
        writes += st->writes();
    }
    const double worst = percentile(ms, 1.0);
    std::printf("line page, %d stations x %d slots, %d samples\n", kStations, kSlots, samples);
    std::printf(
        "  change to page: median %.0f ms, 95th percentile %.0f ms, worst %.0f ms "
        "(goal < 1000 ms)\n",
        percentile(ms, 0.5), percentile(ms, 0.95), worst);
    // The average covers the sampling time only: 4000 writes in 20 s by 20 stations print 10.0.
    std::printf("  status writes: %lld in all, %.1f a second per station\n", writes,
                static_cast<double>(writes) / kStations / seconds);
    if (hold > 0) {
        // The load has stopped by now, so nothing overwrites this picture while the page is held.
        showALineAtWork(stations);
        std::printf("  page held at http://127.0.0.1:%d/ for %d s\n", page.port(), hold);
        // Output to a pipe is buffered, and without the flush the address would appear only after
        // the wait.
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::seconds(hold));
    }
    // The publishers go first, while page and database are still up. Then stop lets serve return
    // and the join can finish; destroying a thread that is still joinable would end the program.
    stations.clear();
    page.stop();
    serving.join();
    // The worst sample decides, which covers the 95th percentile too.
    return worst < 1000 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    int samples = 100;
    int hold = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--samples") {
            samples = std::atoi(argv[i + 1]);
        } else if (a == "--hold") {
            hold = std::atoi(argv[i + 1]);
        }
    }
    // The process id in the name keeps two benches running at once out of each other's server
    // folder.
    const fs::path dir =
        fs::temp_directory_path() / ("qv-bench-line-view-" + std::to_string(::getpid()));
    if (script(dir, "start") != 0) {
        std::fprintf(stderr, "bench_line_view: the server did not start\n");
        return 1;
    }
    // All connections made in measure are closed when it returns, before the server is told to
    // stop. The status is kept so that the stop happens after a failure as well.
    const int status =
        measure("host=" + dir.string() + " dbname=postgres user=postgres", samples, hold);
    script(dir, "stop");
    return status;
}
