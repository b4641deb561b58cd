// SPDX-License-Identifier: Apache-2.0
#pragma once
// The character sets of serial texts and the counter each one advances:
// what the serial rules and the configure page's serial box share.
#include <cstdint>
#include <string>
#include <string_view>

namespace qv::records {

// The character set of SerialEdit.
enum class SerialCharset {
    kDecimalDigits,  // 0-9
    kLowerHex,       // 0-9 a-f
    kUpperHex,       // 0-9 A-F
    kHexWildcard,    // * 0-9 A-F a-f
    kUnrestricted,   // anything (a fresh box)
};

bool serialCharsetAccepts(SerialCharset mode, char32_t character);

// advanceSerial in the mode's radix and case (decimal; lower hex; upper
// hex). The other modes have no counter: the text comes back unchanged.
std::string advanceSerialText(SerialCharset mode, std::string_view text, std::uint32_t n);

}  // namespace qv::records
