// SPDX-License-Identifier: Apache-2.0
#include "station/notifications.h"

#include <chrono>
#include <cstdio>

#include "platform/format.h"

namespace qv::station {

// Moves typed records from posting threads to a receiver through a deque guarded by one mutex, and
// supplies helpers that pair a message id with its payload. A post appends under the lock, signals
// the condition variable and then runs the optional wakeup callback. The receiver takes records
// singly with tryPop or waitPop, or all together with drain. waitForWork takes nothing out, so its
// caller still has to pop afterwards. The helpers accept any NotificationSink, not just the queue.
const char* windowMessageName(WindowMessage id) {
    switch (id) {
        case WindowMessage::kAutorunSetup:
            return "UM_AUTORUN_SETUP";
        case WindowMessage::kDevicesChanged:
            return "UM_DEVICES_CHANGED";
        case WindowMessage::kSlotCaption:
            return "UM_SLOT_CAPTION";
        case WindowMessage::kSlotStatus:
            return "UM_SLOT_STATUS";
        case WindowMessage::kRunFinished:
            return "UM_RUN_FINISHED";
        case WindowMessage::kSlotMask:
            return "UM_SLOT_MASK";
        case WindowMessage::kMessageLine:
            return "UM_MESSAGE_LINE";
        case WindowMessage::kSlotProgress:
            return "UM_SLOT_PROGRESS";
        case WindowMessage::kCounters:
            return "UM_COUNTERS";
        case WindowMessage::kChipInfo:
            return "UM_CHIP_INFO";
        case WindowMessage::kProfileSummary:
            return "UM_PROFILE_SUMMARY";
        case WindowMessage::kRefreshProfile:
            return "UM_REFRESH_PROFILE";
        case WindowMessage::kChipCode:
            return "UM_CHIP_CODE";
        case WindowMessage::kMessageBox:
            return "UM_MESSAGE_BOX";
    }
    // Reached only by a value that matches no enumerator, such as a number cast to WindowMessage.
    return "UM_UNKNOWN";
}

void NotificationQueue::post(Notification notification) {
    std::function<void()> wakeup;
    {
        std::lock_guard lock(mutex_);
        items_.push_back(std::move(notification));
        // The callback is copied under the lock because setWakeup may replace it at the same
        // moment, and it is called after the lock is released: a callback that pops or drains
        // would otherwise block on the mutex its own thread holds.
        wakeup = wakeup_;
    }
    // waitPop and waitForWork share this condition variable with different predicates, so all
    // waiters are woken and each checks its own.
    ready_.notify_all();
    if (wakeup) {
        wakeup();
    }
}

std::optional<Notification> NotificationQueue::tryPop() {
    std::lock_guard lock(mutex_);
    if (items_.empty()) {
        return std::nullopt;
    }
    Notification front = std::move(items_.front());
    items_.pop_front();
    return front;
}

std::optional<Notification> NotificationQueue::waitPop(std::uint32_t timeoutMs) {
    std::unique_lock lock(mutex_);
    // The predicate is checked again under the lock, so a spurious wakeup, a wake() or a record
    // already taken by another consumer just continues the wait until the timeout.
    if (!ready_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                         [this] { return !items_.empty(); })) {
        return std::nullopt;
    }
    Notification front = std::move(items_.front());
    items_.pop_front();
    return front;
}

bool NotificationQueue::waitForWork(std::uint32_t timeoutMs) {
    std::unique_lock lock(mutex_);
    const bool woken = ready_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                       [this] { return woken_ || !items_.empty(); });
    // A wake() made before the wait began is remembered in woken_ and ends the next wait at once.
    // Several wakes collapse into one, and the flag is cleared even when a queued record ended the
    // wait.
    woken_ = false;
    return woken;
}

void NotificationQueue::wake() {
    {
        std::lock_guard lock(mutex_);
        woken_ = true;
    }
    ready_.notify_all();
}

std::deque<Notification> NotificationQueue::drain() {
    std::lock_guard lock(mutex_);
    std::deque<Notification> out;
    // Swapping with an empty deque holds the lock only briefly, however many records are queued.
    out.swap(items_);
    return out;
}

std::size_t NotificationQueue::size() const {
    std::lock_guard lock(mutex_);
    return items_.size();
}

void NotificationQueue::setWakeup(std::function<void()> wakeup) {
    std::lock_guard lock(mutex_);
    // A poster that has already copied the previous callback may still run it after this returns,
    // so whatever that callback captured has to stay valid for such a late call.
    wakeup_ = std::move(wakeup);
}

void postSlotStatus(NotificationSink& sink, int slot, std::string text) {
    sink.post({WindowMessage::kSlotStatus, SlotText{slot, std::move(text)}});
}

void postSlotCaption(NotificationSink& sink, int slot, std::string text) {
    sink.post({WindowMessage::kSlotCaption, SlotText{slot, std::move(text)}});
}

void postSlotLogLine(NotificationSink& sink, int slot, const std::string& text) {
    sink.post(
        {WindowMessage::kMessageLine,
         MessageLine{LineKind::kOrdinary, platform::formatText("Device%02d: ", slot + 1) + text}});
}

void postMessageLine(NotificationSink& sink, std::string text, LineKind kind) {
    sink.post({WindowMessage::kMessageLine, MessageLine{kind, std::move(text)}});
}

void postSlotMessageLine(NotificationSink& sink, int slot, std::string text, LineKind kind) {
    sink.post({WindowMessage::kMessageLine, MessageLine{kind, std::move(text), slot}});
}

void postSlotProgress(NotificationSink& sink, int slot, std::uint32_t value) {
    sink.post({WindowMessage::kSlotProgress,
               SlotProgress{slot, static_cast<std::uint8_t>(value & 0xFF)}});
}

void postMessageBox(NotificationSink& sink, std::string text, std::string caption) {
    sink.post({WindowMessage::kMessageBox, MessageBoxText{std::move(text), std::move(caption)}});
}

void postSimple(NotificationSink& sink, WindowMessage id) {
    sink.post({id, std::monostate{}});
}

}  // namespace qv::station
