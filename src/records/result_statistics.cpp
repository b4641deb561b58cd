// SPDX-License-Identifier: Apache-2.0
#include "records/result_statistics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string_view>

namespace qv::records {
namespace {

using station::ResultField;

struct QcColumns {
    const char* name;
    ResultField read;
    ResultField write;
};
// The position in this table is also the first index of reads_ and writes_ and the index of
// Statistics::speeds, so all of them must keep the same order and size.
constexpr QcColumns kQcColumns[3] = {
    {"SATA", ResultField::kQcSataRead, ResultField::kQcSataWrite},
    {"3.5\" PATA", ResultField::kQc35PataRead, ResultField::kQc35PataWrite},
    {"2.5\" PATA", ResultField::kQc25PataRead, ResultField::kQc25PataWrite},
};

constexpr const char* kNoReason = "N/A";

// The "Error Code" table of data/ErrorList.html (a test keeps them equal).
struct CodeText {
    const char* code;
    const char* text;
};
constexpr CodeText kErrorCodeTexts[] = {
    {"3", "STOP was pressed."},
    {"110", "The setting-sector erase request failed (System Error Code: the request's error)."},
    {"111", "The whole-flash erase request failed."},
    {"112", "The erase did not finish in time."},
    {"113", "The setting block write failed (System Error Code: the request's error)."},
    {"114", "The setting block read back differs."},
    {"115", "A firmware write failed (System Error Code: the request's error)."},
    {"116", "The firmware read back differs."},
    {"250", "A speed was below its minimum."},
    {"253", "A speed measurement failed (System Error Code: the error number)."},
    {"256", "A speed measurement could not start."},
    {"452", "No disk with the profile's volume label was found."},
    {"460", "USB 2.0 link on a port with a SuperSpeed side (CheckUsbLink=1)."},
    {"461",
     "A speed above what the link carries (USB 2.0: 53.25, 5 Gb/s: 500, 10 Gb/s: 1212 MB/s)."},
};

bool filled(const std::string& text) {
    return !station::isUnfilledField(text);
}

// Stands in for a run stamp in memory only. std::hash may give other values in another execution
// of the program, so the result must not be stored.
std::uint64_t hashOf(std::string_view text) {
    return std::hash<std::string_view>{}(text);
}

// A measured speed: a number above 0. A failed measurement writes 0.0, which
// is no reading of the disk.
bool parseSpeed(const std::string& text, float& out) {
    if (!filled(text)) {
        return false;
    }
    // The table's own form ("%f": digits, a point, six digits) without strtod.
    const std::size_t point = text.find('.');
    // Takes only one to nine digits on each side of a single point. Nine digits keep both sums far
    // inside 64 bits. Other forms, such as "120", ".5" or "1e3", go on to strtod below.
    if (point != std::string::npos && point > 0 && point <= 9 && text.size() - point - 1 <= 9 &&
        text.size() > point + 1 &&
        std::all_of(text.begin(), text.end(),
                    [](char c) { return (c >= '0' && c <= '9') || c == '.'; }) &&
        text.find('.', point + 1) == std::string::npos) {
        std::uint64_t whole = 0;
        for (std::size_t i = 0; i < point; ++i) {
            whole = whole * 10 + static_cast<std::uint64_t>(text[i] - '0');
        }
        // "53.250000" gives whole 53, fraction 250000 and scale 1000000, so the value is 53.25.
        // Leading zeros of the fraction count through the scale.
        std::uint64_t fraction = 0;
        double scale = 1.0;
        for (std::size_t i = point + 1; i < text.size(); ++i) {
            fraction = fraction * 10 + static_cast<std::uint64_t>(text[i] - '0');
            scale *= 10.0;
        }
        const double value = static_cast<double>(whole) + static_cast<double>(fraction) / scale;
        if (value <= 0) {
            return false;
        }
        out = static_cast<float>(value);
        return true;
    }
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // Refuses a text without a number, one with characters left after it, infinities, NaN, and
    // zero or less.
    if (end == text.c_str() || *end != '\0' || !std::isfinite(value) || value <= 0) {
        return false;
    }
    out = static_cast<float>(value);
    return true;
}

// Falls back to the verify column when the serial column is unfilled. That one may be unfilled as
// well, so the caller has to test the result. The reference points into the record and lives no
// longer than it does.
const std::string& serialOf(const station::ResultRecord& r) {
    return filled(r[ResultField::kSerialNumber]) ? r[ResultField::kSerialNumber]
                                                 : r[ResultField::kVerifySn];
}

template <typename Sorted>
double percentileOf(const Sorted& sorted, double p) {
    // The values must not be empty, since size() - 1 would wrap. For 10, 20, 30, 40 and p = 25 the
    // rank is 0.75, which lies three quarters of the way from 10 to 20 and gives 17.5.
    const double rank = p / 100.0 * static_cast<double>(sorted.size() - 1);
    const auto low = static_cast<std::size_t>(std::floor(rank));
    // At p = 100, or with a single value, `low` is already the last index; the limit keeps `high`
    // inside the values.
    const std::size_t high = std::min(low + 1, sorted.size() - 1);
    const double a = sorted[low];
    const double b = sorted[high];
    return a + (b - a) * (rank - static_cast<double>(low));
}

// Expects values in ascending order. No values give a count of 0 and zeros throughout, so a reader
// must look at the count before the percentiles.
template <typename Values>
Spread spreadOfSorted(const Values& values) {
    Spread spread;
    spread.count = static_cast<int>(values.size());
    if (values.empty()) {
        return spread;
    }
    spread.p5 = percentileOf(values, 5);
    spread.p25 = percentileOf(values, 25);
    spread.median = percentileOf(values, 50);
    spread.p75 = percentileOf(values, 75);
    spread.p95 = percentileOf(values, 95);
    return spread;
}

// Natural logarithm of "n choose k", by way of lgamma(n + 1) = ln(n!). Factorials above 170! do
// not fit a double, while their logarithms do. Needs 0 <= k <= n.
double logChoose(int n, int k) {
    return std::lgamma(n + 1.0) - std::lgamma(k + 1.0) - std::lgamma(n - k + 1.0);
}

// Sorts each slot's speeds in place; the spread of all slots comes from one
// merged copy, freed before the next.
void fillSpeeds(SpeedFigures& figures, std::array<std::deque<float>, kStatSlots + 1>& bySlot) {
    std::size_t total = 0;
    // Starts at 0, so speeds of rows without a known slot also count in the spread of all slots.
    for (int s = 0; s <= kStatSlots; ++s) {
        std::sort(bySlot[s].begin(), bySlot[s].end());
        figures.perSlot[s] = spreadOfSorted(bySlot[s]);
        total += bySlot[s].size();
    }
    std::vector<float> all;
    all.reserve(total);
    for (int s = 0; s <= kStatSlots; ++s) {
        all.insert(all.end(), bySlot[s].begin(), bySlot[s].end());
        // Swapping with an empty temporary gives the memory back, which clear() need not do. The
        // slot's speeds are gone afterwards.
        std::deque<float>().swap(bySlot[s]);
    }
    std::sort(all.begin(), all.end());
    figures.all = spreadOfSorted(all);
    if (!all.empty()) {
        figures.lowest = all.front();
        figures.highest = all.back();
    }
}

}  // namespace

// A source may leave every other column empty, so a column that add() starts to read must be set
// here as well.
ColumnMask statisticsColumns() {
    ColumnMask columns;
    for (const ResultField field :
         {ResultField::kNo, ResultField::kDate, ResultField::kResult, ResultField::kReason,
          ResultField::kErrorCode, ResultField::kSerialNumber, ResultField::kVerifySn}) {
        columns.set(static_cast<std::size_t>(field));
    }
    for (const QcColumns& qc : kQcColumns) {
        columns.set(static_cast<std::size_t>(qc.read));
        columns.set(static_cast<std::size_t>(qc.write));
    }
    return columns;
}

// Codes are compared as text, so "0112" does not find "112".
std::string errorCodeText(const std::string& code) {
    for (const CodeText& entry : kErrorCodeTexts) {
        if (code == entry.code) {
            return entry.text;
        }
    }
    return {};
}

double percentileOfSorted(const std::vector<double>& sorted, double p) {
    return percentileOf(sorted, p);
}

// Takes its values by copy, so the sort leaves the caller's order alone.
Spread spreadOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return spreadOfSorted(values);
}

