// SPDX-License-Identifier: Apache-2.0
#pragma once
// What the line page shows, read from the database in a few statements
// (stations' live slots, today's yield per station and per slot, the slots
// that stand out, the last failures) as one JSON document. Reads only: the
// page's database role needs no more than SELECT.
#include <string>

#include "linedb/pg_connection.h"
#include "linedb/serial_trace.h"

namespace qv::linedb {

inline constexpr int kLastFailuresShown = 20;

// The schema is one this program can read (it never migrates it).
bool schemaReadable(PgConnection& connection, std::string& failure);

// 0 with `json`, or 1 with `failure`.
int readLineSnapshot(PgConnection& connection, std::string& json, std::string& failure);

// The trace as JSON for the page's search box.
std::string traceToJson(const Trace& trace);

}  // namespace qv::linedb
