// SPDX-License-Identifier: Apache-2.0
#include "station/station_activity.h"

#include <gtest/gtest.h>

namespace qv::station {
namespace {

// A scan and erase workers at once, then a run: each end takes away only its
// own part of the one word.
TEST(StationActivity, EachEndTakesAwayOnlyItsOwnPart) {
    StationActivity activity;
    activity.beginErase();
    activity.beginErase();
    activity.beginScan();
    EXPECT_EQ(activity.now(), (Activity{.scanning = true, .erasing = 2}));
    activity.endErase();
    activity.endScan();
    EXPECT_EQ(activity.now(), (Activity{.erasing = 1}));
    activity.endErase();
    activity.beginRun();
    EXPECT_EQ(activity.now(), (Activity{.running = true}));
    activity.endRun();
    EXPECT_EQ(activity.now(), Activity{});
}

}  // namespace
}  // namespace qv::station
