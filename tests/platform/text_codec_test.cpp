// SPDX-License-Identifier: Apache-2.0
#include "platform/text_codec.h"

#include <gtest/gtest.h>

#include <array>

namespace qv::platform {
namespace {

// Pins the CP950 codec to what Windows makes of the same text, best-fit letters, user-defined
// areas and damaged input included. CodecCase tables drive each direction by itself, because some
// conversions go one way only: an accented e is written as a plain e and can't come back. Loops
// over the double-byte range then check rules instead of single values, and the last tests cover
// the UTF-8 helpers that come with the codec.
struct CodecCase {
    // Becomes the end of the test's name through the lambda of each suite, so it must be unique
    // there and hold only letters, digits and underscores.
    const char* name;
    std::string utf8;
    std::string cp950;
};

// The ends of the three user-defined areas and where Windows puts them in the
// Private Use Area: 8140 U+EEB8, 8DFE U+F6B0, 8E40 U+E311, A0FE U+EEB7,
// FA40 U+E000, FEFE U+E310.
const std::string kUserDefinedUtf8 =
    "\xEE\xBA\xB8\xEF\x9A\xB0\xEE\x8C\x91\xEE\xBA\xB7\xEE\x80\x80\xEE\x8C\x90";
// The same six characters in the same order as in kUserDefinedUtf8, two bytes each here and three
// there.
const std::string kUserDefinedCp950 = "\x81\x40\x8D\xFE\x8E\x40\xA0\xFE\xFA\x40\xFE\xFE";

// The fixture picks the direction: here cp950 is the expected value, in TextCodecFromCp950 it is
// the input.
class TextCodecToCp950 : public ::testing::TestWithParam<CodecCase> {};

TEST_P(TextCodecToCp950, Converts) {
    EXPECT_EQ(utf8ToCp950(GetParam().utf8), GetParam().cp950);
}

// Each byte that is no part of valid UTF-8 gives one question mark, so the two bytes left of a cut
// character give two. The emoji gives two as well, but for its two UTF-16 units, not its four
// bytes. U+F8F8 is written as the single byte FF.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextCodecToCp950,
    ::testing::Values(CodecCase{"Ascii", "Device01 PASS\t\r\n", "Device01 PASS\t\r\n"},
                      CodecCase{"Chinese", "\xE4\xB8\xAD\xE6\x96\x87", "\xA4\xA4\xA4\xE5"},
                      CodecCase{"Euro", "\xE2\x82\xAC", "\xA3\xE1"},
                      CodecCase{"EmojiIsTwoUtf16Units", "a\xF0\x9F\x98\x80z", "a??z"},
                      CodecCase{"LatinBestFit", "caf\xC3\xA9 \xC3\x85", "cafe A"},
                      CodecCase{"FullWidthBestFit", "\xEF\xBC\x82\xEF\xBD\xA4", "\xA1\xA8\xA1\x4E"},
                      CodecCase{"CompatibilityBestFit", "\xEF\xA4\x80", "\xB0\x5A"},
                      CodecCase{"BoxDrawingAsWindowsWritesIt", "\xE2\x95\x90x\xE2\x95\xAA",
                                "\xF9\xF9x\xF9\xEA"},
                      CodecCase{"PrivateUseOfByteFF", "\xEF\xA3\xB8", "\xFF"},
                      CodecCase{"TruncatedUtf8", "ab\xE4\xB8", "ab??"},
                      CodecCase{"StrayContinuation", "\x80x", "?x"},
                      CodecCase{"Overlong", "\xC0\xAF", "??"},
                      CodecCase{"EmbeddedNul", std::string("a\0b", 3), std::string("a\0b", 3)},
                      CodecCase{"UserDefinedAreas", kUserDefinedUtf8, kUserDefinedCp950}),
    [](const auto& info) { return std::string(info.param.name); });

class TextCodecFromCp950 : public ::testing::TestWithParam<CodecCase> {};

TEST_P(TextCodecFromCp950, Converts) {
    EXPECT_EQ(cp950ToUtf8(GetParam().cp950), GetParam().utf8);
}

// A lead byte takes the next byte with it even if the pair is undefined: A3 FE gives one question
// mark and the b stays, and of 81 30 30 the second 30 is left as "0". A lead byte at the end gives
// a question mark alone, and a NUL after a lead byte isn't taken.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextCodecFromCp950,
    ::testing::Values(CodecCase{"Ascii", "PASS\r\n", "PASS\r\n"},
                      CodecCase{"Chinese", "\xE4\xB8\xAD\xE6\x96\x87", "\xA4\xA4\xA4\xE5"},
                      CodecCase{"MixedWithAscii",
                                "\xE4\xB8\xAD"
                                "A",
                                "\xA4\xA4"
                                "A"},
                      CodecCase{"LeadByteAtEnd", "x?", "x\xA4"},
                      CodecCase{"ByteFF", "\xEF\xA3\xB8z", "\xFFz"},
                      CodecCase{"Byte80", "\xC2\x80z", "\x80z"},
                      CodecCase{"UndefinedPairIsOneCharacter", "a?b",
                                "a\xA3\xFE"
                                "b"},
                      CodecCase{"LeadBeforeNulKeepsTheNul", std::string("?\0b", 3),
                                std::string("\xA4\0b", 3)},
                      CodecCase{"UserDefinedAreas", kUserDefinedUtf8, kUserDefinedCp950},
                      CodecCase{"UserDefinedLeadWithBadTrail", "?0", "\x81\x30\x30"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextCodec, EveryDoubleByteCharacterSurvivesARoundTrip) {
    // Without this count a codec that answered "?" to each pair would pass.
    int converted = 0;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            const std::string bytes{static_cast<char>(lead), static_cast<char>(trail)};
            const std::string text = cp950ToUtf8(bytes);
            if (text == "?") {
                continue;
            }
            ++converted;
            // Compares the texts, not the bytes: the code page holds some characters twice, so a
            // pair may come back as the other one with the same text.
            ASSERT_EQ(cp950ToUtf8(utf8ToCp950(text)), text) << std::hex << lead << trail;
        }
    }
    // The code page's double-byte repertoire with its user-defined areas:
    // 32 leads of 157 each are user-defined.
    EXPECT_GT(converted, 13000 + 32 * 157);
}

