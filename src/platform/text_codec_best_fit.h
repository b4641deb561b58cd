// SPDX-License-Identifier: Apache-2.0
#pragma once
// The part of Windows' UTF-16 -> CP950 conversion that iconv does not do.
#include <cstdint>
#include <optional>

namespace qv::platform {

struct CodePageMapping {
    char32_t codePoint;
    std::uint16_t bytes;  // one byte when below 0x100
};

// What Windows writes for a character iconv cannot convert, or nullopt when
// Windows writes "?" too.
std::optional<std::uint16_t> cp950BestFit(char32_t codePoint);
// The box-drawing characters the code page holds twice, for which Windows
// writes the F9 pair where iconv writes the A2 one.
bool cp950PrefersOtherPair(char32_t codePoint);

}  // namespace qv::platform
