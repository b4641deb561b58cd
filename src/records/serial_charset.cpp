// SPDX-License-Identifier: Apache-2.0
#include "records/serial_charset.h"

#include "records/serial_number.h"

namespace qv::records {
namespace {

// Ties each serial character set to the characters a text may hold and to the radix and letter
// case its counter advances in. The range tests compare code points, so only ASCII digits and the
// letters A to F can pass them. Counting itself is left to advanceSerial; a mode without a radix
// hands back a copy of the text.
bool isDecimal(char32_t c) {
    return c >= U'0' && c <= U'9';
}
bool isLowerHexLetter(char32_t c) {
    return c >= U'a' && c <= U'f';
}
bool isUpperHexLetter(char32_t c) {
    return c >= U'A' && c <= U'F';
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
    // Reached only by a value outside the enumerators, which then restricts nothing, like
    // kUnrestricted.
    return true;
}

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

}  // namespace qv::records
