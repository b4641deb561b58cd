// SPDX-License-Identifier: Apache-2.0
#pragma once
// Texts inside the station are UTF-8. Files the station writes (run logs,
// result table) and strings stored in a chip are 8-bit code page 950.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qv::platform {

// Both directions map the code page's user-defined areas (leads 81-A0 and
// FA-FE) onto the Private Use Area as Windows does (8140 is U+EEB8, FA40 is
// U+E000).
// UTF-8 -> CP950 bytes as Windows converts: a character CP950 cannot hold
// becomes its best-fit look-alike ("e" for an accented e, ASCII for a
// full-width form) or "?" when it has none (a character beyond U+FFFF,
// two UTF-16 units on Windows, "??"); invalid UTF-8 bytes become "?".
std::string utf8ToCp950(std::string_view utf8);
// CP950 bytes -> UTF-8 as Windows converts: a lead byte and the byte after
// it (unless a NUL) are one character, "?" when the code page lacks the
// pair; a lead byte at the end is "?"; 80 is U+0080 and FF U+F8F8.
std::string cp950ToUtf8(std::string_view cp950);
// Bytes read from a chip: each byte is one character code (U+0000..U+00FF),
// no code page conversion; the result is UTF-8.
std::string chipBytesToText(std::span<const std::uint8_t> bytes);
// Number of characters (code points) of a UTF-8 text.
std::size_t utf8Length(std::string_view utf8);
// First `count` characters of a UTF-8 text.
std::string utf8Prefix(std::string_view utf8, std::size_t count);
// Code point of the well-formed sequence of `len` bytes at `pos`.
char32_t utf8CodePointAt(std::string_view text, std::size_t pos, std::size_t len);
// true when the text is well-formed UTF-8 (no overlongs, surrogates or
// code points past U+10FFFF).
bool isValidUtf8(std::string_view text);
// Length in bytes of the well-formed UTF-8 sequence at `pos` (pos < size),
// or 0 when none starts there.
std::size_t utf8SequenceLength(std::string_view text, std::size_t pos);
// ASCII-only case folding used by case-insensitive comparisons.
std::string asciiUpper(std::string_view text);
// Section, key and file names as Windows compares them here: A-Z equal a-z,
// every other byte (UTF-8 included) only itself.
bool equalsIgnoreAsciiCase(std::string_view a, std::string_view b);

// Appends one code point as UTF-8.
void appendUtf8(std::string& out, char32_t codePoint);
// 0..15 for a hexadecimal digit of either case, 99 for any other character
// (so a decimal check is "< 10").
int hexDigitValue(char c);

}  // namespace qv::platform
