// SPDX-License-Identifier: Apache-2.0
#include "app/human_output.h"

#include <algorithm>
#include <array>

#include "platform/format.h"
#include "station/utf8_walk.h"

namespace qv::app {
namespace {

// Draws a live board of slot lines with a footer below, or prints plain lines when the terminal
// cannot move its cursor. Notifications update the stored slot lines and set dirty_; flush() later
// redraws the board in place, at most once per kRedrawPause while one is on the screen. Text that
// must stay goes through permanent(), which takes the board away first and leaves it to the next
// flush. drawn_ ties these together: it must equal the number of board lines above the cursor, or
// the next redraw overwrites the wrong lines.
constexpr int kSlots = 8;
constexpr int kCaptionWidth = 10;
constexpr int kStatusWidth = 24;
constexpr int kBarWidth = 20;
constexpr std::uint8_t kProgressFull = 110;
constexpr auto kRedrawPause = std::chrono::milliseconds(100);

constexpr const char* kRed = "\x1b[31m";
constexpr const char* kGreen = "\x1b[32m";
constexpr const char* kBold = "\x1b[1m";
constexpr const char* kPlain = "\x1b[0m";

// The first `count` characters (code points) of text.
std::string firstChars(std::string_view text, std::size_t count) {
    std::string out;
    for (std::size_t n = 0; n < count && !text.empty(); ++n) {
        // Steps by whole characters, so a cut never splits a multi-byte one. The loop in charCount
        // relies on firstUtf8Char returning at least one byte for text that is not empty.
        const station::Utf8Char c = station::firstUtf8Char(text);
        out += c.bytes;
        text.remove_prefix(c.bytes.size());
    }
    return out;
}

std::size_t charCount(std::string_view text) {
    std::size_t n = 0;
    while (!text.empty()) {
        text.remove_prefix(station::firstUtf8Char(text).bytes.size());
        ++n;
    }
    return n;
}

// Cut or padded with spaces to exactly `width` characters.
std::string fitted(std::string_view text, std::size_t width) {
    std::string out = firstChars(text, width);
    // Cannot go below zero, since firstChars returned at most `width` characters. With a width of
    // 10, "PASS" gets 6 spaces.
    out.append(width - charCount(out), ' ');
    return out;
}

// A notification text may hold line breaks; the view keeps one line each.
std::string oneLine(std::string_view text) {
    std::string out(text);
    std::replace_if(
        out.begin(), out.end(), [](char c) { return c == '\n' || c == '\r' || c == '\t'; }, ' ');
    // A text ending in "\r\n" has two spaces there by now; both go.
    while (!out.empty() && out.back() == ' ') {
        out.pop_back();
    }
    return out;
}

// What the board remembers of one slot. Each notification replaces one field and the others stay
// as they were.
struct SlotLine {
    std::string caption;
    std::string status;
    std::uint8_t progress = 0;
    std::string message;
};

class HumanOutput final : public HeadlessOutput {
  public:
    HumanOutput(TextSink sink, TerminalTraits traits, SteadyClock now)
        : sink_(std::move(sink)), traits_(traits), now_(std::move(now)) {}

    void slotCount(int count) override {
        // At least one slot is shown and never more than slots_ holds. Slots beyond shown_ still
        // record their changes, so they are up to date if the count grows.
        shown_ = std::clamp(count, 1, kSlots);
        dirty_ = true;
    }

