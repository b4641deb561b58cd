// SPDX-License-Identifier: Apache-2.0
#include "station/station_activity.h"

namespace qv::station {

// Packs two flags and a worker count into one atomic word, so a single load gives a consistent
// picture and changes from different threads cannot overwrite each other.
Activity StationActivity::now() const {
    const std::uint32_t word = word_.load();
    Activity activity;
    activity.scanning = (word & kScanning) != 0;
    activity.running = (word & kRunning) != 0;
    // The count starts above the flags: 0x203 / 0x100 gives 2 workers.
    activity.erasing = static_cast<int>(word / kOneEraseWorker);
    return activity;
}

void StationActivity::beginScan() {
    word_.fetch_or(kScanning);
}

void StationActivity::endScan() {
    word_.fetch_and(~kScanning);
}

void StationActivity::beginRun() {
    word_.fetch_or(kRunning);
}

void StationActivity::endRun() {
    word_.fetch_and(~kRunning);
}

void StationActivity::beginErase() {
    word_.fetch_add(kOneEraseWorker);
}

void StationActivity::endErase() {
    word_.fetch_sub(kOneEraseWorker);
}

}  // namespace qv::station
