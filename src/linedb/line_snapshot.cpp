// SPDX-License-Identifier: Apache-2.0
#include "linedb/line_snapshot.h"

#include <map>
#include <nlohmann/json.hpp>

#include "linedb/line_schema.h"
#include "records/result_statistics.h"

namespace qv::linedb {
namespace {

using nlohmann::json;

// The first schema with the stations' live status.
constexpr int kFirstPageSchema = 3;

// For columns that may be NULL, such as the release or the reason; the page gets an empty string
// rather than a JSON null.
std::string orEmpty(const PgResult& r, int row, int column) {
    return r.isNull(row, column) ? std::string() : r.text(row, column);
}

// What one station contributes to the page. readLive and readToday both reach it through the map
// by station name, and whichever meets the name first creates it. A station with results today but
// no status rows has an empty `live`; one with status rows but no results keeps zero tallies.
struct StationPart {
    json live = json::array();
    std::string profile;
    std::string release;
    std::string updated;
    long long pass = 0;
    long long fail = 0;
    std::map<int, std::pair<long long, long long>> slots;  // slot -> pass, fail
};

// The slots the report's rule names as standing out, from today's tallies.
json outliers(const StationPart& part) {
    // The accumulator takes result rows, not counts, so each tally is replayed as that many rows:
    // {3, 1} adds three PASS rows and one FAIL row for the slot. Using it here keeps the page and
    // the report on the same rule. The work grows with the number of results of the day.
    records::StatisticsAccumulator acc;
    for (const auto& [slot, tally] : part.slots) {
        records::ResultRow row;
        row.slot = slot;
        row.record[station::ResultField::kResult] = "PASS";
        for (long long i = 0; i < tally.first; ++i) {
            acc.add(row);
        }
        row.record[station::ResultField::kResult] = "FAIL";
        for (long long i = 0; i < tally.second; ++i) {
            acc.add(row);
        }
    }
    const records::Statistics stats = acc.finish({}, {});
    json out = json::array();
    for (const records::SlotOutlier& o : stats.outliers) {
        out.push_back({{"slot", o.slot}, {"failRate", o.failRate}, {"others", o.othersFailRate}});
    }
    return out;
}

bool readLive(PgConnection& c, std::map<std::string, StationPart>& parts, std::string& failure) {
    const PgResult r = c.exec(
        "SELECT station, slot, state, caption, progress, profile, release, "
        "to_char(updated_at AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS') "
        "FROM station_status ORDER BY station, slot");
    if (!r.ok()) {
        failure = r.error();
        return false;
    }
    for (int row = 0; row < r.rows(); ++row) {
        StationPart& p = parts[r.text(row, 0)];
        p.live.push_back({{"slot", r.integer(row, 1)},
                          {"state", r.text(row, 2)},
                          {"caption", r.text(row, 3)},
                          {"progress", r.integer(row, 4)}});
        // Overwritten by each row, so with the query's order the profile and release shown are
        // those of the station's highest slot number.
        p.profile = r.text(row, 5);
        p.release = orEmpty(r, row, 6);
        // Comparing as text works because the format has fixed width and runs from year to second:
        // "2024-05-01 09:59:00" sorts before "2024-05-01 10:00:00".
        p.updated = std::max(p.updated, r.text(row, 7));
    }
    return true;
}

// Today starts at midnight in the database session's time zone, although the times shown on the
// page are UTC. Rows with no finished_at are left out.
bool readToday(PgConnection& c, std::map<std::string, StationPart>& parts, std::string& failure) {
    const PgResult r = c.exec(
        "SELECT station, slot, count(*) FILTER (WHERE passed), count(*) FILTER (WHERE NOT passed) "
        "FROM results WHERE finished_at >= date_trunc('day', now()) GROUP BY station, slot");
    if (!r.ok()) {
        failure = r.error();
        return false;
    }
    for (int row = 0; row < r.rows(); ++row) {
        StationPart& p = parts[r.text(row, 0)];
        const long long pass = r.integer(row, 2);
        const long long fail = r.integer(row, 3);
        // Plain assignment is enough, as GROUP BY gives one row per station and slot; the station
        // totals below add up over its slots.
        p.slots[static_cast<int>(r.integer(row, 1))] = {pass, fail};
        p.pass += pass;
        p.fail += fail;
    }
    return true;
}

// The newest failures of the whole line, not per station and not only today's. They are ordered by
// seq, the order of insertion, so a row stored late appears as new even if its slot finished
// earlier.
bool readFailures(PgConnection& c, json& out, std::string& failure) {
    // verify_sn stands in only when serial_number is NULL; an empty serial_number is kept as it
    // is.
    const PgResult r = c.exec(
        "SELECT station, slot, to_char(finished_at AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS'), "
        "coalesce(serial_number, verify_sn), reason, error_code, release FROM results "
        "WHERE NOT passed ORDER BY seq DESC LIMIT $1::integer",
        {std::to_string(kLastFailuresShown)});
    if (!r.ok()) {
        failure = r.error();
        return false;
    }
    out = json::array();
    for (int row = 0; row < r.rows(); ++row) {
        out.push_back({{"station", r.text(row, 0)},
                       {"slot", r.integer(row, 1)},
                       {"time", orEmpty(r, row, 2)},
                       {"serial", orEmpty(r, row, 3)},
                       {"reason", orEmpty(r, row, 4)},
                       {"code", r.integer(row, 5)},
                       {"release", orEmpty(r, row, 6)}});
    }
    return true;
}

}  // namespace

bool schemaReadable(PgConnection& connection, std::string& failure) {
    const PgResult r = connection.exec("SELECT max(version) FROM schema_version");
    if (!r.ok()) {
        failure = r.error();
        return false;
    }
    // An empty schema_version still yields one row holding NULL, which becomes version 0 and is
    // refused below. If the table does not exist, the query itself fails and the server's message
    // is returned.
    const long long version = r.rows() > 0 && !r.isNull(0, 0) ? r.integer(0, 0) : 0;
    if (version < kFirstPageSchema || version > kSchemaVersion) {
        failure = "the database schema is version " + std::to_string(version) +
                  "; this page reads version " + std::to_string(kFirstPageSchema) + " to " +
                  std::to_string(kSchemaVersion) + " (start a station of this version first)";
        return false;
    }
    return true;
}

int readLineSnapshot(PgConnection& connection, std::string& text, std::string& failure) {
    std::map<std::string, StationPart> parts;
    json failures;
    // One snapshot of the tables, not three moments.
    PgTransaction transaction(connection);
    // Evaluated left to right, so the first failing step stops the rest and its message stays in
    // `failure`. Returning from here lets the transaction's destructor roll back.
    if (!transaction.begun() || !readLive(connection, parts, failure) ||
        !readToday(connection, parts, failure) || !readFailures(connection, failures, failure)) {
        // PgTransaction drops the message of a failed BEGIN, so it is fetched from the connection
        // instead.
        if (failure.empty()) {
            failure = connection.error();
        }
        return 1;
    }
    json stations = json::array();
    // The map hands out stations sorted by name and slots by number, so their order on the page
    // does not change from one refresh to the next.
    for (const auto& [name, p] : parts) {
        json slotYield = json::array();
        for (const auto& [slot, tally] : p.slots) {
            slotYield.push_back({{"slot", slot}, {"pass", tally.first}, {"fail", tally.second}});
        }
        stations.push_back({{"name", name},
                            {"profile", p.profile},
                            {"release", p.release},
                            {"updated", p.updated},
                            {"slots", p.live},
                            {"pass", p.pass},
                            {"fail", p.fail},
                            {"slotYield", slotYield},
                            {"outliers", outliers(p)}});
    }
    std::string ignored;
    // The result is ignored because only reads were done and the rows are already in memory.
    transaction.commit(ignored);
    // Without the `replace` handler, dump() throws on text that is not valid UTF-8. With it, a bad
    // byte becomes U+FFFD and the rest of the page still shows.
    text = json{{"stations", stations}, {"failures", failures}}.dump(
        -1, ' ', false, json::error_handler_t::replace);
    return 0;
}

// Keeps the entries in the order of the trace, and replaces invalid UTF-8 in the same way as
// readLineSnapshot.
std::string traceToJson(const Trace& t) {
    json entries = json::array();
    for (const TraceEntry& e : t.entries) {
        entries.push_back({{"station", e.station},
                           {"slot", e.slot},
                           {"hubPort", e.hubPort},
                           {"run", e.runId},
                           {"time", e.time},
                           {"profile", e.profile},
                           {"result", e.result},
                           {"reason", e.reason},
                           {"code", e.errorCode},
                           {"read", e.readSpeed},
                           {"write", e.writeSpeed},
                           {"release", e.release},
                           {"firmwareSha256", e.firmwareSha256}});
    }
    return json{{"serial", t.serial}, {"entries", entries}}.dump(-1, ' ', false,
                                                                 json::error_handler_t::replace);
}

}  // namespace qv::linedb