    void notification(const station::Notification& n) override {
        using station::WindowMessage;
        const std::optional<int> slot = notificationSlot(n);
        // Null for a notification without a slot or with one outside 1..8; the cases below then
        // skip it or treat it as station-wide.
        SlotLine* line = (slot && *slot >= 1 && *slot <= kSlots) ? &slots_[*slot - 1] : nullptr;
        switch (n.id) {
            case WindowMessage::kSlotCaption:
                if (line) {
                    line->caption = oneLine(std::get<station::SlotText>(n.payload).text);
                    changed(*slot);
                }
                break;
            case WindowMessage::kSlotStatus:
                if (line) {
                    line->status = oneLine(std::get<station::SlotText>(n.payload).text);
                    changed(*slot);
                }
                break;
            case WindowMessage::kSlotProgress:
                if (line) {
                    line->progress = std::get<station::SlotProgress>(n.payload).value;
                    // Only marks the board: progress and counters print nothing on a plain
                    // terminal.
                    dirty_ = true;
                }
                break;
            case WindowMessage::kMessageLine: {
                const auto& message = std::get<station::MessageLine>(n.payload);
                const std::string text = oneLine(message.text);
                if (message.kind == station::LineKind::kAlert) {
                    // Alerts are printed as lasting lines on both kinds of terminal, so a later
                    // message cannot replace them.
                    permanent(colour(kRed, text));
                } else if (!traits_.canRedraw) {
                    // The message is not stored here, so on a plain terminal the lines from
                    // changed() carry caption and status only.
                    permanent(line ? platform::formatText("%2d ", *slot) + text : text);
                } else if (line) {
                    // Stays beside the slot until its next message replaces it.
                    line->message = text;
                    dirty_ = true;
                } else {
                    footerMessage_ = text;
                    dirty_ = true;
                }
                break;
            }
            case WindowMessage::kMessageBox:
                permanent(
                    colour(kBold, oneLine(std::get<station::MessageBoxText>(n.payload).text)));
                break;
            case WindowMessage::kCounters: {
                const auto& c = std::get<station::Counters>(n.payload);
                totals_ = platform::formatText("Total PASS %d, FAIL %d", c.totalPass, c.totalFail);
                dirty_ = true;
                break;
            }
            default:
                break;
        }
    }

    void dumpLine(const std::string& line) override { permanent(line); }

    void flush() override {
        if (!traits_.canRedraw || !dirty_) {
            return;
        }
        const auto now = now_();
        // A skipped redraw leaves dirty_ set, so a later flush draws the change. With no board on
        // the screen there is no pause, and the board returns at once after a permanent line.
        if (drawn_ > 0 && now - lastDraw_ < kRedrawPause) {
            return;
        }
        redraw();
        lastDraw_ = now;
    }

    void summary(const CommandSummary& s) override {
        // Draws the last state without regard to the pause; otherwise changes held back by flush()
        // would be missing from the board that stays on the screen.
        if (traits_.canRedraw && (drawn_ > 0 || dirty_)) {
            redraw();
        }
        const bool bad = s.exitStatus != 0;
        std::string out = colour(bad ? kRed : kGreen, summaryHeadline(s)) + "\n";
        for (const FailedSlot& f : s.failedSlots) {
            std::string line =
                platform::formatText("  Slot %d FAIL: ", f.slot) +
                (f.reason.empty() ? std::string("(no reason given)") : oneLine(f.reason));
            if (s.isRun) {
                line += platform::formatText(" (error code %d, system error code %d)", f.errorCode,
                                             f.systemErrorCode);
            }
            out += colour(kRed, line) + "\n";
        }
        for (const std::string& file : s.recordFiles) {
            out += (s.resultTables ? "Result table: " : "Log: ") + file + "\n";
        }
        sink_(out);
        // Forgets the board without erasing it: it stays above the summary, and the next command
        // draws a new one below.
        drawn_ = 0;
    }

  private:
    std::string colour(const char* code, const std::string& text) const {
        return traits_.colour ? code + text + kPlain : text;
    }

    // Plain terminals get a line per change of a slot's caption or status.
    void changed(int slot) {
        dirty_ = true;
        if (!traits_.canRedraw) {
            permanent(slotText(slot, false));
        }
    }

    // Shows values up to kProgressFull as a filled share and anything above as a moving block.
    std::string bar(std::uint8_t value) {
        std::string cells(kBarWidth, '.');
        if (value > kProgressFull) {
            // Running without a known position: a block that walks along.
            const int at = static_cast<int>(frame_ % (kBarWidth - 3));
            std::fill_n(cells.begin() + at, 4, '=');
        } else {
            // Multiplied before dividing to keep the integer result: 55 gives 55 * 20 / 110 = 10
            // cells, and 110 gives all 20.
            const int filled = value * kBarWidth / kProgressFull;
            std::fill_n(cells.begin(), filled, '#');
        }
        return "[" + cells + "]";
    }

    std::string slotText(int slot, bool withBar) {
        const SlotLine& line = slots_[slot - 1];
        // The number takes 3 characters, which screenLine() counts on when it colours the caption.
        // With the bar, the fixed columns take 3 + 10 + 1 + 24 + 1 + 22 = 61 characters, so a
        // message starts after 62 and has 17 left on an 80-column terminal.
        std::string text = platform::formatText("%2d ", slot) +
                           fitted(line.caption, kCaptionWidth) + " " +
                           fitted(line.status, kStatusWidth);
        if (withBar) {
            text += " " + bar(line.progress);
        }
        if (!line.message.empty()) {
            text += " " + line.message;
        }
        // Matters for lines without bar and message, where the padding of the status would trail.
        while (!text.empty() && text.back() == ' ') {
            text.pop_back();
        }
        return text;
    }

