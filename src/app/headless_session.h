// SPDX-License-Identifier: Apache-2.0
#pragma once
// The headless front end's main loop: takes the engine's notifications and
// the back end's volume notices on the main thread, prints each through the
// output and hands it to the window model, and traces what one command's
// notifications said about its slots.
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include "app/headless_output.h"
#include "assembly/station_assembly.h"

namespace qv::app {

// What one command's notifications said about its slots.
struct CommandTrace {
    std::array<std::string, station::kSlotCount> status;
    int finished = 0;        // FINISHED lines
    int alerts = 0;          // red lines
    std::string firstAlert;  // the first red line's text
    std::string lastBox;     // the last message box's text
};

// Volume notices can arrive on a back-end thread; the main loop hands them
// to the window model.
class VolumeNoticeInbox {
  public:
    void push(const platform::VolumeNotice& notice);
    std::deque<platform::VolumeNotice> take();

  private:
    std::mutex mutex_;
    std::deque<platform::VolumeNotice> notices_;
};

class HeadlessSession {
  public:
    HeadlessSession(assembly::StationAssembly& station, HeadlessOutput& output)
        : station_(station), output_(output) {}

    // Any thread (the stop signal's): the run in progress, or the next one
    // as soon as it has started, is stopped. Wakes the main loop.
    void askStop();

    // Prints and hands on every queued notification.
    void pump();
    // A line the front end makes itself: printed and traced like the rest.
    void emit(const station::Notification& notification);
    void settleScan();
    // Pumps while the run goes on; turns askStop() into STOP.
    void followRun();
    // Pumps while erase workers are still busy.
    void followErase();
    void installNoticeHandler();

    const station::Counters& lastCounters() const { return lastCounters_; }
    // The slots with a device in the last scan's report.
    std::uint32_t lastMask() const { return lastMask_; }
    // Starts a fresh trace for the command about to begin.
    void beginCommand() { trace_ = CommandTrace{}; }
    const CommandTrace& commandTrace() const { return trace_; }
    // The first red line of a station file not written (postWriteFailure)
    // since the station started; "" if none.
    const std::string& firstWriteFailure() const { return firstWriteFailure_; }

  private:
    void trace(const station::Notification& notification);

    assembly::StationAssembly& station_;
    HeadlessOutput& output_;
    std::atomic<bool> stopAsked_{false};
    VolumeNoticeInbox inbox_;
    station::Counters lastCounters_;
    std::uint32_t lastMask_ = 0;
    CommandTrace trace_;
    std::string firstWriteFailure_;
};

}  // namespace qv::app
