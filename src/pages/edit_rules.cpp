// SPDX-License-Identifier: Apache-2.0
#include "pages/edit_rules.h"

#include "station/utf8_walk.h"

namespace qv::pages {
namespace {

using station::firstUtf8Char;
using station::Utf8Char;

using records::SerialCharset;
using records::serialCharsetAccepts;

bool isDecimal(char32_t c) {
    return serialCharsetAccepts(SerialCharset::kDecimalDigits, c);
}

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

FilteredText filterSerialText(SerialCharset mode, std::string_view text) {
    // Removing the first refused character and checking again until none is
    // left ends with the same text as one pass that skips them all; the caret
    // sits where the last one was.
    FilteredText result;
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

std::string hexEditText(std::string_view text) {
    const bool ok = allAccepted(text, [](char32_t c) {
        return serialCharsetAccepts(SerialCharset::kLowerHex, c) ||
               serialCharsetAccepts(SerialCharset::kUpperHex, c);
    });
    return ok ? std::string(text) : std::string();
}

std::string decimalEditText(std::string_view text) {
    return allAccepted(text, isDecimal) ? std::string(text) : std::string();
}

std::string numEditText(std::string_view text) {
    if (text.size() == 1 && text[0] >= '0' && text[0] <= '3') {
        return std::string(text);
    }
    return {};
}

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

}  // namespace qv::pages