    // One screen line: never as wide as the terminal, so it cannot wrap and
    // throw the cursor arithmetic off.
    std::string screenLine(const std::string& text, const std::string& caption) const {
        const std::size_t width = static_cast<std::size_t>(std::max(traits_.width - 1, 10));
        // Cut before any colour is added, so escape sequences neither use up width nor get cut in
        // half.
        std::string cut = firstChars(text, width);
        // Colour the caption where it stands (after "NN ").
        if (traits_.colour && (caption == "PASS" || caption == "FAIL") &&
            cut.size() >= 3 + caption.size()) {
            // The end code goes in first, because inserting at 3 would shift the position after
            // the caption. For "PASS" the codes go in at 7, then at 3.
            cut.insert(3 + caption.size(), kPlain);
            cut.insert(3, caption == "PASS" ? kGreen : kRed);
        }
        return "\x1b[2K" + cut + "\n";
    }

    void eraseBoard() {
        if (drawn_ > 0) {
            // Moves up to the board's first line and clears from there to the end of the screen.
            // This relies on the cursor standing just below the board, where redraw() leaves it.
            sink_(platform::formatText("\x1b[%dF\x1b[J", drawn_));
            drawn_ = 0;
        }
    }

    void redraw() {
        ++frame_;
        std::string out;
        if (drawn_ > 0) {
            // Goes back to the first board line; each line then clears itself before it is
            // written, so the screen is not blanked between redraws.
            out += platform::formatText("\x1b[%dF", drawn_);
        }
        for (int slot = 1; slot <= shown_; ++slot) {
            out += screenLine(slotText(slot, true), slots_[slot - 1].caption);
        }
        std::string footer = totals_;
        if (!footerMessage_.empty()) {
            footer += (footer.empty() ? "" : " | ") + footerMessage_;
        }
        out += screenLine(footer, {});
        // A board that shrank (fewer slots) leaves no old lines below.
        out += "\x1b[J";
        // The slot lines and the footer: 8 slots make 9 lines. The footer is written even when
        // empty, so the count holds.
        drawn_ = shown_ + 1;
        dirty_ = false;
        // One call for the whole board, so a sink that flushes each write does so once per redraw.
        sink_(out);
    }

    // A line that stays: printed where the board was, the board below it.
    void permanent(const std::string& text) {
        if (!traits_.canRedraw) {
            sink_(text + "\n");
            return;
        }
        // The board comes back at the next flush, so a burst of lines (a
        // dump's 256) is not followed by a redraw each.
        eraseBoard();
        sink_(text + "\n");
        dirty_ = true;
    }

    TextSink sink_;
    TerminalTraits traits_;
    // Used only to space the redraws in flush(); a caller can pass a clock of its own.
    SteadyClock now_;
    std::array<SlotLine, kSlots> slots_{};
    int shown_ = 1;
    int drawn_ = 0;  // board lines on the screen now
    bool dirty_ = false;
    unsigned frame_ = 0;
    std::string totals_;
    std::string footerMessage_;
    std::chrono::steady_clock::time_point lastDraw_{};
};

}  // namespace

// Picks the wording by kind of command. Only runs look at `started`; a scan reports `slots` as the
// number of devices, with "1 device found" but "0 devices found".
std::string summaryHeadline(const CommandSummary& s) {
    if (s.isRun) {
        if (!s.started) {
            return "The run did not start";
        }
        return platform::formatText("%d PASS, %d FAIL in %.1f s", s.passed, s.failed, s.seconds);
    }
    if (s.command == "scan") {
        return platform::formatText("%d device%s found", s.slots, s.slots == 1 ? "" : "s");
    }
    if (s.command == "erase-all" || s.command == "relink-all" || s.command == "safe-removal-all") {
        return platform::formatText("%s: %d slot%s, %d failed in %.1f s", s.command.c_str(),
                                    s.slots, s.slots == 1 ? "" : "s", s.failed, s.seconds);
    }
    // Other commands have no counts to show, so the exit status alone decides the wording.
    return s.command + (s.exitStatus == 0 ? ": done" : ": failed");
}

std::unique_ptr<HeadlessOutput> makeHumanOutput(TextSink sink, TerminalTraits traits,
                                                SteadyClock now) {
    return std::make_unique<HumanOutput>(std::move(sink), traits, std::move(now));
}

}  // namespace qv::app
