// SPDX-License-Identifier: Apache-2.0
// JSON Lines: one object per notification, then one summary object.
#include <cmath>

#include <nlohmann/json.hpp>

#include "app/headless_output.h"
#include "platform/format.h"

namespace qv::app {
namespace {

// Keys in the order written: "type" first, as a reader expects.
using json = nlohmann::ordered_json;

// Turns station notifications, dump lines and the final summary into JSON text for a sink. Each
// object starts in base, which sets the same five keys in the same order; the callers then append
// the keys of their own record type. describe maps a notification to its object, or to null when
// there is nothing to report, and write serialises the result. The clock is read as each object is
// built, so "time" is when the record was made here, not a time carried by the notification.
class JsonOutput final : public HeadlessOutput {
  public:
    JsonOutput(TextSink sink, WallClock now, bool progress)
        : sink_(std::move(sink)), now_(std::move(now)), progress_(progress) {}

    void notification(const station::Notification& n) override {
        json object = describe(n);
        // Null is describe's sign for a notification that has no record; without this test a bare
        // "null" line would reach the reader.
        if (object.is_null()) {
            return;
        }
        write(object);
    }

    void dumpLine(const std::string& line) override {
        write(base("dump", std::nullopt, nullptr, line));
    }

    void summary(const CommandSummary& s) override {
        json object = base("summary", std::nullopt, nullptr, nullptr);
        object["command"] = s.command;
        object["exit"] = s.exitStatus;
        object["started"] = s.started;
        object["slots"] = s.slots;
        object["pass"] = s.passed;
        object["fail"] = s.failed;
        // Rounds to one decimal: 41.26 becomes 412.6, then 413, then 41.3.
        object["seconds"] = static_cast<double>(std::llround(s.seconds * 10)) / 10;
        // Starts as an explicit array, so a run without failed slots writes [] and not null.
        json failed = json::array();
        for (const FailedSlot& f : s.failedSlots) {
            // A braced list whose items are all pairs led by a string becomes an object, so each
            // failed slot is one object in the array.
            failed.push_back({{"slot", f.slot},
                              {"reason", f.reason},
                              {"errorCode", f.errorCode},
                              {"systemErrorCode", f.systemErrorCode}});
        }
        object["failed"] = std::move(failed);
        object["records"] = s.recordFiles;
        object["recordKind"] = s.resultTables ? "result table" : "log";
        write(object);
    }

  private:
    // Slot, kind and text are written as null when they do not apply, never left out, so a reader
    // can count on the five keys in every record.
    json base(const char* type, std::optional<int> slot, json kind, json text) const {
        json object;
        object["type"] = type;
        // Both branches are wrapped in json because the conditional needs one common type for a
        // number and a null.
        object["slot"] = slot ? json(*slot) : json(nullptr);
        object["kind"] = std::move(kind);
        object["text"] = std::move(text);
        object["time"] = isoTimeUtc(now_());
        return object;
    }

    // The id decides which payload type is taken out; std::get throws if the payload holds another
    // one, so a new case must name the type its sender uses.
    json describe(const station::Notification& n) const {
        using station::WindowMessage;
        const std::optional<int> slot = notificationSlot(n);
        switch (n.id) {
            case WindowMessage::kMessageLine: {
                const auto& line = std::get<station::MessageLine>(n.payload);
                return base("message", slot,
                            line.kind == station::LineKind::kAlert ? "alert" : "ordinary",
                            line.text);
            }
            case WindowMessage::kSlotStatus:
                return base("status", slot, nullptr, std::get<station::SlotText>(n.payload).text);
            case WindowMessage::kSlotCaption:
                return base("caption", slot, nullptr, std::get<station::SlotText>(n.payload).text);
            case WindowMessage::kSlotMask: {
                const std::uint32_t mask = std::get<station::SlotMask>(n.payload).mask;
                // The text is the mask in upper-case hexadecimal and "mask" the same value as a
                // number: 26 gives "1A" and 26.
                json object = base("mask", slot, nullptr, platform::formatText("%X", mask));
                object["mask"] = mask;
                return object;
            }
            case WindowMessage::kChipCode: {
                const auto& code = std::get<station::ChipCode>(n.payload);
                json object =
                    base("chipcode", slot, nullptr, platform::formatText("%X", code.code));
                object["code"] = code.code;
                object["link"] = code.link;
                return object;
            }
            case WindowMessage::kChipInfo: {
                const auto& info = std::get<station::ChipInfo>(n.payload);
                json object = base("chipinfo", slot, nullptr, nullptr);
                object["vid"] = info.vid;
                object["pid"] = info.pid;
                object["product"] = info.product;
                object["manufacturer"] = info.manufacturer;
                object["revision"] = info.revision;
                object["serial"] = info.serialNumber;
                object["firmware"] = info.firmwareVersion;
                return object;
            }
            case WindowMessage::kMessageBox:
                return base("box", slot, nullptr,
                            std::get<station::MessageBoxText>(n.payload).text);
            case WindowMessage::kCounters: {
                const auto& c = std::get<station::Counters>(n.payload);
                json object = base("counters", slot, nullptr, nullptr);
                object["pass"] = c.totalPass;
                object["fail"] = c.totalFail;
                object["lastPass"] = c.lastPass;
                object["lastFail"] = c.lastFail;
                return object;
            }
            case WindowMessage::kRunFinished:
                return base("finished", slot, nullptr, nullptr);
            case WindowMessage::kSlotProgress: {
                // Progress records appear only when the caller asked for them; otherwise null
                // makes notification drop them.
                if (!progress_) {
                    return nullptr;
                }
                json object = base("progress", slot, nullptr, nullptr);
                object["value"] = std::get<station::SlotProgress>(n.payload).value;
                return object;
            }
            default:
                return nullptr;
        }
    }

    // Indent -1 puts the whole object on one line, and a line break inside a text is escaped, so
    // the newline added here is the only one in a record.
    void write(const json& object) {
        // Texts come from devices and files: a byte that is not UTF-8 becomes
        // U+FFFD instead of ending the output.
        sink_(object.dump(-1, ' ', false, json::error_handler_t::replace) + "\n");
    }

    TextSink sink_;
    WallClock now_;
    bool progress_;
};

}  // namespace

std::unique_ptr<HeadlessOutput> makeJsonOutput(TextSink sink, WallClock now, bool progress) {
    return std::make_unique<JsonOutput>(std::move(sink), std::move(now), progress);
}

}  // namespace qv::app
