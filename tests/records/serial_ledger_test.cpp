// SPDX-License-Identifier: Apache-2.0
#include "records/serial_ledger.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv::records {
namespace {

// Enough serials that the filter raises false alarms: only serials really
// seen twice are named, each with its rows' origins as given.
TEST(SerialLedger, NamesOnlyRepeatedSerialsWithTheirRowsOrigins) {
    SerialLedger ledger;
    for (int i = 0; i < 300000; ++i) {
        ledger.add("S" + std::to_string(i), "day.log:" + std::to_string(100000 + i), true);
    }
    ledger.add("S17", "station-2/7/0042", false);
    ledger.add("S17", "no number here", true);
    ledger.add("S99", "t.txt:999999999", false);  // beyond the packed number
    ledger.add("S99", "t.txt:00000001", true);    // leading zeros kept
    std::vector<SerialLedger::Repeated> repeated;
    EXPECT_EQ(ledger.finish(repeated), 300000);
    ASSERT_EQ(repeated.size(), 2u);
    EXPECT_EQ(repeated[0].serial, "S17");
    EXPECT_EQ(repeated[0].origins,
              (std::vector<std::string>{"day.log:100017 (PASS)", "station-2/7/0042 (FAIL)",
                                        "no number here (PASS)"}));
    EXPECT_EQ(repeated[1].serial, "S99");
    EXPECT_EQ(repeated[1].origins.size(), 3u);
    EXPECT_EQ(repeated[1].origins[1], "t.txt:999999999 (FAIL)");
    EXPECT_EQ(repeated[1].origins[2], "t.txt:00000001 (PASS)");
}

}  // namespace
}  // namespace qv::records
