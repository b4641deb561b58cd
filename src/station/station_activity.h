// SPDX-License-Identifier: Apache-2.0
#pragma once
// What the station is doing, held in one word that every engine thread may
// read. A run excludes a scan and Erase All; a scan may be taken while erase
// workers work. The window thread (one call at a time) begins each activity;
// the thread that did the work ends it, as its last step.
#include <atomic>
#include <cstdint>

namespace qv::station {

struct Activity {
    bool scanning = false;
    // From START until every slot of the run has ended.
    bool running = false;
    // Erase workers still working: a count, since Erase All pressed again
    // while one is working adds its own workers, and the station erases until
    // the last of them has ended.
    int erasing = 0;

    bool operator==(const Activity&) const = default;
};

class StationActivity {
  public:
    // A consistent reading of all three parts at once.
    Activity now() const;

    // Each begin is the window thread's, after run::refusalOf has admitted
    // the activity (they do not check); its end is the worker's last step.
    void beginScan();
    void endScan();
    void beginRun();
    void endRun();
    // One per erase worker.
    void beginErase();
    void endErase();

  private:
    static constexpr std::uint32_t kScanning = 0x1;
    static constexpr std::uint32_t kRunning = 0x2;
    static constexpr std::uint32_t kOneEraseWorker = 0x100;

    std::atomic<std::uint32_t> word_{0};
};

}  // namespace qv::station