// Adds the probabilities of every failure count from `failures` up to the largest possible one.
// With 4 rows holding 2 failures, drawing 2 and finding both failed gives 1 * 1 / 6, about 0.167.
double fisherUpperTail(int failures, int drawn, int totalFailures, int total) {
    const int top = std::min(drawn, totalFailures);
    const double logAll = logChoose(total, drawn);
    double p = 0;
    // If more rows are drawn than there are passed ones, some must be failures, so smaller counts
    // are impossible. Starting above them also keeps the arguments of logChoose from going
    // negative.
    for (int k = std::max(failures, drawn - (total - totalFailures)); k <= top; ++k) {
        p += std::exp(logChoose(totalFailures, k) + logChoose(total - totalFailures, drawn - k) -
                      logAll);
    }
    // Rounding in the logarithms can push a full sum slightly above 1.
    return std::min(p, 1.0);
}

void StatisticsAccumulator::add(const ResultRow& row) {
    const station::ResultRecord& r = row.record;
    // Every text other than exactly "PASS" counts as a failure, an empty one included.
    const bool passed = r[ResultField::kResult] == "PASS";
    // Also keeps the slot a valid index into the per-slot arrays below.
    const int slot = row.slot >= 1 && row.slot <= kStatSlots ? row.slot : 0;
    ++stats_.rows;
    ++(passed ? stats_.pass : stats_.fail);
    ++(passed ? stats_.slots[slot].pass : stats_.slots[slot].fail);
    if (row.run.empty()) {
        ++stats_.rowsWithoutRun;
    } else {
        // A run's rows come together; one hash per change, duplicates go at the end.
        const std::uint64_t run = hashOf(row.run);
        // Runs in the order A, A, B, A store three hashes; finish() removes the repeat. The test
        // for an empty list is needed because lastRun_ starts at 0, which a hash could equal.
        if (runs_.empty() || run != lastRun_) {
            runs_.push_back(run);
            lastRun_ = run;
        }
    }
    if (!passed) {
        const std::string& reason = r[ResultField::kReason];
        const std::string& code = r[ResultField::kErrorCode];
        // A reason that says something wins over the code's text. "N/A" with code 112 is shown as
        // "The erase did not finish in time."
        std::string shown = filled(reason) && reason != kNoReason ? reason : errorCodeText(code);
        if (shown.empty()) {
            // The code is not in the table either: a filled "N/A" is shown as it stands, and the
            // placeholder is left for unfilled reasons.
            shown = filled(reason) ? reason : "(no reason text)";
        }
        // Text and code together form the key, so one reason under two codes makes two bars.
        ++reasonCounts_[{std::move(shown), code}];
    }
    const std::string& serial = serialOf(r);
    if (filled(serial)) {
        serials_.add(serial, row.origin, passed);
    }
    // Speeds are taken from passed and failed rows alike, and each reading is judged by itself: a
    // failed write does not discard the read beside it.
    for (int t = 0; t < 3; ++t) {
        float value = 0;
        if (parseSpeed(r[kQcColumns[t].read], value)) {
            reads_[t][slot].push_back(value);
        }
        if (parseSpeed(r[kQcColumns[t].write], value)) {
            writes_[t][slot].push_back(value);
        }
    }
}

