// SPDX-License-Identifier: Apache-2.0
#pragma once
// Window notifications: the engine's threads never touch a window; they post
// typed records to a NotificationSink. Numbers are the window messages the
// operator-facing parts know them by. A record is owned by its Notification
// value from posting to the final receiver, so nothing is freed by hand.
#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "station/chip_info.h"

namespace qv::station {

enum class WindowMessage : std::uint32_t {
    kAutorunSetup = 0x404,    // main window -> execution page; wParam AutoRun&7, lParam wait
    kDevicesChanged = 0x405,  // scan -> main window -> execution page
    kSlotCaption = 0x406,     // SlotText
    kSlotStatus = 0x407,      // SlotText
    kRunFinished = 0x408,     // run thread / startRun -> main window
    kSlotMask = 0x40A,        // wParam: bit i = slot i has a usable device
    kMessageLine = 0x40B,     // MessageLine
    kSlotProgress = 0x411,    // SlotProgress
    kCounters = 0x41D,        // Counters
    kChipInfo = 0x47E,        // ChipInfo copy of the context's chipInfo
    kProfileSummary = 0x47F,  // ProfileSummary
    kRefreshProfile = 0x480,  // main window -> MP configure page
    kChipCode = 0x481,        // ChipCode
    kMessageBox = 0x52C,      // MessageBoxText
};

// The message's name ("UM_START" ...), for traces and the headless output.
const char* windowMessageName(WindowMessage id);

enum class LineKind : std::uint32_t { kOrdinary = 0, kAlert = 1 };

struct SlotText {
    std::int32_t slot = 0;  // 0..7
    std::string text;
};
// The slot of a line that one slot's worker posted, for front ends that
// show it; kNoSlot for station-wide lines.
inline constexpr std::int32_t kNoSlot = -1;
struct MessageLine {
    LineKind kind = LineKind::kOrdinary;
    std::string text;
    std::int32_t slot = kNoSlot;  // 0..7 or kNoSlot
    // A station file this line names could not be written (postWriteFailure);
    // a script learns it from the exit status too.
    bool fileNotWritten = false;
};
struct MessageBoxText {
    std::string text;
    std::string caption;  // "" = the application's name
};
struct SlotSelection {
    std::array<std::uint8_t, 8> ticked{};
};
struct SlotProgress {
    std::int32_t slot = 0;
    std::uint8_t value = 0;  // 0 reset, 1..110 position, >110 running-busy
};
struct Counters {
    std::int32_t totalPass = 0;
    std::int32_t totalFail = 0;
    std::int32_t lastPass = 0;
    std::int32_t lastFail = 0;
};
struct SlotMask {
    std::uint32_t mask = 0;
};
struct ChipCode {
    std::uint32_t code = 0;
    std::uint32_t link = 0;  // readUsbLink result: 1, 0 or 10
};
struct ModeBits {
    std::uint32_t bits = 0;
};
struct AutorunSetup {
    std::uint32_t autoRun = 0;  // AutoRun & 7
    std::uint32_t waitSeconds = 0;
};
// The ten texts the MP configure page publishes for the execution page.
struct ProfileSummary {
    std::array<std::string, 10> texts;
};

using NotificationPayload =
    std::variant<std::monostate, SlotText, MessageLine, MessageBoxText, SlotSelection, SlotProgress,
                 Counters, SlotMask, ChipCode, ChipInfo, ModeBits, AutorunSetup, ProfileSummary>;

struct Notification {
    WindowMessage id = WindowMessage::kRunFinished;
    NotificationPayload payload;
};

class NotificationSink {
  public:
    virtual ~NotificationSink() = default;
    // Never waits for the receiver. Thread-safe.
    virtual void post(Notification notification) = 0;
};

// Thread-safe FIFO: keeps posting order across all posting threads.
class NotificationQueue final : public NotificationSink {
  public:
    void post(Notification notification) override;
    // Next notification, or nullopt when empty.
    std::optional<Notification> tryPop();
    // Waits up to timeoutMs (real time) for the next notification.
    std::optional<Notification> waitPop(std::uint32_t timeoutMs);
    // Waits up to timeoutMs (real time) until a notification is queued or
    // wake() is called; pops nothing. true when woken by either.
    bool waitForWork(std::uint32_t timeoutMs);
    // Ends a waitForWork() though nothing was posted: news from elsewhere.
    void wake();
    std::deque<Notification> drain();
    std::size_t size() const;
    // Called (outside the lock) after every post; the Qt front end uses it
    // to schedule a queued drain on the GUI thread.
    void setWakeup(std::function<void()> wakeup);

  private:
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Notification> items_;
    bool woken_ = false;
    std::function<void()> wakeup_;
};

// The posting operations the scan, the jobs, the maintenance operations and
// the log writer use.
void postSlotStatus(NotificationSink& sink, int slot, std::string text);
void postSlotCaption(NotificationSink& sink, int slot, std::string text);
// "Device%02d: " (slot + 1) + text, kind 0.
void postSlotLogLine(NotificationSink& sink, int slot, const std::string& text);
void postMessageLine(NotificationSink& sink, std::string text, LineKind kind);
// A message-list line of one slot's worker: the text as it is, the slot
// carried beside it.
void postSlotMessageLine(NotificationSink& sink, int slot, std::string text, LineKind kind);
// The bar's value; only its low byte travels. Above 110 the bar shows busy.
void postSlotProgress(NotificationSink& sink, int slot, std::uint32_t value);
// A modal box the window shows; the poster does not wait for it to close.
void postMessageBox(NotificationSink& sink, std::string text, std::string caption = {});
// A message that carries nothing but its id (the run ended, the devices
// changed).
void postSimple(NotificationSink& sink, WindowMessage id);

}  // namespace qv::station
