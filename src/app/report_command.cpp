#include "app/report_command.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "app/headless.h"
#include "platform/format.h"
#include "records/result_table_reader.h"

namespace qv::app {
namespace {

using platform::formatText;

constexpr const char* kReportHelp =
    R"(Usage: qv250-mp [--workdir DIR] --headless report [--from YYYYMMDD] [--to YYYYMMDD] [--html FILE]

Reads the result tables in Log/ (named by date or by serial number) and prints
runs and slots, PASS/FAIL per slot, failure reasons and error codes (Pareto),
read and write speeds per QC type and per slot (median, 5th, 95th percentile),
the serial numbers used and any serial used twice. --from and --to bound the
rows' dates (both included); --html also writes a self-contained HTML page
with the same tables and charts.
)";

bool validDate(const std::string& text, std::int32_t& out) {
    if (text.size() != 8 || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    const int year = std::stoi(text.substr(0, 4));
    const int month = std::stoi(text.substr(4, 2));
    const int day = std::stoi(text.substr(6, 2));
    static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1900 || month < 1 || month > 12 || day < 1 || day > kDays[month - 1]) {
        return false;
    }
    out = year * 10000 + month * 100 + day;
    return true;
}

std::string dateText(std::int32_t date) {
    return formatText("%04d-%02d-%02d", date / 10000, date / 100 % 100, date % 100);
}

}  // namespace

std::string rangeText(const records::DateRange& range) {
    if (range.from == 0 && range.to == 0) {
        return "all dates";
    }
    if (range.from == range.to) {
        return dateText(range.from);
    }
    if (range.to == 0) {
        return "from " + dateText(range.from);
    }
    if (range.from == 0) {
        return "up to " + dateText(range.to);
    }
    return dateText(range.from) + " to " + dateText(range.to);
}

namespace {

std::string percent(int part, int whole) {
    return whole == 0 ? std::string("-") : formatText("%.1f %%", 100.0 * part / whole);
}

std::string slotName(int slot) {
    return slot == 0 ? std::string("?") : std::to_string(slot);
}

void appendSpread(std::string& out, const char* label, const records::Spread& s) {
    if (s.count == 0) {
        return;
    }
    out += formatText("  %-16s %6d %9.2f %9.2f %9.2f\n", label, s.count, s.p5, s.median, s.p95);
}

}  // namespace

std::string duplicateRowsText(const records::DuplicateSerial& duplicate,
                              const std::string& separator) {
    constexpr std::size_t kShown = 10;
    std::string text;
    for (std::size_t i = 0; i < duplicate.origins.size() && i < kShown; ++i) {
        text += (i == 0 ? "" : separator) + duplicate.origins[i];
    }
    if (duplicate.origins.size() > kShown) {
        text += formatText(" and %zu more", duplicate.origins.size() - kShown);
    }
    return text;
}

bool isReportCommand(const std::vector<std::string>& args) {
    bool headless = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--headless") {
            headless = true;
        } else if (a == "--workdir" || a == "--sim" || a == "--time-scale" || a == "--format") {
            ++i;
        } else if (a.empty() || a[0] != '-') {
            return headless && a == "report";
        }
    }
    return false;
}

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
            parse.options.workDir = args[++i];
            continue;
        }
        return fail("report reads Log/ only; " + a + " does not apply to it");
    }
    for (++i; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            parse.options.help = true;
        } else if (a == "--from" || a == "--to") {
            std::int32_t& bound = a == "--from" ? parse.options.range.from : parse.options.range.to;
            if (i + 1 >= args.size() || !validDate(args[i + 1], bound)) {
                return fail(a + " needs a date YYYYMMDD");
            }
            ++i;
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
    if (range.from != 0 && range.to != 0 && range.from > range.to) {
        return fail("--from is after --to");
    }
    parse.ok = true;
    return parse;
}

