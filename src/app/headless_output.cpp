// SPDX-License-Identifier: Apache-2.0
#include "app/headless_output.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "app/notification_printer.h"
#include "platform/format.h"
#include "platform/terminal.h"
#include "station/station_context.h"

namespace qv::app {
namespace {

// Turns notifications into plain text lines and supplies what the headless outputs share: the slot
// lookup, the checked stream, the terminal facts and the UTC time text. LinesOutput asks
// notificationLine for the text and hands it to its TextSink; an empty result prints nothing. When
// that sink comes from streamSink, the text reaches CheckedStream, which flushes after each write
// and keeps the first error until finish() reports it, so finish() belongs after the last line.
class LinesOutput final : public HeadlessOutput {
  public:
    LinesOutput(TextSink sink, bool progress) : sink_(std::move(sink)), progress_(progress) {}

    void notification(const station::Notification& n) override {
        const std::string line = notificationLine(n, progress_);
        if (!line.empty()) {
            sink_(line + "\n");
        }
    }
    void dumpLine(const std::string& line) override { sink_(line + "\n"); }
    // Scripts read the exit status; the protocol has no summary line.
    void summary(const CommandSummary&) override {}

  private:
    TextSink sink_;
    bool progress_;
};

const char* environment(const char* name) {
    return std::getenv(name);  // NOLINT(concurrency-mt-unsafe): read before any thread starts
}

}  // namespace

// Payload slots count from 0 and the result from 1. Only a MessageLine is range-checked here; the
// other two payloads pass through, so a caller that indexes with the result must check the range
// itself.
std::optional<int> notificationSlot(const station::Notification& n) {
    if (const auto* line = std::get_if<station::MessageLine>(&n.payload)) {
        // Station-wide lines name no slot.
        if (line->slot >= 0 && line->slot < station::kSlotCount) {
            return line->slot + 1;
        }
        return std::nullopt;
    }
    if (const auto* text = std::get_if<station::SlotText>(&n.payload)) {
        return text->slot + 1;
    }
    if (const auto* progress = std::get_if<station::SlotProgress>(&n.payload)) {
        return progress->slot + 1;
    }
    return std::nullopt;
}

void CheckedStream::noteFailure() {
    if (error_ == 0) {
        // errno can still be 0 after a short write, because the callers clear it first. EIO then
        // stands in, since 0 would read as success in finish().
        error_ = errno != 0 ? errno : EIO;
    }
}

void CheckedStream::write(std::string_view text) {
    // Cleared so that noteFailure() cannot pick up an errno left by an earlier call.
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stream_) != text.size()) {
        noteFailure();
    }
    errno = 0;
    if (std::fflush(stream_) != 0) {
        noteFailure();
    }
}

int CheckedStream::finish() {
    errno = 0;
    if (std::fflush(stream_) != 0 || std::ferror(stream_) != 0) {
        noteFailure();
    }
    return error_;
}

TextSink streamSink(CheckedStream& stream) {
    return [&stream](std::string_view text) { stream.write(text); };
}

TerminalTraits standardOutputTraits() {
    TerminalTraits traits;
    const bool terminal = platform::standardOutputIsTerminal();
    const char* term = environment("TERM");
    // A missing or empty TERM counts as dumb, which also rules out colour below.
    const bool dumb = term == nullptr || term[0] == '\0' || std::strcmp(term, "dumb") == 0;
    traits.canRedraw = terminal && !dumb;
    const char* noColour = environment("NO_COLOR");
    // An empty NO_COLOR counts as unset.
    traits.colour = traits.canRedraw && (noColour == nullptr || noColour[0] == '\0');
    if (const int columns = platform::standardOutputColumns(); columns > 0) {
        traits.width = columns;
    } else if (const char* columns = environment("COLUMNS")) {
        // atoi gives 0 for text that is not a number, which leaves the default width of 80.
        const int n = std::atoi(columns);
        if (n > 0) {
            traits.width = n;
        }
    }
    return traits;
}

OutputFormat chosenFormat(const CliOptions& options, bool stdoutIsTerminal) {
    if (options.format) {
        return *options.format;
    }
    return stdoutIsTerminal ? OutputFormat::kHuman : OutputFormat::kLines;
}

std::unique_ptr<HeadlessOutput> makeLinesOutput(TextSink sink, bool progress) {
    return std::make_unique<LinesOutput>(std::move(sink), progress);
}

std::string isoTimeUtc(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(time.time_since_epoch()).count();
    // 1042 ms gives 1 second here and 042 in the milliseconds field.
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    return platform::formatText("%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                                static_cast<int>(ms % 1000));
}

}  // namespace qv::app
