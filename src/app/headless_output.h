// SPDX-License-Identifier: Apache-2.0
#pragma once
// Where the headless front end's notifications go: the line protocol, the
// live slot view or JSON Lines. The session hands every notification here
// in posting order, also the lines the front end makes itself (the page's
// own START lines, a missing barcode, a FINISHED for a run that did not
// start), and at the end one summary of the command.
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli_options.h"
#include "station/notifications.h"

namespace qv::app {

// A slot of the command that failed, with what it said last.
struct FailedSlot {
    int slot = 0;  // 1..8
    std::string reason;
    // The run's error and system error codes; 0 for maintenance commands.
    std::int32_t errorCode = 0;
    std::int32_t systemErrorCode = 0;
};

struct CommandSummary {
    std::string command;  // "run", "erase-all", ...
    int exitStatus = 0;
    bool isRun = false;
    bool started = true;  // a run that was refused: false
    int slots = 0;        // slots the command acted on
    int passed = 0;
    int failed = 0;
    double seconds = 0.0;
    std::vector<FailedSlot> failedSlots;
    // Absolute paths the run wrote its records to, and whether they are
    // result tables (Type 02) or log files.
    std::vector<std::string> recordFiles;
    bool resultTables = false;
};

class HeadlessOutput {
  public:
    virtual ~HeadlessOutput() = default;
    virtual void notification(const station::Notification& notification) = 0;
    // The slot count of the page (the live view shows that many slots).
    virtual void slotCount(int) {}
    // One line of the debug dialog's dump.
    virtual void dumpLine(const std::string& line) = 0;
    // After every batch of notifications (the live view redraws here).
    virtual void flush() {}
    virtual void summary(const CommandSummary& summary) = 0;
};

// The slot (1..8) a notification is about, or nullopt when the record has
// none. Every front end asks this one function.
std::optional<int> notificationSlot(const station::Notification& notification);

using TextSink = std::function<void(std::string_view)>;

// A stream the headless output goes to: every write is flushed, so a reader
// sees each line at once, and the first write the stream did not take is
// remembered, so that a full disk never passes for a complete output.
class CheckedStream {
  public:
    explicit CheckedStream(std::FILE* stream) : stream_(stream) {}
    void write(std::string_view text);
    // Flushes what is left: 0 when everything arrived, else the errno of
    // the first write that failed.
    int finish();

  private:
    void noteFailure();
    std::FILE* stream_;
    int error_ = 0;
};
// Writes to `stream`, which must outlive the sink.
TextSink streamSink(CheckedStream& stream);

// The terminal facts the live view adapts to.
struct TerminalTraits {
    bool canRedraw = false;  // cursor movement works (not TERM=dumb, not a pipe)
    bool colour = false;     // a terminal and NO_COLOR unset
    int width = 80;
};
// Of standard output and the environment (TERM, NO_COLOR, COLUMNS).
TerminalTraits standardOutputTraits();
// `human` on a terminal, `lines` otherwise, unless --format chose.
OutputFormat chosenFormat(const CliOptions& options, bool stdoutIsTerminal);

std::unique_ptr<HeadlessOutput> makeLinesOutput(TextSink sink, bool progress);
// `now` stamps each object (the tests fix it).
using WallClock = std::function<std::chrono::system_clock::time_point()>;
std::unique_ptr<HeadlessOutput> makeJsonOutput(TextSink sink, WallClock now, bool progress);
// ISO 8601 in UTC with milliseconds: "2026-12-18T17:35:03.042Z".
std::string isoTimeUtc(std::chrono::system_clock::time_point time);

}  // namespace qv::app
