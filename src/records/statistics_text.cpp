// SPDX-License-Identifier: Apache-2.0
#include "records/statistics_text.h"

#include "platform/format.h"

namespace qv::records {
namespace {

using platform::formatText;

// Turns finished statistics into the text report. formatReport passes one string through three
// appenders in a fixed order (summary, slots and failure reasons, speeds and serials), so the call
// order is the order on the page. The small helpers settle the edge cases: unknown slot, empty
// group, open date range. Dates are packed decimal numbers, so 20261218 splits into 2026, 12 and
// 18 and prints as "2026-12-18".
std::string dateText(std::int32_t date) {
    return formatText("%04d-%02d-%02d", date / 10000, date / 100 % 100, date % 100);
}

// A whole of 0 gives "-" instead of a division by zero. The factor 100.0 makes the sum floating
// point before the division, so 1 of 3 gives "33.3 %" and not 0.
std::string percent(int part, int whole) {
    return whole == 0 ? std::string("-") : formatText("%.1f %%", 100.0 * part / whole);
}

// Index 0 holds the rows whose slot is unknown.
std::string slotName(int slot) {
    return slot == 0 ? std::string("?") : std::to_string(slot);
}

// A group without samples adds no line. The column widths match the heading that
// appendSpeedsAndSerials prints.
void appendSpread(std::string& out, const char* label, const Spread& s) {
    if (s.count == 0) {
        return;
    }
    out += formatText("  %-16s %6d %9.2f %9.2f %9.2f\n", label, s.count, s.p5, s.median, s.p95);
}

}  // namespace

std::string rangeText(const DateRange& range) {
    // 0 marks an open end. This test has to come before the one for equal ends, which would
    // otherwise print two open ends as the date "0000-00-00".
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

std::string duplicateRowsText(const DuplicateSerial& duplicate, const std::string& separator) {
    constexpr std::size_t kShown = 10;
    std::string text;
    for (std::size_t i = 0; i < duplicate.origins.size() && i < kShown; ++i) {
        text += (i == 0 ? "" : separator) + duplicate.origins[i];
    }
    // With 13 origins, ten are listed and " and 3 more" follows.
    if (duplicate.origins.size() > kShown) {
        text += formatText(" and %zu more", duplicate.origins.size() - kShown);
    }
    return text;
}

namespace {

void appendSummary(std::string& out, const Statistics& stats, const std::string& head) {
    // A given head replaces the whole Log/ line, including the counts of tables read and not
    // opened. Torn lines are reported in both cases.
    if (!head.empty()) {
        out += head + "\n";
    } else {
        out += "Result tables in Log/, " + rangeText(stats.range) +
               formatText(": %d read", stats.notes.tablesRead);
        if (stats.notes.unreadable > 0) {
            out += formatText(", %d could not be opened", stats.notes.unreadable);
        }
        out += "\n";
    }
    if (stats.notes.tornLines > 0) {
        out += formatText("%d torn line(s) skipped:", stats.notes.tornLines);
        for (const std::string& origin : stats.notes.tornOrigins) {
            out += " " + origin;
        }
        // The list of origins can be shorter than the count of torn lines; the dots show that some
        // are not named.
        if (static_cast<std::size_t>(stats.notes.tornLines) > stats.notes.tornOrigins.size()) {
            out += " ...";
        }
        out += "\n";
    }
    out += formatText("Runs: %d", stats.runs);
    if (stats.rowsWithoutRun > 0) {
        out += formatText(" (and %d row(s) of unknown runs)", stats.rowsWithoutRun);
    }
    out += formatText("; slot results: %d, PASS %d, FAIL %d, yield %s\n", stats.rows, stats.pass,
                      stats.fail, percent(stats.pass, stats.rows).c_str());
    for (const SlotOutlier& o : stats.outliers) {
        out += formatText(
            "Slot %d fails far more often than the others: %.1f %% against %.1f %% "
            "(one-sided Fisher exact test, p = %.2g, Bonferroni over the slots)\n",
            o.slot, 100 * o.failRate, 100 * o.othersFailRate, o.pValue);
    }
}

void appendSlotsAndReasons(std::string& out, const Statistics& stats) {
    out += "\nPer slot\n  slot   rows   PASS   FAIL   yield\n";
    for (int s = 1; s <= kStatSlots + 1; ++s) {
        // The remainder moves index 0 to the end: with kStatSlots at 4, s runs from 1 to 5 and
        // slot takes 1, 2, 3, 4, 0.
        const int slot = s % (kStatSlots + 1);  // the unknown slot last
        const SlotTally& t = stats.slots[slot];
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
        for (const ReasonCount& r : stats.reasons) {
            out += formatText("  %5d %8.1f %11s  %s\n", r.count, r.cumulativePercent,
                              r.errorCode.c_str(), r.reason.c_str());
        }
    }
}

void appendSpeedsAndSerials(std::string& out, const Statistics& stats) {
    out += "\nSpeeds in MB/s          n        P5    median       P95\n";
    bool anySpeed = false;
    for (const QcTypeSpeeds& type : stats.speeds) {
        for (const bool read : {true, false}) {
            const SpeedFigures& f = read ? type.read : type.write;
            // Without samples over all slots the heading is left out too, and anySpeed stays as it
            // was, so a report with no speeds at all says "none".
            if (f.all.count == 0) {
                continue;
            }
            anySpeed = true;
            out += "  " + type.name + (read ? " read\n" : " write\n");
            appendSpread(out, "all slots", f.all);
            for (int s = 1; s <= kStatSlots + 1; ++s) {
                const int slot = s % (kStatSlots + 1);
                // The slots come in the same order as in the yield table, the unknown one last;
                // appendSpread drops the empty ones.
                appendSpread(out, ("slot " + slotName(slot)).c_str(), f.perSlot[slot]);
            }
        }
    }
    if (!anySpeed) {
        out += "  none\n";
    }

    out += formatText("\nSerial numbers used: %d\n", stats.serialsUsed);
    if (stats.duplicates.empty()) {
        out += std::string(kNoDuplicateSerialText) + "\n";
    } else {
        out += "Serial numbers that appear more than once:\n";
        for (const DuplicateSerial& d : stats.duplicates) {
            out += "  " + d.serial + ": " + duplicateRowsText(d, " ") + "\n";
        }
    }
}

}  // namespace

std::string formatReport(const Statistics& stats, const std::string& head) {
    std::string out;
    appendSummary(out, stats, head);
    appendSlotsAndReasons(out, stats);
    appendSpeedsAndSerials(out, stats);
    return out;
}

}  // namespace qv::records
