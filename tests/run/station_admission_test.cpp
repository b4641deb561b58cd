// SPDX-License-Identifier: Apache-2.0
#include "run/station_admission.h"

#include <gtest/gtest.h>

#include <string>

namespace qv::run {
namespace {

using station::Activity;

// What an operation meets: "" taken, "-" dropped without a word, else the
// alert line of the refusal.
std::string verdict(Operation operation, const Activity& now) {
    const Refusal refusal = refusalOf(operation, now);
    if (!refusal.refused) {
        return "";
    }
    return refusal.alert == nullptr ? "-" : refusal.alert;
}

TEST(StationAdmission, EveryOperationInEveryActivity) {
    // The order matters: each position here is matched with the column at the same position in the
    // rows below.
    const Activity activities[] = {
        {},                                // idle
        {.scanning = true},                // a scan
        {.running = true},                 // a run
        {.erasing = 2},                    // Erase All
        {.scanning = true, .erasing = 1},  // a scan that began with the erase
    };
    struct Row {
        Operation operation;
        std::string idle, scanning, running, erasing, scanningWhileErasing;
    };
    // In the scan row, a running scan outweighs an erase: the erase alone brings an alert, but
    // with both active the request is dropped silently. For a start it is the other way round: a
    // scan alone lets it through, and the erase decides when both are active.
    const Row rows[] = {
        {Operation::kScan, "", "-", "-", kScanRefusedEraseText, "-"},
        {Operation::kCopyRequest, "", "", "-", "", ""},
        {Operation::kStartRun, "", "", "-", kStartRefusedEraseText, kStartRefusedEraseText},
        {Operation::kEraseAll, "", "", kEraseRefusedText, "", ""},
        {Operation::kRelinkAll, "", "", kRelinkRefusedText, "", ""},
        {Operation::kSafeRemovalAll, "", "", kSafeRemovalRefusedText, "", ""},
        {Operation::kCleanPort, "", "", kCleanPortRefusedText, "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.operation));
        const std::string expected[] = {row.idle, row.scanning, row.running, row.erasing,
                                        row.scanningWhileErasing};
        // The bound must match both arrays. Seven operations in five activities make 35 cases, and
        // a failure names the activity by its position and the operation by its number.
        for (int a = 0; a < 5; ++a) {
            EXPECT_EQ(verdict(row.operation, activities[a]), expected[a]) << "activity " << a;
        }
    }
}

}  // namespace
}  // namespace qv::run
