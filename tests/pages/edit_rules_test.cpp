// SPDX-License-Identifier: Apache-2.0
#include "pages/edit_rules.h"

#include <gtest/gtest.h>

namespace qv::pages {
namespace {

using records::advanceSerialText;
using records::SerialCharset;
using records::serialCharsetAccepts;

// Pins down the text rules behind the edit boxes as tables of input and expected output. Two
// policies are kept apart: serial filtering drops just the refused characters and reports a caret,
// while the hex, decimal and num boxes empty the whole text on one bad character. Advancing a
// serial and turning the wheel are checked as plain functions from text to text.
TEST(FilterSerialText, DropsOnlyRefusedCharacters) {
    struct Case {
        SerialCharset mode;
        const char* text;
        const char* expected;
        // The number of kept bytes in front of the last dropped character, or -1 when nothing was
        // dropped. For "A*1b2*" the last drop follows "12", giving 2; for "-AB" nothing was kept
        // before it, giving 0.
        int caret;
    };
    const Case cases[] = {
        // switching from HexWildcard to DecimalDigits cleans the box
        {SerialCharset::kDecimalDigits, "A*1b2*", "12", 2},
        {SerialCharset::kDecimalDigits, "0123", "0123", -1},
        {SerialCharset::kLowerHex, "aF3g", "a3", 2},
        {SerialCharset::kUpperHex, "aF3g", "F3", 2},
        {SerialCharset::kHexWildcard, "AB**-x", "AB**", 4},
        {SerialCharset::kHexWildcard, "-AB", "AB", 0},
        {SerialCharset::kUnrestricted, "any text \xE4\xB8\xAD", "any text \xE4\xB8\xAD", -1},
        // a non-ASCII character goes whole, never half a sequence
        {SerialCharset::kDecimalDigits,
         "1\xE4\xB8\xAD"
         "2",
         "12", 1},
        {SerialCharset::kDecimalDigits,
         "1\xFF"
         "2",
         "12", 1},
        {SerialCharset::kUpperHex, "", "", -1},
    };
    for (const auto& c : cases) {
        const FilteredText filtered = filterSerialText(c.mode, c.text);
        EXPECT_EQ(filtered.text, c.expected) << c.text;
        EXPECT_EQ(filtered.caret, c.caret) << c.text;
    }
}

TEST(AdvanceSerialText, RadixAndCaseFromTheMode) {
    // The width is kept by zero padding: 99 + 3 gives "0102", and 0xfe + 2 carries to "0100". A
    // wildcard pattern has no next value and comes back unchanged.
    EXPECT_EQ(advanceSerialText(SerialCharset::kDecimalDigits, "0099", 3), "0102");
    EXPECT_EQ(advanceSerialText(SerialCharset::kLowerHex, "00fe", 2), "0100");
    EXPECT_EQ(advanceSerialText(SerialCharset::kLowerHex, "009", 1), "00a");
    EXPECT_EQ(advanceSerialText(SerialCharset::kUpperHex, "009", 1), "00A");
    EXPECT_EQ(advanceSerialText(SerialCharset::kHexWildcard, "AB**", 2), "AB**");
}

TEST(EditBoxRules, WholeTextClearedOnARefusedCharacter) {
    struct Case {
        const char* text;
        const char* hex;
        const char* decimal;
        const char* num;
    };
    const Case cases[] = {
        {"", "", "", ""},         {"0", "0", "0", "0"},         {"3", "3", "3", "3"},
        {"4", "4", "4", ""},      {"12", "12", "12", ""},  // TwoBitEdit holds one digit
        {"0bDA", "0bDA", "", ""}, {"AB-1", "", "", ""},    // a scanner's "-"
        {" 1", "", "", ""},       {"\xE4\xB8\xAD", "", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hexEditText(c.text), c.hex) << c.text;
        EXPECT_EQ(decimalEditText(c.text), c.decimal) << c.text;
        EXPECT_EQ(numEditText(c.text), c.num) << c.text;
    }
}

TEST(NumEditWheel, StepsWithinZeroToThree) {
    struct Case {
        const char* text;
        bool up;
        const char* expected;
    };
    // An empty box becomes "0" in either direction, and both ends stop without wrapping. A text
    // outside the range, such as "7", is left alone and not pulled down to 3.
    const Case cases[] = {
        {"", true, "0"},   {"", false, "0"},  {"0", true, "1"},  {"2", true, "3"}, {"3", true, "3"},
        {"3", false, "2"}, {"1", false, "0"}, {"0", false, "0"}, {"7", true, "7"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(numEditWheel(c.text, c.up), c.expected) << c.text << (c.up ? " up" : " down");
    }
}

}  // namespace
}  // namespace qv::pages
