// SPDX-License-Identifier: Apache-2.0
#pragma once
// Who waits for whom before a disk phase. Slots take turns so that no disk
// measures while another transfers through the same link: station-wide by
// default (one turn after another in start order), or, with [Control]
// QCTurnsPerLink=1, only among slots behind the same upstream link, while
// slots on separate links measure at once.
#include <array>
#include <atomic>
#include <string>

#include "platform/platform.h"
#include "station/station_context.h"

namespace qv::run {

class QcTurns {
  public:
    // Every slot of `startOrder[0..started)` in one queue, in that order.
    void planStationWide(const std::array<int, station::kSlotCount>& startOrder, int started);
    // One queue per distinct link text (`links` by slot); start order within
    // each. An empty text joins every queue, so such a run is planned
    // station-wide.
    void planPerLink(const std::array<int, station::kSlotCount>& startOrder, int started,
                     const std::array<std::string, station::kSlotCount>& links);

    // The slot's earlier queue mates have all ended.
    bool mayGo(int slot) const;
    // Once the slot's worker has ended.
    void markEnded(int slot);
    // The slot's queue (0..) and its place in it, for tests and the bench.
    int queueOf(int slot) const { return queue_[static_cast<std::size_t>(slot)]; }
    int placeOf(int slot) const { return place_[static_cast<std::size_t>(slot)]; }

  private:
    std::array<int, station::kSlotCount> queue_{};
    std::array<int, station::kSlotCount> place_{};
    std::array<std::atomic<int>, station::kSlotCount> ended_{};
};

// The upstream link of each slot's first device path (through the
// platform's disk interfaces); "" where it is not known.
std::array<std::string, station::kSlotCount> slotLinks(platform::Platform& platform,
                                                       const station::StationContext& context);

}  // namespace qv::run
