// SPDX-License-Identifier: Apache-2.0
#include "records/edit_rules.h"

#include "records/serial_number.h"
#include "station/utf8_walk.h"

namespace qv::records {
namespace {

using station::firstUtf8Char;
using station::Utf8Char;

// Compares code points, so only the ASCII digits count; digits of other scripts are refused.
bool isDecimal(char32_t c) {
    return c >= U'0' && c <= U'9';
}
bool isLowerHexLetter(char32_t c) {
    return c >= U'a' && c <= U'f';
}
bool isUpperHexLetter(char32_t c) {
    return c >= U'A' && c <= U'F';
}

// True for an empty text. Each step removes the bytes of one character, so the loop relies on
// firstUtf8Char returning at least one byte for a text that is not empty.
template <typename Accepts>
bool allAccepted(std::string_view text, Accepts accepts) {
    while (!text.empty()) {
        const Utf8Char c = firstUtf8Char(text);
        if (!accepts(c.code)) {
            return false;
        }
        text.remove_prefix(c.bytes.size());
    }
    return true;
}

}  // namespace

bool serialCharsetAccepts(SerialCharset mode, char32_t c) {
    switch (mode) {
        case SerialCharset::kDecimalDigits:
            return isDecimal(c);
        case SerialCharset::kLowerHex:
            return isDecimal(c) || isLowerHexLetter(c);
        case SerialCharset::kUpperHex:
            return isDecimal(c) || isUpperHexLetter(c);
        case SerialCharset::kHexWildcard:
            return c == U'*' || isDecimal(c) || isLowerHexLetter(c) || isUpperHexLetter(c);
        case SerialCharset::kUnrestricted:
            return true;
    }
    // Reached only by a value outside the enumerators, which is treated as unrestricted.
    return true;
}

FilteredText filterSerialText(SerialCharset mode, std::string_view text) {
    // Removing the first refused character and checking again until none is
    // left ends with the same text as one pass that skips them all; the caret
    // sits where the last one was.
    FilteredText result;
    // Counts characters, not bytes. In decimal mode "1a2b3" becomes "123" with the caret at 2: "a"
    // sets it to 1, then "b" to 2. If nothing is refused, the caret keeps its initial value.
    int kept = 0;
    while (!text.empty()) {
        const Utf8Char c = firstUtf8Char(text);
        if (serialCharsetAccepts(mode, c.code)) {
            result.text.append(c.bytes);
            ++kept;
        } else {
            result.caret = kept;
        }
        text.remove_prefix(c.bytes.size());
    }
    return result;
}

// The mode decides the base and the letter case of the counting. The wildcard and unrestricted
// modes have no base to count in, so their text comes back unchanged and `n` is ignored.
std::string advanceSerialText(SerialCharset mode, std::string_view text, std::uint32_t n) {
    switch (mode) {
        case SerialCharset::kDecimalDigits:
            return advanceSerial(text, n, 10);
        case SerialCharset::kLowerHex:
            return advanceSerial(text, n, 16, LetterCase::kLower);
        case SerialCharset::kUpperHex:
            return advanceSerial(text, n, 16, LetterCase::kUpper);
        case SerialCharset::kHexWildcard:
        case SerialCharset::kUnrestricted:
            break;
    }
    return std::string(text);
}

// All or nothing, unlike filterSerialText: one refused character empties the whole text, so "12G4"
// gives "". "*" is refused here too.
std::string hexEditText(std::string_view text) {
    const bool ok = allAccepted(text, [](char32_t c) {
        return isDecimal(c) || isLowerHexLetter(c) || isUpperHexLetter(c);
    });
    return ok ? std::string(text) : std::string();
}

std::string decimalEditText(std::string_view text) {
    return allAccepted(text, isDecimal) ? std::string(text) : std::string();
}

// Accepts exactly one digit from 0 to 3; "4", "01" and an empty text all give "".
std::string numEditText(std::string_view text) {
    if (text.size() == 1 && text[0] >= '0' && text[0] <= '3') {
        return std::string(text);
    }
    return {};
}

// An empty box starts at "0" whichever way the wheel turns. The digit stops at either end instead
// of wrapping ("3" turned up stays "3"), and a text that is not a single digit 0 to 3 is returned
// untouched.
std::string numEditWheel(std::string_view text, bool up) {
    if (text.empty()) {
        return "0";
    }
    if (text.size() != 1 || text[0] < '0' || text[0] > '3') {
        return std::string(text);
    }
    char digit = text[0];
    if (up && digit < '3') {
        ++digit;
    } else if (!up && digit > '0') {
        --digit;
    }
    return std::string(1, digit);
}

}  // namespace qv::records
