// SPDX-License-Identifier: Apache-2.0
#include "records/slot_record.h"

#include <charconv>
#include <map>

#include "platform/format.h"

namespace qv::records {
namespace {

// Turns a slot record into lines of "key=value" text and back. The text opens with kMagic and
// closes with kEnd, and decoding refuses it unless both are there, no key comes twice, every
// expected key is present and the numbers are in range. Values are escaped so that each stays on
// its line. The two functions are tied by their key names: a key that only the encoder knows is
// read and ignored, while one that only the decoder asks for makes it refuse the files already
// waiting.
constexpr std::string_view kMagic = "QV250 slot record 1";
constexpr std::string_view kEnd = "end";

bool unescaped(std::string_view value, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\') {
            out += value[i];
            continue;
        }
        // A backslash as the last character has nothing to escape, so the value is refused rather
        // than shortened.
        if (++i == value.size()) {
            return false;
        }
        switch (value[i]) {
            case '\\':
                out += '\\';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            default:
                return false;
        }
    }
    return true;
}

// The whole text must be the number: "7x" stops at the x and fails, as does an empty text. A minus
// sign is read for signed types, which the offset -1 needs.
template <typename T>
bool number(const std::string& text, T& value) {
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    return result.ec == std::errc() && result.ptr == end && !text.empty();
}

// Only the value is escaped, so a key must hold neither "=" nor a line end. A value may hold "=",
// because decoding splits at the first one.
void put(std::string& out, std::string_view key, std::string_view value) {
    out += key;
    out += '=';
    out += platform::escapedText(value);
    out += '\n';
}

}  // namespace

std::string encodeSlotRecord(const SlotRecord& r) {
    std::string out(kMagic);
    out += '\n';
    put(out, "id", r.id);
    put(out, "stamp", r.runStamp);
    put(out, "slot", std::to_string(r.slot));
    put(out, "passed", r.passed ? "1" : "0");
    // The enum's number is what the file holds, so renumbering SlotRecordKind would change the
    // meaning of records still waiting.
    put(out, "kind", std::to_string(static_cast<int>(r.kind)));
    put(out, "file", r.file);
    for (int column = 1; column <= station::kResultFieldCount; ++column) {
        put(out, "field" + std::to_string(column), r.fields[station::fieldAtColumn(column)]);
    }
    put(out, "fileOffset", std::to_string(r.fileAppend.offset));
    put(out, "fileText", r.fileAppend.text);
    put(out, "indexOffset", std::to_string(r.indexAppend.offset));
    put(out, "indexText", r.indexAppend.text);
    put(out, "line", r.lineRow);
    // Written last, so a text that was cut short lacks it and does not decode.
    out += kEnd;
    out += '\n';
    return out;
}

bool decodeSlotRecord(std::string_view bytes, SlotRecord& r) {
    std::map<std::string, std::string, std::less<>> values;
    std::size_t start = 0;
    bool first = true;
    bool ended = false;
    // Only lines closed by "\n" are seen here. If the text stops after "end" without its line end,
    // `ended` stays false and the record is refused below.
    for (std::size_t end; (end = bytes.find('\n', start)) != std::string_view::npos;
         start = end + 1) {
        const std::string_view line = bytes.substr(start, end - start);
        if (ended) {
            return false;
        }
        if (first) {
            if (line != kMagic) {
                return false;
            }
            first = false;
            continue;
        }
        if (line == kEnd) {
            ended = true;
            continue;
        }
        const std::size_t equals = line.find('=');
        std::string value;
        // emplace reports false for a key that is already there, so a repeated key refuses the
        // record instead of one value silently winning.
        if (equals == std::string_view::npos || !unescaped(line.substr(equals + 1), value) ||
            !values.emplace(std::string(line.substr(0, equals)), std::move(value)).second) {
            return false;
        }
    }
    if (!ended || start != bytes.size()) {
        return false;
    }
    // Fails only for a missing key; an empty value, such as "line=" for a slot without a line, is
    // taken as it is.
    const auto take = [&](std::string_view key, std::string& out) {
        const auto it = values.find(key);
        if (it == values.end()) {
            return false;
        }
        out = it->second;
        return true;
    };
    SlotRecord out;
    std::string slot, passed, kind, fileOffset, indexOffset;
    if (!take("id", out.id) || !take("stamp", out.runStamp) || !take("slot", slot) ||
        !take("passed", passed) || !take("kind", kind) || !take("file", out.file) ||
        !take("fileOffset", fileOffset) || !take("fileText", out.fileAppend.text) ||
        !take("indexOffset", indexOffset) || !take("indexText", out.indexAppend.text) ||
        !take("line", out.lineRow)) {
        return false;
    }
    int kindNumber = -1;
    // An offset of -1 passes because a record may be kept before it has a place; anything lower is
    // refused.
    if (!number(slot, out.slot) || out.slot < 0 || out.slot > 7 ||
        (passed != "0" && passed != "1") || !number(kind, kindNumber) || kindNumber < 0 ||
        kindNumber > 2 || !number(fileOffset, out.fileAppend.offset) ||
        out.fileAppend.offset < -1 || !number(indexOffset, out.indexAppend.offset) ||
        out.indexAppend.offset < -1) {
        return false;
    }
    out.passed = passed == "1";
    out.kind = static_cast<SlotRecordKind>(kindNumber);
    for (int column = 1; column <= station::kResultFieldCount; ++column) {
        if (!take("field" + std::to_string(column), out.fields[station::fieldAtColumn(column)])) {
            return false;
        }
    }
    // The id is what the totals are counted by, and every kind but kNone needs a file to append
    // to.
    if (out.id.empty() || (out.kind != SlotRecordKind::kNone && out.file.empty())) {
        return false;
    }
    out.sequence = r.sequence;
    // The caller's record is replaced only here, after every check, so a refused text leaves it
    // untouched.
    r = std::move(out);
    return true;
}

}  // namespace qv::records
