// SPDX-License-Identifier: Apache-2.0
#pragma once
// Character rules of the station's edit boxes, as pure functions the widgets
// call on every change the operator makes (the widgets keep the "modified"
// flag; these only decide the new text).
//
//   filterSerialText - SerialEdit: drops every character its mode refuses, one at
//                      a time from the left, keeping the others in order.
//   hexEditText      - HexEdit: the text, or "" when any character is not
//                      a hexadecimal digit.
//   decimalEditText  - DecimalEdit: the same with decimal digits.
//   numEditText      - TwoBitEdit: one digit 0..3, anything else becomes "".
//   numEditWheel     - TwoBitEdit's wheel step.
// Texts are UTF-8; a refused character is a whole code point.
#include <cstddef>
#include <string>
#include <string_view>

#include "records/serial_charset.h"

namespace qv::pages {

struct FilteredText {
    std::string text;
    // Code-point index of the last character removed (where the box puts its
    // caret), -1 when nothing was removed.
    int caret = -1;
};
FilteredText filterSerialText(records::SerialCharset mode, std::string_view text);

// Characters a HexEdit holds at most.
inline constexpr std::size_t kHexEditMaxLength = 255;
std::string hexEditText(std::string_view text);
std::string decimalEditText(std::string_view text);
std::string numEditText(std::string_view text);

// Empty becomes "0" whatever the direction; otherwise "0".."3" step up or
// down, stopping at the ends. Any other text is left as it is.
std::string numEditWheel(std::string_view text, bool up);

}  // namespace qv::pages