std::string formatReport(const records::Statistics& stats) {
    std::string out;
    out += "Result tables in Log/, " + rangeText(stats.range) +
           formatText(": %d read", stats.notes.tablesRead);
    if (stats.notes.unreadable > 0) {
        out += formatText(", %d could not be opened", stats.notes.unreadable);
    }
    out += "\n";
    if (stats.notes.tornLines > 0) {
        out += formatText("%d torn line(s) skipped:", stats.notes.tornLines);
        for (const std::string& origin : stats.notes.tornOrigins) {
            out += " " + origin;
        }
        out += "\n";
    }
    out += formatText("Runs: %d", stats.runs);
    if (stats.rowsWithoutRun > 0) {
        out += formatText(" (and %d row(s) of unknown runs)", stats.rowsWithoutRun);
    }
    out += formatText("; slot results: %d, PASS %d, FAIL %d, yield %s\n", stats.rows, stats.pass,
                      stats.fail, percent(stats.pass, stats.rows).c_str());
    for (const records::SlotOutlier& o : stats.outliers) {
        out += formatText(
            "Slot %d fails far more often than the others: %.1f %% against %.1f %% "
            "(one-sided Fisher exact test, p = %.2g, Bonferroni over the slots)\n",
            o.slot, 100 * o.failRate, 100 * o.othersFailRate, o.pValue);
    }

    out += "\nPer slot\n  slot   rows   PASS   FAIL   yield\n";
    for (int s = 1; s <= records::kStatSlots + 1; ++s) {
        const int slot = s % (records::kStatSlots + 1);  // the unknown slot last
        const records::SlotTally& t = stats.slots[slot];
        if (t.total() == 0) {
            continue;
        }
        out += formatText("  %4s %6d %6d %6d %9s\n", slotName(slot).c_str(), t.total(), t.pass,
                          t.fail, percent(t.pass, t.total()).c_str());
    }

    out += "\nFailure reasons (Pareto)\n";
    if (stats.reasons.empty()) {
        out += "  none\n";
    } else {
        out += "  count   cum. %  error code  reason\n";
        for (const records::ReasonCount& r : stats.reasons) {
            out += formatText("  %5d %8.1f %11s  %s\n", r.count, r.cumulativePercent,
                              r.errorCode.c_str(), r.reason.c_str());
        }
    }

    out += "\nSpeeds in MB/s               n        P5    median       P95\n";
    bool anySpeed = false;
    for (const records::QcTypeSpeeds& type : stats.speeds) {
        for (const bool read : {true, false}) {
            const records::SpeedFigures& f = read ? type.read : type.write;
            if (f.all.count == 0) {
                continue;
            }
            anySpeed = true;
            out += "  " + type.name + (read ? " read\n" : " write\n");
            appendSpread(out, "all slots", f.all);
            for (int s = 1; s <= records::kStatSlots + 1; ++s) {
                const int slot = s % (records::kStatSlots + 1);
                appendSpread(out, ("slot " + slotName(slot)).c_str(), f.perSlot[slot]);
            }
        }
    }
    if (!anySpeed) {
        out += "  none\n";
    }

    out += formatText("\nSerial numbers used: %d\n", stats.serialsUsed);
    if (stats.duplicates.empty()) {
        out += "No serial number appears twice.\n";
    } else {
        out += "Serial numbers that appear more than once:\n";
        for (const records::DuplicateSerial& d : stats.duplicates) {
            out += "  " + d.serial + ": " + duplicateRowsText(d, " ") + "\n";
        }
    }
    return out;
}

int runReportCommand(const std::vector<std::string>& args, HtmlReportWriter html) {
    const ReportParse parse = parseReportCommand(args);
    if (!parse.ok) {
        std::fprintf(stderr, "qv250-mp: %s\n(try --headless report --help)\n", parse.error.c_str());
        return kExitUsage;
    }
    const ReportOptions& options = parse.options;
    if (options.help) {
        std::fputs(kReportHelp, stdout);
        return kExitOk;
    }
    if (!options.htmlPath.empty() && html == nullptr) {
        std::fprintf(stderr, "qv250-mp: --html needs a build with the window (Qt Charts)\n");
        return kExitUsage;
    }
    std::error_code ec;
    const std::filesystem::path base = options.workDir.empty()
                                           ? std::filesystem::current_path(ec)
                                           : std::filesystem::path(options.workDir);
    records::LogFolderSource source((base / "Log").string());
    int error = 0;
    const records::Statistics stats = records::statisticsFrom(source, options.range, error);
    if (error != 0) {
        std::fprintf(stderr, "qv250-mp: cannot read the Log folder in %s (error %d)\n",
                     base.string().c_str(), error);
        return kExitRunNotStarted;
    }
    std::fputs(formatReport(stats).c_str(), stdout);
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
