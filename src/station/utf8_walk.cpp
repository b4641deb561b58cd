// SPDX-License-Identifier: Apache-2.0
#include "station/utf8_walk.h"

namespace qv::station {

// Decodes the code point at the front of a text: the lead byte's top bits give the length, and
// each continuation byte adds six bits. A failed check yields U+FFFD over exactly one byte, so a
// caller that skips the returned bytes moves forward every time.
Utf8Char firstUtf8Char(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    char32_t code = 0;
    if (lead < 0x80) {
        return {lead, text.substr(0, 1)};
    }
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code = lead & 0x07;
    } else {
        return {U'\uFFFD', text.substr(0, 1)};
    }
    if (text.size() < length) {
        return {U'\uFFFD', text.substr(0, 1)};
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return {U'\uFFFD', text.substr(0, 1)};
        }
        // For C3 A9 the lead leaves 3, and 3 << 6 | 0x29 is 0xE9.
        code = (code << 6) | (byte(i) & 0x3F);
    }
    return {code, text.substr(0, length)};
}

}  // namespace qv::station
