// SPDX-License-Identifier: Apache-2.0
#include "app/report_command.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "app/headless.h"
#include "app/report_database.h"
#include "platform/format.h"
#include "platform/utf8_path.h"
#include "records/result_table_reader.h"
#include "records/statistics_text.h"

namespace qv::app {
namespace {

using platform::formatText;

// Recognises, parses and runs the headless report command, which prints statistics as text and can
// also write an HTML page. isReportCommand only spots the command; runReportCommand parses the
// arguments again in full and stops at the first error. Rows come from Log/ or, with --db, from
// the line's database, and both routes end in a records::Statistics that feeds the text and the
// page alike. The page writer arrives as a function pointer that may be null, so this code does
// not depend on the charts itself.
constexpr const char* kReportHelp =
    R"(Usage: qv250-mp [--workdir DIR] --headless report [--from YYYYMMDD] [--to YYYYMMDD] [--html FILE] [--db]

Reads the result tables in Log/ (named by date or by serial number) and prints
runs and slots, PASS/FAIL per slot, failure reasons and error codes (Pareto),
read and write speeds per QC type and per slot (median, 5th, 95th percentile),
the serial numbers used and any serial used twice. --from and --to bound the
rows' dates (both included); --html also writes a self-contained HTML page
with the same tables and charts. --db reads the line's database named in
Other.ini [Database] instead of Log/, and adds the figures per station and
per station and slot.
)";

// Accepts exactly eight digits and writes `out` only on success. The digit test comes first so
// that std::stoi never meets a sign, a blank or a letter. The date is packed into one number that
// orders by date: 2024, 3 and 15 give 20240000 + 300 + 15 = 20240315.
bool validDate(const std::string& text, std::int32_t& out) {
    if (text.size() != 8 || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    const int year = std::stoi(text.substr(0, 4));
    const int month = std::stoi(text.substr(4, 2));
    const int day = std::stoi(text.substr(6, 2));
    static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is known to be 1 to 12 before it indexes kDays, so the order of these tests
    // matters.
    if (year < 1900 || month < 1 || month > 12 || day < 1 || day > kDays[month - 1]) {
        return false;
    }
    out = year * 10000 + month * 100 + day;
    return true;
}

// The system's own words for why a folder cannot be listed ("No such file
// or directory"), asked again of the folder; the reader's code otherwise.
std::string folderReason(const std::filesystem::path& folder, int code) {
    std::error_code ec;
    // is_directory can answer false without setting an error, so one is supplied: a plain file
    // gives not_a_directory, an absent path no_such_file_or_directory.
    if (!std::filesystem::is_directory(folder, ec) && !ec) {
        ec = std::make_error_code(std::filesystem::exists(folder, ec)
                                      ? std::errc::not_a_directory
                                      : std::errc::no_such_file_or_directory);
    }
    // An existing folder may still refuse to be listed, for example for lack of permission;
    // opening an iterator makes the system say so.
    if (!ec) {
        std::filesystem::directory_iterator probe(folder, ec);
    }
    return ec ? ec.message() : platform::formatText("error %d", code);
}

}  // namespace

const char* reportHelpText() {
    return kReportHelp;
}

// Judges by the first argument that is not an option: it must be `report`, with --headless
// somewhere before it. `report --headless` is therefore false.
bool isReportCommand(const std::vector<std::string>& args) {
    bool headless = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--headless") {
            headless = true;
        } else if (a == "--workdir" || a == "--sim" || a == "--time-scale" || a == "--format") {
            // These options take a value, which is skipped so that it is not mistaken for the
            // command: in `--headless --workdir report` the last word is a folder and the result
            // is false. Another option with a value that may precede the command belongs in this
            // list.
            ++i;
        } else if (a.empty() || a[0] != '-') {
            return headless && a == "report";
        }
    }
    return false;
}

