// SPDX-License-Identifier: Apache-2.0
#pragma once
// What a set of result rows says about a line: yield per slot, why devices
// failed, how fast their disks were, which serials were used (twice). The
// report, its HTML page and the window's statistics dialog all show this.
#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "records/result_source.h"
#include "records/serial_ledger.h"

namespace qv::records {

inline constexpr int kStatSlots = 8;

// Median, 5th and 95th percentiles (and the quartiles, which the box
// charts draw), linear between the closest ranks.
struct Spread {
    int count = 0;
    double p5 = 0;
    double p25 = 0;
    double median = 0;
    double p75 = 0;
    double p95 = 0;
};
// p in 0..100 of values sorted ascending; not empty.
double percentileOfSorted(const std::vector<double>& sorted, double p);
Spread spreadOf(std::vector<double> values);

struct SlotTally {
    int pass = 0;
    int fail = 0;
    int total() const { return pass + fail; }
    double failRate() const { return total() == 0 ? 0.0 : static_cast<double>(fail) / total(); }
};

// One bar of the Pareto list: failures with this reason and error code.
struct ReasonCount {
    // The Reason column; where it says nothing ("N/A", empty), the error
    // code's text from the error code list, or "(no reason text)".
    std::string reason;
    std::string errorCode;
    int count = 0;
    double cumulativePercent = 0;  // of all failures, this bar included
};

// Measured speeds only: a failed or missing measurement (0.0, "----") is
// no reading.
struct SpeedFigures {
    Spread all;
    std::array<Spread, kStatSlots + 1> perSlot{};  // [0] = slot not known
    double lowest = 0;                             // for the charts' axes
    double highest = 0;
};

struct QcTypeSpeeds {
    std::string name;  // "SATA", "3.5\" PATA", "2.5\" PATA"
    SpeedFigures read;
    SpeedFigures write;
};

struct DuplicateSerial {
    std::string serial;
    std::vector<std::string> origins;  // "table:NO. (PASS)" per row
};

// A slot whose failure rate stands far above the others' (bad port or
// cable). The rule: a one-sided Fisher exact test of the slot against the
// other slots pooled, Bonferroni-corrected over the slots that ran, at a
// family-wise level of 1 %.
struct SlotOutlier {
    int slot = 0;
    double failRate = 0;
    double othersFailRate = 0;
    double pValue = 0;  // uncorrected
};
inline constexpr double kOutlierFamilyLevel = 0.01;

struct Statistics {
    DateRange range;
    SourceNotes notes;
    int rows = 0;
    int pass = 0;
    int fail = 0;
    int runs = 0;                                   // distinct run stamps
    int rowsWithoutRun = 0;                         // rows whose run is not known
    std::array<SlotTally, kStatSlots + 1> slots{};  // [0] = slot not known
    std::vector<ReasonCount> reasons;               // most frequent first
    std::array<QcTypeSpeeds, 3> speeds;
    int serialsUsed = 0;  // distinct
    std::vector<DuplicateSerial> duplicates;
    std::vector<SlotOutlier> outliers;  // most significant first
};

// The columns the figures read.
ColumnMask statisticsColumns();

// The text of an error code of the result table from the error code list
// (data/ErrorList.html), or "" for a code it does not hold.
std::string errorCodeText(const std::string& code);

// Takes rows one by one and keeps only what the figures need: per row a
// few bytes (its serial in the ledger, its measured speeds), never the row.
class StatisticsAccumulator {
  public:
    // Rows in any order (a run's rows together keep it smallest); a row of
    // no slot 1..kStatSlots counts under slot 0, shown as "?".
    void add(const ResultRow& row);
    // Once, after the last row.
    Statistics finish(const SourceNotes& notes, const DateRange& range);

  private:
    Statistics stats_;
    std::uint64_t lastRun_ = 0;
    std::vector<std::uint64_t> runs_;  // hashes, one per change of run
    std::map<std::pair<std::string, std::string>, int> reasonCounts_;
    SerialLedger serials_;
    // [QC type][slot] speeds
    std::array<std::array<std::deque<float>, kStatSlots + 1>, 3> reads_;
    std::array<std::array<std::deque<float>, kStatSlots + 1>, 3> writes_;
};

Statistics computeStatistics(const std::vector<ResultRow>& rows, const SourceNotes& notes,
                             const DateRange& range);

// One-sided p-value P(X >= failures) of the hypergeometric draw of `drawn`
// rows from `total` rows holding `totalFailures` failures.
double fisherUpperTail(int failures, int drawn, int totalFailures, int total);

// Reads every row of `source` in `range` and computes. The source's error
// code is returned in `error` (0 = read).
Statistics statisticsFrom(ResultSource& source, const DateRange& range, int& error);

}  // namespace qv::records
