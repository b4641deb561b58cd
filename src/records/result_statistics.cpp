/*
 * Turns result rows into yield, failure reasons, disk speeds, serial use and outlier slots in a
 * single pass. add() counts each row and files its speeds, reason and serial in maps and vectors;
 * finish() derives the sorted lists, percentiles and tests from them. finish() moves collected
 * data out, so it must run once, after the last row. Slot 0 gathers rows whose slot is not known:
 * they count in the totals but stay out of the slot comparison. computeStatistics and
 * statisticsFrom differ just in how the rows reach the accumulator.
 */
#include "records/result_statistics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>

namespace qv::records {
namespace {

using station::ResultField;

constexpr const char* kNotFilled = "----";

// Ties a disk type's name to its two speed columns. The index in kQcColumns is also the index in
// reads_, writes_ and Statistics::speeds.
struct QcColumns {
    const char* name;
    ResultField read;
    ResultField write;
};
constexpr QcColumns kQcColumns[3] = {
    {"SATA", ResultField::kQcSataRead, ResultField::kQcSataWrite},
    {"3.5\" PATA", ResultField::kQc35PataRead, ResultField::kQc35PataWrite},
    {"2.5\" PATA", ResultField::kQc25PataRead, ResultField::kQc25PataWrite},
};

// A column holding the "----" placeholder counts as empty.
bool filled(const std::string& text) {
    return !text.empty() && text != kNotFilled;
}

// Leaves `out` untouched when it returns false.
bool parseSpeed(const std::string& text, double& out) {
    if (!filled(text)) {
        return false;
    }
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // The whole text must be a number: "120.5" is taken, "120 MB" is not, as strtod stops at the
    // space. strtod also accepts "nan" and "inf"; these are refused because a NaN has no place in
    // the sort order the percentiles need.
    if (end == text.c_str() || *end != '\0' || !std::isfinite(value) || value < 0) {
        return false;
    }
    out = value;
    return true;
}

// Natural logarithm of the binomial coefficient, for 0 <= k <= n. Factorials soon exceed a double,
// their logarithms do not. For n = 4 and k = 2 it is ln 24 - ln 2 - ln 2 = ln 6.
double logChoose(int n, int k) {
    return std::lgamma(n + 1.0) - std::lgamma(k + 1.0) - std::lgamma(n - k + 1.0);
}

void fillSpeeds(SpeedFigures& figures, std::array<std::vector<double>, kStatSlots + 1>& bySlot) {
    for (int s = 0; s <= kStatSlots; ++s) {
        // The merged list includes slot 0, so `all` also covers speeds whose slot is not known.
        figures.values.insert(figures.values.end(), bySlot[s].begin(), bySlot[s].end());
        figures.perSlot[s] = spreadOf(bySlot[s]);
    }
    std::sort(figures.values.begin(), figures.values.end());
    figures.all = spreadOf(figures.values);
}

}  // namespace

double percentileOfSorted(const std::vector<double>& sorted, double p) {
    // For 10, 20, 30, 40 and p = 25 the rank is 0.25 * 3 = 0.75, between the first two values,
    // which gives 17.5. On an empty vector size() - 1 would wrap around, so callers must check
    // first, as spreadOf does.
    const double rank = p / 100.0 * static_cast<double>(sorted.size() - 1);
    const auto low = static_cast<std::size_t>(std::floor(rank));
    // At p = 100 the rank is already the last index; the limit keeps `high` inside the vector.
    const std::size_t high = std::min(low + 1, sorted.size() - 1);
    return sorted[low] + (sorted[high] - sorted[low]) * (rank - static_cast<double>(low));
}

// Takes its own copy to sort, so the caller's vector keeps its order. No values give count 0 and
// zeros throughout.
Spread spreadOf(std::vector<double> values) {
    Spread spread;
    spread.count = static_cast<int>(values.size());
    if (values.empty()) {
        return spread;
    }
    std::sort(values.begin(), values.end());
    spread.p5 = percentileOfSorted(values, 5);
    spread.p25 = percentileOfSorted(values, 25);
    spread.median = percentileOfSorted(values, 50);
    spread.p75 = percentileOfSorted(values, 75);
    spread.p95 = percentileOfSorted(values, 95);
    return spread;
}

double fisherUpperTail(int failures, int drawn, int totalFailures, int total) {
    const int top = std::min(drawn, totalFailures);
    const double logAll = logChoose(total, drawn);
    double p = 0;
    // k runs over the failure counts the draw can hold. It starts higher when there are too few
    // passes to fill the rest of the draw, which keeps each logChoose argument in range. With 2
    // failures in 2 drawn rows, out of 4 rows holding 2 failures, only k = 2 remains: 1 * 1 / 6,
    // about 0.167.
    for (int k = std::max(failures, drawn - (total - totalFailures)); k <= top; ++k) {
        p += std::exp(logChoose(totalFailures, k) + logChoose(total - totalFailures, drawn - k) -
                      logAll);
    }
    // Rounding in the sum can end slightly above 1.
    return std::min(p, 1.0);
}

void StatisticsAccumulator::add(const ResultRow& row) {
    const station::ResultRecord& r = row.record;
    // Any text other than exactly "PASS" counts as a failure, an empty one included.
    const bool passed = r[ResultField::kResult] == "PASS";
    // A slot number outside 1 to 8 is counted under 0, which also keeps the array accesses below
    // in range.
    const int slot = row.slot >= 1 && row.slot <= kStatSlots ? row.slot : 0;
    ++stats_.rows;
    ++(passed ? stats_.pass : stats_.fail);
    ++(passed ? stats_.slots[slot].pass : stats_.slots[slot].fail);
    if (row.run.empty()) {
        ++stats_.rowsWithoutRun;
    } else {
        runs_.insert(row.run);
    }
    if (!passed) {
        const std::string& reason = r[ResultField::kReason];
        // The key is the pair of reason and error code, so one reason with two codes makes two
        // entries.
        ++reasonCounts_[{filled(reason) ? reason : "(no reason text)", r[ResultField::kErrorCode]}];
    }
    // The kVerifySn column stands in when the serial column is not filled; a row with neither is
    // left out of the serial figures.
    const std::string& serial = filled(r[ResultField::kSerialNumber])
                                    ? r[ResultField::kSerialNumber]
                                    : r[ResultField::kVerifySn];
    if (filled(serial)) {
        serialOrigins_[serial].push_back(row.origin + " (" + r[ResultField::kResult] + ")");
    }
    for (int t = 0; t < 3; ++t) {
        double value = 0;
        if (parseSpeed(r[kQcColumns[t].read], value)) {
            reads_[t][slot].push_back(value);
        }
        if (parseSpeed(r[kQcColumns[t].write], value)) {
            writes_[t][slot].push_back(value);
        }
    }
}

Statistics StatisticsAccumulator::finish(const SourceNotes& notes, const DateRange& range) {
    Statistics stats = std::move(stats_);
    stats.range = range;
    stats.notes = notes;
    stats.runs = static_cast<int>(runs_.size());

    for (const auto& [key, count] : reasonCounts_) {
        stats.reasons.push_back({key.first, key.second, count, 0});
    }
    // The map yields reasons in alphabetical order, and the stable sort keeps that order among
    // equal counts, so the same rows give the same list.
    std::stable_sort(stats.reasons.begin(), stats.reasons.end(),
                     [](const ReasonCount& a, const ReasonCount& b) { return a.count > b.count; });
    int running = 0;
    for (ReasonCount& reason : stats.reasons) {
        running += reason.count;
        // Each failed row adds one to `fail` and one to a single reason, so `fail` is not 0 when
        // there is a reason, and the last entry reaches 100. Counts of 6, 3 and 1 give 60, 90 and
        // 100.
        reason.cumulativePercent = 100.0 * running / stats.fail;
    }

    for (int t = 0; t < 3; ++t) {
        stats.speeds[t].name = kQcColumns[t].name;
        fillSpeeds(stats.speeds[t].read, reads_[t]);
        fillSpeeds(stats.speeds[t].write, writes_[t]);
    }

    stats.serialsUsed = static_cast<int>(serialOrigins_.size());
    for (auto& [serial, origins] : serialOrigins_) {
        if (origins.size() > 1) {
            // The serial is a map key and has to be copied; its origins are moved out, which uses
            // up serialOrigins_.
            stats.duplicates.push_back({serial, std::move(origins)});
        }
    }
    int knownRows = 0;
    int knownFails = 0;
    int slotsRun = 0;
    for (int s = 1; s <= kStatSlots; ++s) {
        knownRows += stats.slots[s].total();
        knownFails += stats.slots[s].fail;
        slotsRun += stats.slots[s].total() > 0 ? 1 : 0;
    }
    // With a single slot there is nothing to compare it with.
    if (slotsRun >= 2) {
        for (int s = 1; s <= kStatSlots; ++s) {
            const SlotTally& tally = stats.slots[s];
            const int otherRows = knownRows - tally.total();
            // A slot without failures cannot stand out by failing too often; this also skips slots
            // that did not run.
            if (tally.fail == 0 || otherRows == 0) {
                continue;
            }
            const double p = fisherUpperTail(tally.fail, tally.total(), knownFails, knownRows);
            // Each slot that ran is one more chance of a false alarm, so p is multiplied by their
            // number. A p of 0.002 is listed with 4 slots (0.008) but not with 8 (0.016).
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
    // Rows go straight from the source into the accumulator. finish() also runs after an error, so
    // the result then covers just the rows delivered up to that point, and the caller has to look
    // at `error` to know.
    error = source.readRows(
        range, [&accumulator](const ResultRow& row) { accumulator.add(row); }, notes);
    return accumulator.finish(notes, range);
}

}  // namespace qv::records
