// SPDX-License-Identifier: Apache-2.0
#pragma once
// A finished slot as a typed row of the line's `results` table: the values
// in column order (texts for every type; the statement casts them), "----"
// and unreadable numbers as NULL, the apostrophes of the file row removed.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "linedb/pg_connection.h"
#include "station/line_link.h"

namespace qv::linedb {

struct RowIdentity {
    std::string rowId;
    std::string station;
    std::string runId;
    std::optional<long long> release;  // the profile's release this run compared equal to
    std::string firmwareSha256;        // of the firmware file the run used; "" when none
};

inline constexpr std::size_t kResultRowValueCount = 46;

std::vector<SqlValue> resultRowValues(const RowIdentity& identity,
                                      const station::FinishedSlot& slot);

// A row queued by an older station version lacks the last columns: NULL.
void completeRowValues(std::vector<SqlValue>& values);

// INSERT of one row; a row id already present is left alone (a row sent
// again after a crash between its commit and its removal from the queue).
const char* insertResultSql();

// Parses a whole decimal number ("%f" speeds, "12.5"); nullopt otherwise.
SqlValue numberOrNull(const std::string& text);

}  // namespace qv::linedb
