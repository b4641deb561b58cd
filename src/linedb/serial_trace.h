// SPDX-License-Identifier: Apache-2.0
#pragma once
// Where a serial number came from: every time a station programmed (or
// verified) it, oldest first, from the line's `results` table or from a
// station's own result tables in Log/.
#include <string>
#include <vector>

#include "linedb/pg_connection.h"

namespace qv::linedb {

struct TraceEntry {
    std::string station;
    int slot = 0;         // 1..8; 0 = not known
    std::string hubPort;  // "" = not known
    std::string hubPath;
    std::string runId;
    std::string time;  // finished, "YYYY-MM-DD HH:MM:SS" (UTC from the database)
    std::string profile;
    std::string result;  // "PASS" / "FAIL"
    std::string reason;
    std::string errorCode;
    std::string readSpeed;  // MB/s texts; "" = not measured
    std::string writeSpeed;
    std::string release;  // "" = none
    std::string firmwareSha256;
    std::string firmwareVersion;
};

struct Trace {
    std::string serial;
    std::string source;  // "the line database" or "the result tables in <folder>"
    std::vector<TraceEntry> entries;
};

// The serial's rows of the line. false with `failure` on a server error.
bool traceFromDatabase(PgConnection& connection, const std::string& serial, Trace& trace,
                       std::string& failure);
// The serial's rows of the result tables of one station's Log/ folder.
bool traceFromTables(const std::string& logFolder, const std::string& station,
                     const std::string& serial, Trace& trace, std::string& failure);

// The trace as the trace command prints it: a heading with the row count and
// source, then three lines per row, "-" for what a row does not hold.
std::string formatTrace(const Trace& trace);

}  // namespace qv::linedb
