// SPDX-License-Identifier: Apache-2.0
#pragma once
// qv250-mp --headless report: what the result tables in Log/ say.
#include <string>
#include <vector>

#include "records/result_statistics.h"

namespace qv::app {

// Writes the HTML page of `stats` to `path`; 0, or a message in `error`.
using HtmlReportWriter = int (*)(const records::Statistics& stats, const std::string& path,
                                 std::string& error);

// The usage `report --help` prints.
const char* reportHelpText();

// True when the command line asks for `--headless ... report`.
bool isReportCommand(const std::vector<std::string>& args);

struct ReportOptions {
    std::string workDir;
    records::DateRange range;
    std::string htmlPath;
    bool database = false;  // --db: the line's database instead of Log/
    bool help = false;
};
struct ReportParse {
    bool ok = false;
    ReportOptions options;
    std::string error;
};
ReportParse parseReportCommand(const std::vector<std::string>& args);

// Reads Log/ of the working directory, prints the text report and writes
// the HTML page when asked (`html` null: this build has no charts).
int runReportCommand(const std::vector<std::string>& args, HtmlReportWriter html);

}  // namespace qv::app
