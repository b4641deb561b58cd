// SPDX-License-Identifier: Apache-2.0
#include "app/headless_session.h"

#include <chrono>

namespace qv::app {

namespace {
// Erase workers post no news when the last one ends: their end is seen
// within this.
constexpr std::uint32_t kEraseCheckMs = 100;
}  // namespace

// Called on whatever thread brings the notice, so it only stores it under the lock; pump() does
// the work later on the main loop.
void VolumeNoticeInbox::push(const platform::VolumeNotice& notice) {
    std::lock_guard lock(mutex_);
    notices_.push_back(notice);
}

// Swaps the whole queue out, so the lock is held for a moment only and pump() calls the window
// model without it. Notices keep their order of arrival.
std::deque<platform::VolumeNotice> VolumeNoticeInbox::take() {
    std::lock_guard lock(mutex_);
    std::deque<platform::VolumeNotice> out;
    out.swap(notices_);
    return out;
}

void HeadlessSession::pump() {
    for (auto& notice : inbox_.take()) {
        if (notice.arrival) {
            station_.window().volumeArrived();
        } else {
            station_.window().volumeRemoved();
        }
    }
    // Each notification is printed and traced before the window model handles it. Whatever is
    // queued meanwhile is taken by the same loop, and the output is flushed once for the whole
    // batch.
    while (auto n = station_.queue().tryPop()) {
        emit(*n);
        if (n->id == station::WindowMessage::kCounters) {
            lastCounters_ = std::get<station::Counters>(n->payload);
        }
        if (n->id == station::WindowMessage::kSlotMask) {
            lastMask_ = std::get<station::SlotMask>(n->payload).mask;
        }
        station_.window().handle(*n);
    }
    output_.flush();
}

// Does not flush the output or involve the window model; a live board shows the change at the next
// pump().
void HeadlessSession::emit(const station::Notification& n) {
    trace(n);
    output_.notification(n);
}

void HeadlessSession::askStop() {
    // The flag is set before the wake, so the loop in followRun() finds it when it comes round.
    // Nothing in this class clears it, which is how a later run is stopped too.
    stopAsked_.store(true);
    station_.queue().wake();
}

void HeadlessSession::settleScan() {
    station_.engine().waitForScan();
    pump();
}

void HeadlessSession::followRun() {
    bool stopSent = false;
    const auto tick = std::chrono::milliseconds(1000);
    auto nextTick = std::chrono::steady_clock::now() + tick;
    // The run ends before it posts its FINISHED, which wakes the wait.
    while (station_.engine().runInProgress()) {
        if (stopAsked_.load() && !stopSent) {
            station_.window().requestStop();
            stopSent = true;
        }
        pump();
        const auto now = std::chrono::steady_clock::now();
        if (now >= nextTick) {
            station_.window().timerTick();
            // Advances from the planned time, not from now, so a late tick does not shift the
            // following ones; missed ticks are made up one per pass.
            nextTick += tick;
            continue;
        }
        // The cast drops fractions: with 0.4 ms left it gives 0, and the added 1 keeps the loop
        // from spinning until the tick is due.
        const auto untilTick =
            std::chrono::duration_cast<std::chrono::milliseconds>(nextTick - now).count() + 1;
        station_.queue().waitForWork(static_cast<std::uint32_t>(untilTick));
    }
    station_.engine().waitForRun();
    // Takes what was posted after the loop's last pump, the run's FINISHED among it.
    pump();
}

void HeadlessSession::followErase() {
    // Each slot's "Now Erasing" and verdict shows as it comes.
    while (station_.engine().eraseInProgress()) {
        station_.queue().waitForWork(kEraseCheckMs);
        pump();
    }
    station_.engine().waitForErase();
    pump();
}

void HeadlessSession::installNoticeHandler() {
    // The handler keeps `this`, so the session must outlive its use. The notice is stored before
    // the wake; the other way round, the loop could wake to an empty inbox.
    station_.platform().setVolumeNoticeHandler([this](const platform::VolumeNotice& notice) {
        inbox_.push(notice);
        station_.queue().wake();
    });
}

void HeadlessSession::trace(const station::Notification& n) {
    using station::WindowMessage;
    const std::optional<int> slot = notificationSlot(n);
    // Back to a 0-based index; a notification without a slot becomes -1 and fails the range check.
    const int s = slot.value_or(0) - 1;
    const bool slotted = s >= 0 && s < station::kSlotCount;
    switch (n.id) {
        case WindowMessage::kSlotStatus:
            if (slotted) {
                trace_.status[s] = std::get<station::SlotText>(n.payload).text;
            }
            break;
        case WindowMessage::kRunFinished:
            ++trace_.finished;
            break;
        case WindowMessage::kMessageLine:
            if (const auto& line = std::get<station::MessageLine>(n.payload);
                line.kind == station::LineKind::kAlert) {
                if (trace_.alerts++ == 0) {
                    trace_.firstAlert = line.text;
                }
                if (firstWriteFailure_.empty() && line.fileNotWritten) {
                    // Kept outside trace_, so beginCommand() does not clear it.
                    firstWriteFailure_ = line.text;
                }
            }
            break;
        case WindowMessage::kMessageBox:
            trace_.lastBox = std::get<station::MessageBoxText>(n.payload).text;
            break;
        default:
            break;
    }
}

}  // namespace qv::app
