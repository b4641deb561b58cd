// SPDX-License-Identifier: Apache-2.0
#include "config/power_settings.h"

#include <gtest/gtest.h>

#include "support/station_folder.h"

namespace qv::config {
namespace {

TEST(PowerSettings, OnlyTheTwoLowBitsOfAStoredValueCount) {
    testing::StationFolder station;
    station.writeFile("Profile/P.ini", "[PowerSetting]\r\nB3_56=7\r\nB3_78=4\r\nB8_78=2\r\n");
    const PowerSettings values = loadPowerSettings(station.ini(), station.profile("P"));
    // The index is four per group plus the place of the pair in 12, 34, 56, 78. B3_56 is 2 * 4 + 2
    // = 10 and its 7 is masked to 3; B3_78 follows at 11, where 4 loses its only set bit.
    EXPECT_EQ(values[10], 3);  // B3_56
    EXPECT_EQ(values[11], 0);  // B3_78
    EXPECT_EQ(values[31], 2);  // B8_78
    EXPECT_EQ(values[0], 0);
}

TEST(PowerSettings, SaveCreatesTheSectionWithAll32KeysInKeyOrder) {
    testing::StationFolder station;
    station.writeFile("Profile/P.ini", "[Setting]\r\nVID=0BDA\r\n");
    PowerSettings values{};
    values[5] = 2;
    ASSERT_EQ(savePowerSettings(station.ini(), station.profile("P"), values), 0);

    const auto lines = station.ini().getSection(station.profile("P"), "PowerSetting");
    ASSERT_EQ(lines.size(), 32u);
    EXPECT_EQ(lines.front(), "B1_12=0");
    EXPECT_EQ(lines[5], "B2_34=2");
    EXPECT_EQ(lines.back(), "B8_78=0");
    EXPECT_EQ(station.ini().getString(station.profile("P"), "Setting", "VID", "", 8), "0BDA");
    // No profile selected: nothing is stored.
    EXPECT_NE(savePowerSettings(station.ini(), "", values), 0);
}

}  // namespace
}  // namespace qv::config
