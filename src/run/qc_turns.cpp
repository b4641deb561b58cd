// SPDX-License-Identifier: Apache-2.0
#include "run/qc_turns.h"

#include <map>
#include <vector>

namespace qv::run {

// Decides when a slot may start its disk phase. Planning gives each started slot a queue and a
// place in it and sets the counts of ended workers to zero; mayGo compares the place with the
// queue's count, and markEnded raises that count. Planning has to be finished before workers ask,
// because only the counts are atomic. A start order of 2, 0, 1 gives slot 2 place 0, slot 0 place
// 1 and slot 1 place 2.
void QcTurns::planStationWide(const std::array<int, station::kSlotCount>& startOrder, int started) {
    for (auto& count : ended_) {
        count.store(0);
    }
    for (int k = 0; k < started; ++k) {
        const auto slot = static_cast<std::size_t>(startOrder[static_cast<std::size_t>(k)]);
        queue_[slot] = 0;
        place_[slot] = k;
    }
}

void QcTurns::planPerLink(const std::array<int, station::kSlotCount>& startOrder, int started,
                          const std::array<std::string, station::kSlotCount>& links) {
    for (int k = 0; k < started; ++k) {
        // One unknown link is enough to put the whole run in a single queue, so this is checked
        // before any queue is numbered.
        if (links[static_cast<std::size_t>(startOrder[static_cast<std::size_t>(k)])].empty()) {
            planStationWide(startOrder, started);
            return;
        }
    }
    for (auto& count : ended_) {
        count.store(0);
    }
    std::map<std::string, int> queues;
    std::vector<int> sizes;
    for (int k = 0; k < started; ++k) {
        const auto slot = static_cast<std::size_t>(startOrder[static_cast<std::size_t>(k)]);
        // emplace leaves a known link's entry alone and returns it; a new link gets the next free
        // number. Links A, B, A in start order give queues 0, 1, 0 and places 0, 0, 1.
        const auto [it, added] = queues.emplace(links[slot], static_cast<int>(sizes.size()));
        if (added) {
            sizes.push_back(0);
        }
        queue_[slot] = it->second;
        place_[slot] = sizes[static_cast<std::size_t>(it->second)]++;
    }
}

bool QcTurns::mayGo(int slot) const {
    const auto s = static_cast<std::size_t>(slot);
    // Place 0 goes at once; place 2 goes when the queue's count has reached two.
    return ended_[static_cast<std::size_t>(queue_[s])].load() >= place_[s];
}

void QcTurns::markEnded(int slot) {
    ended_[static_cast<std::size_t>(queue_[static_cast<std::size_t>(slot)])].fetch_add(1);
}

std::array<std::string, station::kSlotCount> slotLinks(platform::Platform& platform,
                                                       const station::StationContext& context) {
    std::array<std::string, station::kSlotCount> links;
    std::vector<platform::DiskInterface> interfaces;
    if (platform.listDiskInterfaces(interfaces) != platform::kSuccess) {
        // All texts are still empty here, which makes planPerLink fall back to one queue.
        return links;
    }
    std::map<std::string, std::string> linkOfParent;
    for (int s = 0; s < station::kSlotCount; ++s) {
        const std::string path =
            station::firstDevicePath(context.slots[static_cast<std::size_t>(s)]);
        for (const platform::DiskInterface& disk : interfaces) {
            if (disk.path != path) {
                continue;
            }
            // Slots under the same parent share one upstreamLink query; an empty answer is
            // remembered as well.
            auto it = linkOfParent.find(disk.parentId);
            if (it == linkOfParent.end()) {
                it =
                    linkOfParent.emplace(disk.parentId, platform.upstreamLink(disk.parentId)).first;
            }
            links[static_cast<std::size_t>(s)] = it->second;
            break;
        }
    }
    return links;
}

}  // namespace qv::run
