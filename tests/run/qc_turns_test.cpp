// SPDX-License-Identifier: Apache-2.0
#include "run/qc_turns.h"

#include <gtest/gtest.h>

namespace qv::run {
namespace {

// Slots 5, 0, 2, 7 take part, started in that order.
constexpr std::array<int, station::kSlotCount> kOrder{5, 0, 2, 7, 0, 0, 0, 0};
constexpr int kStarted = 4;

TEST(QcTurns, StationWideEachWaitsForEveryEarlierSlot) {
    QcTurns turns;
    turns.planStationWide(kOrder, kStarted);
    EXPECT_TRUE(turns.mayGo(5));
    EXPECT_FALSE(turns.mayGo(0));
    turns.markEnded(7);  // any slot's end counts: a failed chip phase ends early
    EXPECT_TRUE(turns.mayGo(0));
    EXPECT_FALSE(turns.mayGo(2));
    turns.markEnded(5);
    EXPECT_TRUE(turns.mayGo(2));
    EXPECT_FALSE(turns.mayGo(7));
}

TEST(QcTurns, PerLinkOnlySlotsBehindTheSameLinkWait) {
    std::array<std::string, station::kSlotCount> links;
    links[5] = "hub A";
    links[0] = "hub B";
    links[2] = "hub A";
    links[7] = "hub C";
    QcTurns turns;
    turns.planPerLink(kOrder, kStarted, links);
    EXPECT_TRUE(turns.mayGo(5));
    EXPECT_TRUE(turns.mayGo(0));
    EXPECT_TRUE(turns.mayGo(7));
    EXPECT_FALSE(turns.mayGo(2));  // behind slot 5
    turns.markEnded(0);
    turns.markEnded(7);
    EXPECT_FALSE(turns.mayGo(2));
    turns.markEnded(5);
    EXPECT_TRUE(turns.mayGo(2));
    EXPECT_EQ(turns.queueOf(2), turns.queueOf(5));
    EXPECT_NE(turns.queueOf(0), turns.queueOf(5));
    EXPECT_EQ(turns.placeOf(2), 1);
}

TEST(QcTurns, AnUnknownLinkKeepsTheStationWideTurns) {
    std::array<std::string, station::kSlotCount> links;
    links[5] = "hub A";
    links[0] = "hub B";
    links[7] = "hub C";  // slot 2's link is not known
    QcTurns turns;
    turns.planPerLink(kOrder, kStarted, links);
    EXPECT_TRUE(turns.mayGo(5));
    EXPECT_FALSE(turns.mayGo(0));
    EXPECT_EQ(turns.placeOf(7), 3);
}

}  // namespace
}  // namespace qv::run