// Windows takes a lead byte and the next one as one character whatever the
// pair, so a damaged pair never takes the character after it along.
TEST(TextCodec, EveryPairAfterALeadByteIsOneCharacter) {
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        // Starts at 01 because a NUL after a lead byte stays a character of its own, which would
        // make the length 4.
        for (int trail = 0x01; trail <= 0xFF; ++trail) {
            const std::string bytes{'a', static_cast<char>(lead), static_cast<char>(trail), 'b'};
            const std::string text = cp950ToUtf8(bytes);
            // The three are a, the pair and b. Together with the check of the last character this
            // catches a pair read as two and a b lost to the pair.
            ASSERT_EQ(utf8Length(text), 3u) << std::hex << lead << ' ' << trail;
            ASSERT_EQ(text.front(), 'a');
            ASSERT_EQ(text.back(), 'b') << std::hex << lead << ' ' << trail;
        }
    }
}

TEST(TextCodec, ChipBytesAreOneCharacterEach) {
    const std::array<std::uint8_t, 5> bytes{0x41, 0xE9, 0x00, 0xA4, 0xFF};
    // Each byte is the code point of the same number: E9 becomes C3 A9 and FF becomes C3 BF, so
    // five bytes make eight bytes of text. The NUL is kept, hence the explicit length.
    EXPECT_EQ(chipBytesToText(bytes), std::string("A\xC3\xA9\0\xC2\xA4\xC3\xBF", 8));
    EXPECT_EQ(utf8Length(chipBytesToText(bytes)), 5u);
    EXPECT_EQ(chipBytesToText({}), "");
}

TEST(TextCodec, LengthAndPrefixCountCharacters) {
    // Three characters in 3 + 1 + 4 = 8 bytes; the emoji counts as one here, though it is two
    // units in UTF-16.
    const std::string text =
        "\xE4\xB8\xAD"
        "A\xF0\x9F\x98\x80";
    EXPECT_EQ(utf8Length(text), 3u);
    EXPECT_EQ(utf8Length(""), 0u);
    EXPECT_EQ(utf8Prefix(text, 0), "");
    EXPECT_EQ(utf8Prefix(text, 2),
              "\xE4\xB8\xAD"
              "A");
    EXPECT_EQ(utf8Prefix(text, 3), text);
    // A count beyond the end gives the whole text.
    EXPECT_EQ(utf8Prefix(text, 99), text);
}

TEST(TextCodec, AsciiCaseFoldingLeavesOtherBytesAlone) {
    // Of the bytes C3 A4 7A only the last, z, is an ASCII letter and changes.
    EXPECT_EQ(asciiUpper("Interface=\xC3\xA4z"), "INTERFACE=\xC3\xA4Z");
    EXPECT_TRUE(equalsIgnoreAsciiCase("DevicePool", "DEVICEPOOL"));
    EXPECT_TRUE(equalsIgnoreAsciiCase("", ""));
    EXPECT_FALSE(equalsIgnoreAsciiCase("Port01", "Port1"));
    EXPECT_FALSE(equalsIgnoreAsciiCase("\xC3\xA4", "\xC3\x84"));  // ä vs Ä: not ASCII
    EXPECT_FALSE(equalsIgnoreAsciiCase("[", "{"));                // differ by the case bit only
}

TEST(TextCodec, Utf8Validation) {
    EXPECT_TRUE(isValidUtf8("plain"));
    // F4 8F BF BF is U+10FFFF, the highest code point.
    EXPECT_TRUE(isValidUtf8("\xE4\xB8\xAD\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"));
    // In turn: an overlong slash, the surrogate U+D800, U+110000 just past the highest code point,
    // a cut character, a lone continuation byte and a five-byte form.
    for (const char* bad : {"\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE4\xB8", "\xBF",
                            "\xF8\x88\x80\x80\x80"}) {
        EXPECT_FALSE(isValidUtf8(bad)) << bad;
    }
}

}  // namespace
}  // namespace qv::platform