// Moves the tallies out and empties the speed lists, so the accumulator cannot be used again
// afterwards.
Statistics StatisticsAccumulator::finish(const SourceNotes& notes, const DateRange& range) {
    Statistics stats = std::move(stats_);
    stats.range = range;
    stats.notes = notes;
    std::sort(runs_.begin(), runs_.end());
    // std::unique drops only neighbouring repeats, hence the sort before it. The distance to its
    // end is the number of distinct runs; the leftover tail is not trimmed.
    stats.runs = static_cast<int>(std::unique(runs_.begin(), runs_.end()) - runs_.begin());

    for (const auto& [key, count] : reasonCounts_) {
        stats.reasons.push_back({key.first, key.second, count, 0});
    }
    // The map hands the bars over sorted by reason and code, and the stable sort keeps that order
    // among equal counts, so the list does not depend on the order of the rows.
    std::stable_sort(stats.reasons.begin(), stats.reasons.end(),
                     [](const ReasonCount& a, const ReasonCount& b) { return a.count > b.count; });
    int running = 0;
    for (ReasonCount& reason : stats.reasons) {
        running += reason.count;
        // Each failed row adds one to exactly one bar, so the last bar reaches 100, and without
        // failures the loop does not run and nothing is divided by 0. Counts of 6, 3 and 1 give
        // 60, 90 and 100.
        reason.cumulativePercent = 100.0 * running / stats.fail;
    }

    for (int t = 0; t < 3; ++t) {
        stats.speeds[t].name = kQcColumns[t].name;
        fillSpeeds(stats.speeds[t].read, reads_[t]);
        fillSpeeds(stats.speeds[t].write, writes_[t]);
    }

    // After the speeds, whose memory is given back by then.
    std::vector<SerialLedger::Repeated> repeated;
    stats.serialsUsed = serials_.finish(repeated);
    for (SerialLedger::Repeated& entry : repeated) {
        stats.duplicates.push_back({std::move(entry.serial), std::move(entry.origins)});
    }
    int knownRows = 0;
    int knownFails = 0;
    int slotsRun = 0;
    // Slot 0 is left out: its rows may belong to any slot and would blur the comparison.
    for (int s = 1; s <= kStatSlots; ++s) {
        knownRows += stats.slots[s].total();
        knownFails += stats.slots[s].fail;
        slotsRun += stats.slots[s].total() > 0 ? 1 : 0;
    }
    // A single slot has no others to be compared with.
    if (slotsRun >= 2) {
        for (int s = 1; s <= kStatSlots; ++s) {
            const SlotTally& tally = stats.slots[s];
            const int otherRows = knownRows - tally.total();
            // A slot without failures cannot stand out; its tail would cover every possible count
            // and sum to 1.
            if (tally.fail == 0 || otherRows == 0) {
                continue;
            }
            const double p = fisherUpperTail(tally.fail, tally.total(), knownFails, knownRows);
            // Multiplying by the number of slots tested is the Bonferroni correction: with 8 slots
            // run, p must be below 0.00125.
            if (p * slotsRun < kOutlierFamilyLevel) {
                const double others = static_cast<double>(knownFails - tally.fail) / otherRows;
                stats.outliers.push_back({s, tally.failRate(), others, p});
            }
        }
        std::sort(stats.outliers.begin(), stats.outliers.end(),
                  [](const SlotOutlier& a, const SlotOutlier& b) { return a.pValue < b.pValue; });
    }
    return stats;
}

Statistics computeStatistics(const std::vector<ResultRow>& rows, const SourceNotes& notes,
                             const DateRange& range) {
    StatisticsAccumulator accumulator;
    for (const ResultRow& row : rows) {
        accumulator.add(row);
    }
    return accumulator.finish(notes, range);
}

Statistics statisticsFrom(ResultSource& source, const DateRange& range, int& error) {
    StatisticsAccumulator accumulator;
    SourceNotes notes;
    // Has to come before readRows so the source knows which columns it may skip.
    source.limitColumns(statisticsColumns());
    error = source.readRows(
        range, [&accumulator](const ResultRow& row) { accumulator.add(row); }, notes);
    // Runs even when the source reported an error; the figures then cover just the rows handed
    // over until that point, so the caller must look at `error` first.
    return accumulator.finish(notes, range);
}

}  // namespace qv::records
