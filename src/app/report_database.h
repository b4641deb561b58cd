// SPDX-License-Identifier: Apache-2.0
#pragma once
// report --db: the figures of the line's database named in the working
// directory's Other.ini, instead of Log/.
#include <string>

#include "linedb/line_report.h"
#include "records/result_statistics.h"

namespace qv::app {

struct DatabaseReport {
    records::Statistics stats;  // the same figures as from Log/
    linedb::LineReport line;    // per station and per station and slot
};

// 0, or 1 with `error` (no [Database] section, refused settings, database
// not usable).
int readDatabaseReport(const std::string& workDir, const records::DateRange& range,
                       DatabaseReport& report, std::string& error);

// The per-station table and the per-station slot table.
std::string formatLineFigures(const linedb::LineReport& line);

}  // namespace qv::app
