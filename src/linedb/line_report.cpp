// SPDX-License-Identifier: Apache-2.0
#include "linedb/line_report.h"

#include <algorithm>

#include "linedb/line_schema.h"

namespace qv::linedb {
namespace {

// Counts finished slots in the `results` table for a range of table dates and fills a LineReport
// from three grouped queries. The overload taking a conninfo opens a connection, brings the schema
// up to date and passes both on to the overload that runs the queries. The queries share one date
// filter and one parameter list, so their figures cover the same range. The first query that fails
// ends the read with 1 and its message in `failure`.
bool validDate(const std::string& d) {
    // Only the shape is checked: 20241399 passes here and first meets a calendar in the server's
    // to_date.
    return d.empty() || (d.size() == 8 && std::all_of(d.begin(), d.end(),
                                                      [](char c) { return c >= '0' && c <= '9'; }));
}

// A NULL parameter makes its `IS NULL` branch in kRangeFilter true, which opens that side of the
// range.
SqlValue dateOrNull(const std::string& d) {
    return d.empty() ? SqlValue() : SqlValue(d);
}

// The rows of the range by their table date (the station's local date, as
// in the result table files); $1 and $2 are the dates or NULL.
constexpr const char* kRangeFilter =
    "($1::text IS NULL OR table_time >= to_date($1, 'YYYYMMDD')) "
    "AND ($2::text IS NULL OR table_time < to_date($2, 'YYYYMMDD') + 1)";

}  // namespace

int readLineReport(PgConnection& connection, const LineReportRange& range, LineReport& report,
                   std::string& failure) {
    if (!validDate(range.fromDate) || !validDate(range.toDate)) {
        failure = "dates are YYYYMMDD";
        return 1;
    }
    // Cleared only once the dates are accepted, so a bad date leaves the caller's report as it
    // was, while a failed query can leave it partly filled.
    report = {};
    // The end date is inclusive: 20240131 becomes `< 2024-02-01`, so a row at 23:59 on the 31st
    // still counts. Rows with a NULL table_time drop out as soon as either date is given.
    const std::vector<SqlValue> params = {dateOrNull(range.fromDate), dateOrNull(range.toDate)};
    // A run that finished four slots adds 1 to the runs and 4 to the slots.
    const PgResult stations = connection.exec(
        (std::string("SELECT station, count(DISTINCT run_id), count(*), "
                     "count(*) FILTER (WHERE passed), count(*) FILTER (WHERE NOT passed) "
                     "FROM results WHERE ") +
         kRangeFilter + " GROUP BY station ORDER BY station")
            .c_str(),
        params);
    if (!stations.ok()) {
        failure = stations.error();
        return 1;
    }
    for (int r = 0; r < stations.rows(); ++r) {
        report.stations.push_back({stations.text(r, 0), stations.integer(r, 1),
                                   stations.integer(r, 2), stations.integer(r, 3),
                                   stations.integer(r, 4)});
    }
    const PgResult slots =
        connection.exec((std::string("SELECT station, slot, count(*) FILTER (WHERE passed), "
                                     "count(*) FILTER (WHERE NOT passed) FROM results WHERE ") +
                         kRangeFilter + " GROUP BY station, slot ORDER BY station, slot")
                            .c_str(),
                        params);
    if (!slots.ok()) {
        failure = slots.error();
        return 1;
    }
    for (int r = 0; r < slots.rows(); ++r) {
        report.slots.push_back({slots.text(r, 0), static_cast<int>(slots.integer(r, 1)),
                                slots.integer(r, 2), slots.integer(r, 3)});
    }
    // The inner query yields one row per repeated serial, so a serial with three PASS rows and
    // another with two give 2, not 5.
    const PgResult duplicates = connection.exec(
        (std::string("SELECT count(*) FROM (SELECT serial_number FROM results WHERE passed AND "
                     "serial_number IS NOT NULL AND ") +
         kRangeFilter + " GROUP BY serial_number HAVING count(*) > 1) d")
            .c_str(),
        params);
    if (!duplicates.ok()) {
        failure = duplicates.error();
        return 1;
    }
    report.duplicateSerials = duplicates.integer(0, 0);
    return 0;
}

int readLineReport(const std::string& conninfo, const LineReportRange& range, LineReport& report,
                   std::string& failure) {
    PgConnection connection(conninfo);
    if (!connection.connected()) {
        failure = connection.error();
        return 1;
    }
    if (ensureSchema(connection, failure) != 0) {
        return 1;
    }
    return readLineReport(connection, range, report, failure);
}

}  // namespace qv::linedb
