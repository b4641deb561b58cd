#include "app/headless_session.h"

#include <chrono>
#include <thread>

namespace qv::app {

namespace {
constexpr auto kIdlePause = std::chrono::milliseconds(20);
}  // namespace

void VolumeNoticeInbox::push(const platform::VolumeNotice& notice) {
    std::lock_guard lock(mutex_);
    notices_.push_back(notice);
}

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
    while (auto n = station_.queue().tryPop()) {
        emit(*n);
        if (n->id == station::NotificationId::kCounters) {
            lastCounters_ = std::get<station::Counters>(n->payload);
        }
        if (n->id == station::NotificationId::kSlotMask) {
            lastMask_ = std::get<station::SlotMask>(n->payload).mask;
        }
        station_.window().handle(*n);
    }
    output_.flush();
}

void HeadlessSession::emit(const station::Notification& n) {
    trace(n);
    output_.notification(n);
}

void HeadlessSession::settleScan() {
    station_.engine().waitForScan();
    pump();
}

void HeadlessSession::followRun() {
    bool stopSent = false;
    const auto tick = std::chrono::milliseconds(1000);
    auto nextTick = std::chrono::steady_clock::now() + tick;
    while (station_.engine().runInProgress()) {
        if (stopSignals_.load() > 0 && !stopSent) {
            station_.window().requestStop();
            stopSent = true;
        }
        if (station_.queue().size() == 0) {
            std::this_thread::sleep_for(kIdlePause);
        }
        pump();
        if (std::chrono::steady_clock::now() >= nextTick) {
            station_.window().timerTick();
            nextTick += tick;
        }
    }
    station_.engine().waitForRun();
    pump();
}

void HeadlessSession::followErase() {
    // Each slot's "Now Erasing" and verdict shows as it comes.
    while (station_.engine().eraseInProgress()) {
        std::this_thread::sleep_for(kIdlePause);
        pump();
    }
    station_.engine().waitForErase();
    pump();
}

void HeadlessSession::installNoticeHandler() {
    station_.platform().setVolumeNoticeHandler(
        [this](const platform::VolumeNotice& notice) { inbox_.push(notice); });
}

void HeadlessSession::trace(const station::Notification& n) {
    using station::NotificationId;
    const std::optional<int> slot = notificationSlot(n);
    const int s = slot.value_or(0) - 1;
    const bool slotted = s >= 0 && s < station::kSlotCount;
    switch (n.id) {
        case NotificationId::kSlotStatus:
            if (slotted) {
                trace_.status[s] = std::get<station::SlotText>(n.payload).text;
            }
            break;
        case NotificationId::kSlotCaption:
            if (slotted) {
                const std::string& caption = std::get<station::SlotText>(n.payload).text;
                if (caption == "PASS" || caption == "FAIL") {
                    trace_.ended[s] = true;
                }
                if (caption == "FAIL") {
                    trace_.failReason[s] = trace_.status[s];
                }
            }
            break;
        case NotificationId::kRunFinished:
            ++trace_.finished;
            break;
        case NotificationId::kMessageLine:
            if (const auto& line = std::get<station::MessageLine>(n.payload);
                line.kind == station::LineKind::kAlert) {
                if (trace_.alerts++ == 0) {
                    trace_.firstAlert = line.text;
                }
            }
            break;
        case NotificationId::kMessageBox:
            trace_.lastBox = std::get<station::MessageBoxText>(n.payload).text;
            break;
        default:
            break;
    }
}

}  // namespace qv::app