// Works in two passes, first the options before the word `report`, then those after it. `ok` turns
// true only at the very end, so each early return leaves it false.
ReportParse parseReportCommand(const std::vector<std::string>& args) {
    ReportParse parse;
    auto fail = [&parse](std::string message) {
        parse.error = std::move(message);
        return parse;
    };
    std::size_t i = 0;
    for (; i < args.size() && args[i] != "report"; ++i) {
        const std::string& a = args[i];
        if (a == "--headless") {
            continue;
        }
        if (a == "--workdir") {
            if (i + 1 >= args.size()) {
                return fail("--workdir needs a folder");
            }
            // Taking the value here also keeps a folder named report from ending the loop.
            parse.options.workDir = args[++i];
            continue;
        }
        return fail("report reads Log/ only; " + a + " does not apply to it");
    }
    // The first ++i steps over the word `report` itself.
    for (++i; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            parse.options.help = true;
        } else if (a == "--from" || a == "--to") {
            // The reference lets both options share one branch; validDate stores straight into the
            // chosen bound.
            std::int32_t& bound = a == "--from" ? parse.options.range.from : parse.options.range.to;
            if (i + 1 >= args.size() || !validDate(args[i + 1], bound)) {
                return fail(a + " needs a date YYYYMMDD");
            }
            ++i;
        } else if (a == "--db") {
            parse.options.database = true;
        } else if (a == "--html") {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                return fail("--html needs a file name");
            }
            parse.options.htmlPath = args[++i];
        } else {
            return fail("unknown report option " + a);
        }
    }
    const records::DateRange& range = parse.options.range;
    // A bound of 0 means not given, so the order is compared only when both are set. Equal dates
    // pass and select a single day.
    if (range.from != 0 && range.to != 0 && range.from > range.to) {
        return fail("--from is after --to");
    }
    parse.ok = true;
    return parse;
}

int runReportCommand(const std::vector<std::string>& args, HtmlReportWriter html) {
    const ReportParse parse = parseReportCommand(args);
    if (!parse.ok) {
        std::fprintf(stderr, "qv250-mp: %s\n(try --headless report --help)\n", parse.error.c_str());
        return kExitUsage;
    }
    const ReportOptions& options = parse.options;
    // Help is answered before anything is read, so it works without a Log folder, a database or
    // charts.
    if (options.help) {
        std::fputs(kReportHelp, stdout);
        return kExitOk;
    }
    // Refused before any rows are read; past this point a non-empty htmlPath guarantees that
    // `html` can be called.
    if (!options.htmlPath.empty() && html == nullptr) {
        std::fprintf(stderr, "qv250-mp: --html needs a build with the window (Qt Charts)\n");
        return kExitUsage;
    }
    const std::string base =
        options.workDir.empty() ? platform::currentFolderUtf8() : options.workDir;
    const std::string logFolder = platform::joinUtf8Path(base, "Log");
    if (options.database) {
        DatabaseReport report;
        std::string message;
        if (readDatabaseReport(base, options.range, report, message) != 0) {
            std::fprintf(stderr, "qv250-mp: %s\n", message.c_str());
            return kExitRunNotStarted;
        }
        const std::string head = "The line database, " + records::rangeText(report.stats.range) +
                                 formatText(": %d rows", report.stats.rows);
        // The text goes out before the page is written, so a page that fails still leaves the full
        // report on stdout, although the exit code then reports the failure.
        std::fputs(
            (records::formatReport(report.stats, head) + formatLineFigures(report.line)).c_str(),
            stdout);
        if (!options.htmlPath.empty()) {
            if (html(report.stats, options.htmlPath, message) != 0) {
                std::fprintf(stderr, "qv250-mp: %s\n", message.c_str());
                return kExitRunNotStarted;
            }
            std::printf("HTML report written to %s\n", options.htmlPath.c_str());
        }
        return kExitOk;
    }
    records::LogFolderSource source(logFolder);
    int error = 0;
    const records::Statistics stats = records::statisticsFrom(source, options.range, error);
    // `error` is set through a reference, and the statistics are used only when it is still 0.
    if (error != 0) {
        std::fprintf(stderr, "qv250-mp: cannot read %s: %s\n", logFolder.c_str(),
                     folderReason(platform::pathFromUtf8(logFolder), error).c_str());
        return kExitRunNotStarted;
    }
    std::fputs(records::formatReport(stats).c_str(), stdout);
    if (!options.htmlPath.empty()) {
        std::string message;
        if (html(stats, options.htmlPath, message) != 0) {
            std::fprintf(stderr, "qv250-mp: %s\n", message.c_str());
            return kExitRunNotStarted;
        }
        std::printf("HTML report written to %s\n", options.htmlPath.c_str());
    }
    return kExitOk;
}

}  // namespace qv::app
