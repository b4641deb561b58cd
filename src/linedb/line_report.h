// SPDX-License-Identifier: Apache-2.0
#pragma once
// The line's figures as the database holds them, for the report command:
// per station (runs, slots, PASS/FAIL) and per station and slot, over the
// finished slots whose table date (the station's local date) is in a range.
// Empty dates leave that side open.
#include <string>
#include <vector>

#include "linedb/pg_connection.h"

namespace qv::linedb {

struct StationFigures {
    std::string station;
    long long runs = 0;
    long long slots = 0;  // finished slots (one row each)
    long long passed = 0;
    long long failed = 0;
};

struct SlotFigures {
    std::string station;
    int slot = 0;  // 1..8
    long long passed = 0;
    long long failed = 0;
};

struct LineReport {
    std::vector<StationFigures> stations;  // by station name
    std::vector<SlotFigures> slots;        // by station, then slot
    long long duplicateSerials = 0;        // serials written to more than one PASS row
};

struct LineReportRange {
    std::string fromDate;  // "YYYYMMDD" or ""
    std::string toDate;    // "YYYYMMDD" (inclusive) or ""
};

// 0 and `report` filled, or 1 with `failure` (server error, bad date).
int readLineReport(PgConnection& connection, const LineReportRange& range, LineReport& report,
                   std::string& failure);

// Connects by Other.ini's [Database] settings and reads the report.
int readLineReport(const std::string& conninfo, const LineReportRange& range, LineReport& report,
                   std::string& failure);

}  // namespace qv::linedb
