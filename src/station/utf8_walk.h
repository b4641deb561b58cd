// SPDX-License-Identifier: Apache-2.0
#pragma once
// Walks a UTF-8 text one code point at a time; a malformed byte is one
// "character" of its own (U+FFFD), so it can be dropped or counted.
#include <string_view>

namespace qv::station {

struct Utf8Char {
    char32_t code = 0;
    std::string_view bytes;
};

// The code point at the start of text (text must not be empty).
Utf8Char firstUtf8Char(std::string_view text);

}  // namespace qv::station
