// SPDX-License-Identifier: Apache-2.0
#include "records/serial_number.h"
#include "support/refusing_platform.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/ini_store.h"
#include "platform/trace.h"

namespace qv::records {
namespace {

// The result keeps the width of the start text and grows only when a carry needs it, as "99"
// becomes "100", up to 31 characters. At that limit the carry is dropped, so 31 nines step to 31
// zeros. Empty text counts as zero, yet a step of 0 leaves it empty instead of writing "0".
TEST(AdvanceSerial, CounterArithmetic) {
    struct Case {
        const char* start;
        std::uint32_t n;
        int radix;
        LetterCase letters;
        const char* expected;
    };
    // The table keeps c_str() pointers into these three strings, so they must outlive it and stay
    // unchanged.
    const std::string nines31(31, '9');
    const std::string zeros31(31, '0');
    const std::string effs31(31, 'F');
    // "12X4" is read as 12, stepped to 13 and padded back to the four characters of the input,
    // hence "0013"; "G1" has no leading digit, counts as 0 and gives "01". The 35-character start
    // is first cut to 32 digits and then loses its leading 1 to fit into 31.
    const Case cases[] = {
        {"0099", 0, 10, LetterCase::kUpper, "0099"},
        {"0099", 1, 10, LetterCase::kUpper, "0100"},
        {"0099", 2, 10, LetterCase::kUpper, "0101"},
        {"0099", 3, 10, LetterCase::kUpper, "0102"},
        {"9", 1, 10, LetterCase::kUpper, "10"},
        {"99", 1, 10, LetterCase::kUpper, "100"},
        {"", 0, 10, LetterCase::kUpper, ""},
        {"", 1, 10, LetterCase::kUpper, "1"},
        {"", 2, 16, LetterCase::kUpper, "2"},
        {"0FFFFFFE", 1, 16, LetterCase::kUpper, "0FFFFFFF"},
        {"0FFFFFFE", 2, 16, LetterCase::kUpper, "10000000"},
        {"0ffffffe", 2, 16, LetterCase::kLower, "10000000"},
        {"00af", 1, 16, LetterCase::kLower, "00b0"},
        {"00AF", 1, 16, LetterCase::kUpper, "00B0"},
        {"00af", 0, 16, LetterCase::kUpper, "00AF"},  // letters rewritten in the asked case
        {"FF", 1, 16, LetterCase::kUpper, "100"},
        // carries across every group boundary
        {"99999999", 1, 10, LetterCase::kUpper, "100000000"},
        {"0000000099999999", 1, 10, LetterCase::kUpper, "0000000100000000"},
        {"FFFFFFF", 1, 16, LetterCase::kUpper, "10000000"},
        {"FFFFFFFFFFFFFFFFFFFFF", 1, 16, LetterCase::kUpper, "1000000000000000000000"},
        {nines31.c_str(), 1, 10, LetterCase::kUpper, zeros31.c_str()},
        {effs31.c_str(), 1, 16, LetterCase::kUpper, zeros31.c_str()},
        {"1234567890123456789012345678901", 8, 10, LetterCase::kUpper,
         "1234567890123456789012345678909"},
        // 32 characters and more: the first 32 count, the result keeps 31
        {"99999999999999999999999999999999", 1, 10, LetterCase::kUpper, zeros31.c_str()},
        {"12345678901234567890123456789012XYZ", 0, 10, LetterCase::kUpper,
         "2345678901234567890123456789012"},
        // a group that holds a foreign character reads its leading digits
        {"12X4", 1, 10, LetterCase::kUpper, "0013"},
        {"G1", 1, 16, LetterCase::kUpper, "01"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(advanceSerial(c.start, c.n, c.radix, c.letters), c.expected)
            << "'" << c.start << "' + " << c.n << " radix " << c.radix;
    }
}

// Steps this large have to be added arithmetically; counting up one by one would reach the same
// text only after billions of rounds. The hex call leaves the letter case to its default, which
// writes capitals.
TEST(AdvanceSerial, LargeStepsDoNotLoop) {
    EXPECT_EQ(advanceSerial("0", 4000000000u, 10), "4000000000");
    EXPECT_EQ(advanceSerial("0", 0xFFFFFFFFu, 16), "FFFFFFFF");
}

// The draws match rand() of the Microsoft C runtime after srand(1). Each call moves the generator
// on, so the order of the three checks matters.
TEST(SerialRandom, ClassicGenerator) {
    SerialRandom random(1);
    // The first draws of the classic generator seeded with 1.
    EXPECT_EQ(random.next(), 41u);
    EXPECT_EQ(random.next(), 18467u);
    EXPECT_EQ(random.next(), 6334u);
    // The seed is second times milliseconds plus the draw number, 30 * 500 + 7 = 15007; date, hour
    // and minute do not enter it.
    EXPECT_EQ(randomSerialSeed({2024, 1, 31, 10, 20, 30, 500}, 7), 30u * 500u + 7u);
}

// Lowercase letters are refused, so the fill tests check the letter case along with the digits.
bool isUpperHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

TEST(RandomFillSerial, FormAndTemplatePositions) {
    // The seeds include both ends of the 32-bit range, since the form of the serial must hold
    // whatever the seed is.
    for (std::uint32_t seed : {0u, 1u, 12345u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(seed);
        const std::string serial = randomFillSerial("AB**", seed);
        ASSERT_EQ(serial.size(), 4u);
        EXPECT_EQ(serial.substr(0, 2), "AB");
        EXPECT_TRUE(isUpperHex(serial[2]) && isUpperHex(serial[3])) << serial;

        const std::string all = randomFillSerial(std::string(31, '*'), seed);
        ASSERT_EQ(all.size(), 31u);
        for (char c : all) {
            EXPECT_TRUE(isUpperHex(c)) << all;
        }
        // Fixed characters stay where the template has them.
        const std::string mixed = randomFillSerial("*1*2-*", seed);
        EXPECT_EQ(mixed[1], '1');
        EXPECT_EQ(mixed[3], '2');
        EXPECT_EQ(mixed[4], '-');
        EXPECT_EQ(randomFillSerial("", seed), "");
    }
}

TEST(RandomFillSerial, RightmostCharactersOfTheDrawnText) {
    // Draws 1..24 of seed 1 multiplied in sixes, written "%07X%08X%08X%08X".
    SerialRandom random(1);
    // The products start at 1 because they are built by multiplication, and they wrap modulo 2^32
    // on overflow. Each one uses up the next six draws, so swapping the loops would give other
    // values.
    std::array<std::uint32_t, 4> products{1, 1, 1, 1};
    for (auto& p : products) {
        for (int i = 0; i < 6; ++i) {
            p *= random.next();
        }
    }
    // Four 32-bit values print as at most eight hex digits each, so 32 characters and the
    // terminator fit into 40 bytes.
    char text[40];
    std::snprintf(text, sizeof text, "%07X%08X%08X%08X", products[0], products[1], products[2],
                  products[3]);
    // The first product prints as seven digits, or as eight from 0x10000000 on, which makes the
    // text 31 or 32 characters long. The checks therefore work with drawn.size() instead of a
    // fixed length.
    const std::string drawn = text;
    EXPECT_EQ(randomFillSerial("****", 1), drawn.substr(drawn.size() - 4));
    EXPECT_EQ(randomFillSerial(std::string(drawn.size(), '*'), 1), drawn);
    // Longer than one draw's text: still every "*" filled with hex, no crash.
    const std::string longSerial = randomFillSerial(std::string(80, '*'), 1);
    ASSERT_EQ(longSerial.size(), 80u);
    // Text and template are aligned at the right end, so the last drawn.size() characters of the
    // long serial equal the drawn text.
    EXPECT_EQ(longSerial.substr(80 - drawn.size()), drawn);
}

// The time of day plays no part, and short fields are padded with zeros: year 999 becomes "0999"
// and day 5 becomes "05".
TEST(DateSerial, Format) {
    EXPECT_EQ(dateSerial({2024, 1, 31, 23, 59, 59, 0}), "20240131");
    EXPECT_EQ(dateSerial({999, 12, 5, 0, 0, 0, 0}), "09991205");
}

class SlotSerialTest : public ::testing::Test {
  protected:
    // Slots bound to a port and ticked take part.
    void takePart(std::initializer_list<int> slots) {
        for (int s : slots) {
            context_.slots[static_cast<std::size_t>(s)].hubPath = "hub";
            context_.slots[static_cast<std::size_t>(s)].selected = 1;
        }
    }
    void runWith(SerialType type, const std::string& start,
                 std::uint32_t operations = station::kOperationUpdateChip) {
        context_.run.serialType = type;
        context_.run.serialStart = start;
        context_.run.operations = operations;
        for (auto& s : context_.slotSerial) {
            s = "old";
        }
        assignSlotSerials(context_);
    }

    qv::test_support::RefusingPlatform platform_;
    platform::ManualClock clock_{{2024, 1, 31, 23, 30, 45, 250}, 120};  // UTC 21:30:45.250
    platform::CapturingTraceSink trace_;
    platform::IniStore ini_;
    station::NotificationQueue sink_;
    // Members are constructed in the order of their declaration, so context_ has to stay below the
    // five it is built from.
    station::StationContext context_{{platform_, clock_, trace_, ini_}, sink_};
};

// The step is a slot's place among those taking part, not its index: slots 1, 4 and 6 get steps 0,
// 1 and 2. The lower hex case shows that even step 0 rewrites the letters, "00FE" to "00fe".
TEST_F(SlotSerialTest, IncreasingTypesGiveStartPlusOrdinal) {
    takePart({1, 4, 6});
    struct Case {
        SerialType type;
        const char* start;
        std::array<const char*, 3> serials;
    };
    const Case cases[] = {
        {SerialType::kIncreaseDecimal, "0099", {"0099", "0100", "0101"}},
        {SerialType::kIncreaseUpperHex, "0FFFFFFE", {"0FFFFFFE", "0FFFFFFF", "10000000"}},
        {SerialType::kIncreaseLowerHex, "00FE", {"00fe", "00ff", "0100"}},
        {SerialType::kIncreaseDecimal, "", {"", "1", "2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        runWith(c.type, c.start);
        EXPECT_EQ(context_.slotSerial[1], c.serials[0]);
        EXPECT_EQ(context_.slotSerial[4], c.serials[1]);
        EXPECT_EQ(context_.slotSerial[6], c.serials[2]);
        EXPECT_EQ(context_.slotSerial[0], "old");  // not taking part
        EXPECT_EQ(context_.slotSerial[5], "old");
    }
}

// An update always gets serials here, a verify only when its items include the serial. runWith
// leaves verifyItems alone, so the value set between the calls carries over until it is changed.
TEST_F(SlotSerialTest, WhichRunsMakeSerials) {
    takePart({0});
    runWith(SerialType::kIncreaseDecimal, "5", station::kOperationVerifyChip);
    EXPECT_EQ(context_.slotSerial[0], "old");  // verify without its serial item
    context_.run.verifyItems = station::kVerifySerial;
    runWith(SerialType::kIncreaseDecimal, "5", station::kOperationVerifyChip);
    EXPECT_EQ(context_.slotSerial[0], "5");
    context_.run.verifyItems = 0;
    runWith(SerialType::kIncreaseDecimal, "6", 0);  // no chip operation
    EXPECT_EQ(context_.slotSerial[0], "old");
}

TEST_F(SlotSerialTest, BarcodeKeepsTheDialogsTextAndDateIsUtc) {
    takePart({2, 3});
    context_.slotSerial[2] = "AB12";
    context_.run.serialType = SerialType::kBarcode;
    context_.run.operations = station::kOperationUpdateChip;
    assignSlotSerials(context_);
    EXPECT_EQ(context_.slotSerial[2], "AB12");

    clock_.advanceMs(3600 * 1000);  // local 00:30 on 1 February, UTC still 31 January
    runWith(SerialType::kDate, "ignored");
    EXPECT_EQ(context_.slotSerial[2], "20240131");
    EXPECT_EQ(context_.slotSerial[3], "20240131");
}

TEST_F(SlotSerialTest, RandomSerialsUseTheirPlaceInTheRun) {
    takePart({0, 1, 2});
    // With 10 draws already counted and a base of 45 * 250 = 11250, the three slots use seeds
    // 11260, 11261 and 11262. The counter ends at 13, so later draws continue from there and slots
    // of one run do not share a seed.
    context_.randomDrawCount = 10;
    runWith(SerialType::kRandomFill, "AB**");
    const std::uint32_t base = 45u * 250u;  // UTC second x milliseconds
    EXPECT_EQ(context_.slotSerial[0], randomFillSerial("AB**", base + 10));
    EXPECT_EQ(context_.slotSerial[1], randomFillSerial("AB**", base + 11));
    EXPECT_EQ(context_.slotSerial[2], randomFillSerial("AB**", base + 12));
    EXPECT_EQ(context_.randomDrawCount.load(), 13u);
}

// Type 2 takes no text and so has no character set. Types 4 and 5 share their label and differ
// only in the letter case they accept; just the three counting types use the range.
TEST(SerialTypeRules, PageStateOfEachType) {
    struct Case {
        int type;
        const char* label;
        std::optional<SerialCharset> mode;
        bool text, range;
    };
    const Case cases[] = {
        {0, "Barcode String", SerialCharset::kHexWildcard, true, false},
        {1, "Serial Number", SerialCharset::kHexWildcard, true, false},
        {2, "Not Used", std::nullopt, false, false},
        {3, "Decimal", SerialCharset::kDecimalDigits, true, true},
        {4, "Hexadecimal", SerialCharset::kLowerHex, true, true},
        {5, "Hexadecimal", SerialCharset::kUpperHex, true, true},
    };
    for (const auto& c : cases) {
        const auto rules = serialTypeRules(c.type);
        ASSERT_TRUE(rules) << c.type;
        EXPECT_STREQ(rules->label, c.label);
        EXPECT_EQ(rules->mode, c.mode);
        EXPECT_EQ(rules->serialTextEnabled, c.text);
        EXPECT_EQ(rules->rangeEnabled, c.range);
    }
    EXPECT_FALSE(serialTypeRules(-1));
    EXPECT_FALSE(serialTypeRules(6));
}

// A null result means the start may go ahead. Types 0 and 1 need a text but ignore the range, as
// type 1 with range 0 passes; counting types accept an empty text but need a range of at least the
// number of devices.
TEST(SerialStartCheck, MessagesInOrder) {
    struct Case {
        int type;
        const char* text;
        int range, devices;
        const char* expected;
    };
    const Case cases[] = {
        {-1, "1", 9, 1, kWrongSerialTypeText},
        {0, "", 9, 1, kBarcodeLengthZeroText},
        {1, "", 9, 1, kBarcodeLengthZeroText},
        {1, "**", 0, 4, nullptr},
        {2, "", 0, 4, nullptr},
        {3, "", 4, 4, nullptr},  // a range equal to N passes
        {4, "0", 3, 4, kNoSerialRangeText},
        {5, "0", -1, 1, kNoSerialRangeText},
    };
    for (const auto& c : cases) {
        const char* got = serialStartCheck(c.type, c.text, c.range, c.devices);
        // Null is turned into "pass" first, because a std::string must not be built from a null
        // pointer and comparing raw pointers would not compare the texts.
        EXPECT_EQ(got == nullptr ? std::string("pass") : std::string(got),
                  c.expected == nullptr ? std::string("pass") : std::string(c.expected))
            << "type " << c.type;
    }
}

TEST(AdvanceAfterRunStart, OnlyUpdateWithAnIncreasingType) {
    std::string text = "0099";
    std::int32_t range = 10;
    advanceAfterRunStart(3, true, text, range, 3);
    EXPECT_EQ(text, "0102");
    EXPECT_EQ(range, 7);

    text = "00fe";
    // The range carries over from the step above: 10 - 3 leaves 7, and two more devices leave 5.
    // The text steps by the same count, in lowercase hex for type 4.
    advanceAfterRunStart(4, true, text, range, 2);
    EXPECT_EQ(text, "0100");
    EXPECT_EQ(range, 5);

    advanceAfterRunStart(3, false, text, range, 2);  // Verify only
    advanceAfterRunStart(1, true, text, range, 2);   // not a counter
    EXPECT_EQ(text, "0100");
    EXPECT_EQ(range, 5);
}

}  // namespace
}  // namespace qv::records
