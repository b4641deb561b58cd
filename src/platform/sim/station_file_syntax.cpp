// SPDX-License-Identifier: Apache-2.0
#include "platform/sim/station_file_syntax.h"

#include <charconv>
#include <sstream>
#include <unordered_map>

#include "platform/text_codec.h"

namespace qv::platform::sim::station_file_syntax {

// Strips blanks, tabs and carriage returns from both ends, the last so that files with CRLF line
// ends parse alike. Text made of these alone gives an empty string.
std::string trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

namespace {

// Removes one pair of matching quotes, which lets a value keep blanks at its ends. A lone quote or
// two different ones stay as they are, and quotes inside the value are not touched.
std::string unquote(std::string value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

}  // namespace

bool splitSections(const std::string& text, std::vector<Section>& sections, Problems& problems) {
    std::istringstream in(text);
    std::string raw;
    int lineNumber = 0;
    // First line of each section and of each key of the current section, by
    // upper-case name, so that repeats are found in one pass.
    std::unordered_map<std::string, int> sectionLines;
    std::unordered_map<std::string, int> keyLines;
    while (std::getline(in, raw)) {
        ++lineNumber;
        // Some editors put a UTF-8 byte order mark at the start of a file; left in place it would
        // become part of the first line and hide its '['.
        if (lineNumber == 1 && raw.rfind("\xEF\xBB\xBF", 0) == 0) {
            raw.erase(0, 3);
        }
        const std::string line = trim(raw);
        // Comments are recognised at the start of a line only. A ';' or '#' after a value belongs
        // to the value.
        if (line.empty() || line[0] == ';' || line[0] == '#') {
            continue;
        }
        if (line.front() == '[') {
            if (line.back() != ']' || line.size() < 3) {
                problems.report(lineNumber, line, "a section line must read [Name]");
                return false;
            }
            const std::string name = trim(std::string_view(line).substr(1, line.size() - 2));
            const auto [first, added] = sectionLines.emplace(asciiUpper(name), lineNumber);
            if (!added) {
                problems.report(
                    lineNumber, "[" + name + "]",
                    "section repeated (first at line " + std::to_string(first->second) + ")");
                return false;
            }
            sections.push_back({name, lineNumber, {}});
            // Key names need to be unique within their section only, so two bridges can each have
            // a Port.
            keyLines.clear();
            continue;
        }
        // The split is at the first '=', so a value may contain more of them, as the items of
        // Faults do. Since the line is trimmed, an '=' past position 0 also means that the key is
        // not empty.
        const auto equals = line.find('=');
        if (equals == std::string::npos || equals == 0) {
            problems.report(lineNumber, line, "not a section, a key = value line or a comment");
            return false;
        }
        const std::string key = trim(std::string_view(line).substr(0, equals));
        if (sections.empty()) {
            problems.report(lineNumber, key, "key outside any section");
            return false;
        }
        const auto [first, added] = keyLines.emplace(asciiUpper(key), lineNumber);
        if (!added) {
            problems.report(lineNumber, key,
                            "key repeated (first at line " + std::to_string(first->second) + ")");
            return false;
        }
        sections.back().entries.push_back(
            {key, unquote(trim(std::string_view(line).substr(equals + 1))), lineNumber});
    }
    return true;
}

NameNumber numbered(const std::string& text, std::string_view prefix, std::string_view suffix,
                    int& n) {
    // The strict length test leaves at least one character between prefix and suffix, so digits[0]
    // below exists. It also makes "HubPorts" kAbsent, which callers report as an unknown key,
    // while "Hub0Ports" is kInvalid.
    if (text.size() <= prefix.size() + suffix.size() ||
        !equalsIgnoreAsciiCase(std::string_view(text).substr(0, prefix.size()), prefix) ||
        !equalsIgnoreAsciiCase(std::string_view(text).substr(text.size() - suffix.size()),
                               suffix)) {
        return NameNumber::kAbsent;
    }
    const std::string_view digits =
        std::string_view(text).substr(prefix.size(), text.size() - prefix.size() - suffix.size());
    if (digits[0] < '1' || digits[0] > '9' || digits.size() > 9 ||
        digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return NameNumber::kInvalid;
    }
    // The result needs no check: one to nine plain digits give at most 999999999, which fits an
    // int.
    std::from_chars(digits.data(), digits.data() + digits.size(), n);
    return NameNumber::kValid;
}

// Call this only after numbered returned kInvalid for the same prefix and suffix, since the
// lengths are subtracted without a test. "Hub0Ports" with a max of 4 quotes "0" and names the
// range 1 to 4.
std::string notANumber(const std::string& text, std::string_view prefix, std::string_view suffix,
                       std::size_t max) {
    const std::string digits =
        text.substr(prefix.size(), text.size() - prefix.size() - suffix.size());
    return "\"" + digits + "\" in the name is not a number from 1 to " + std::to_string(max);
}

// Accepts the text only if it is a number from end to end. from_chars takes no sign for unsigned
// types and no leading blank, and it reports overflow through ec. On false, out may already hold a
// leading part, such as 12 from "12ab", so callers parse into a local.
bool parseUnsigned(const std::string& text, std::uint64_t& out, int base) {
    std::string_view digits = text;
    // The prefix is dropped only when something follows it. A bare "0x" stays whole, parses as 0
    // up to the x and is refused for the rest.
    if (base == 16 && digits.size() > 2 && digits[0] == '0' &&
        (digits[1] == 'x' || digits[1] == 'X')) {
        digits.remove_prefix(2);
    }
    if (digits.empty()) {
        return false;
    }
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), out, base);
    return ec == std::errc() && ptr == digits.data() + digits.size();
}

bool parseAddress(const std::string& text, std::uint64_t& out) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        return parseUnsigned(text, out, 16);
    }
    return parseUnsigned(text, out);
}

}  // namespace qv::platform::sim::station_file_syntax
