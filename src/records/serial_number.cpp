// SPDX-License-Identifier: Apache-2.0
#include "records/serial_number.h"

#include "platform/text_codec.h"

#include <algorithm>
#include <climits>
#include <iterator>

#include "platform/format.h"

namespace qv::records {
namespace {

// Makes the serials of a run's slots and moves a profile's counter past them. assignSlotSerials
// walks the slots taking part and has makeSlotSerial write each one's text by serial type: left as
// it is, filled from a template, dated, or counted up from the run's start. advanceAfterRunStart
// then steps the stored text by the device count through the same advanceSerial, so radix and
// letter case must agree on both paths or the next run would not continue where this one ended.
// The type rules and the start check decide beforehand whether a run can have serials at all.
constexpr std::size_t kCounterWidth = 31;

// The leading digits of a group, as a C conversion reads them.
std::uint64_t readGroup(std::string_view group, int radix) {
    std::uint64_t value = 0;
    for (char c : group) {
        const int d = platform::hexDigitValue(c);
        if (d >= radix) {
            break;
        }
        value = value * static_cast<unsigned>(radix) + static_cast<unsigned>(d);
    }
    return value;
}

// Each product wraps at 32 bits. The first is padded to 7 digits but may need 8, so a block is 31
// or 32 characters long.
std::string randomBlock(SerialRandom& random) {
    std::array<std::uint32_t, 4> products{};
    for (auto& product : products) {
        product = 1;
        for (int draw = 0; draw < 6; ++draw) {
            product *= random.next();
        }
    }
    return platform::formatText("%07X%08X%08X%08X", products[0], products[1], products[2],
                                products[3]);
}

}  // namespace

// A range test, so the three counting types must keep consecutive values with decimal first and
// upper hex last.
bool isIncreasingSerialType(std::int32_t serialType) {
    return serialType >= static_cast<std::int32_t>(SerialType::kIncreaseDecimal) &&
           serialType <= static_cast<std::int32_t>(SerialType::kIncreaseUpperHex);
}

// Adds n to a text too long for a machine integer by splitting it into digit groups and carrying
// between them. The result keeps the counter's width where it can: "0099" plus 1 gives "0100",
// while "99" plus 1 grows to "100".
std::string advanceSerial(std::string_view counter, std::uint32_t n, int radix,
                          LetterCase letters) {
    const std::size_t length = counter.size();
    std::string padded(counter.substr(0, std::min<std::size_t>(counter.size(), 32)));
    padded.insert(0, 32 - padded.size(), '0');

    std::string written;
    if (radix == 10) {
        constexpr std::uint64_t kBase = 100000000;
        std::array<std::uint64_t, 4> groups{};
        for (std::size_t g = 0; g < 4; ++g) {
            groups[g] = readGroup(std::string_view(padded).substr(8 * g, 8), 10);
        }
        // Only the last group takes n, and the carry then runs leftwards. "0099999999" plus 2
        // makes the last group 100000001, which leaves 1 and carries 1, giving "0100000001".
        groups[3] += n;
        for (std::size_t g = 3; g > 0; --g) {
            groups[g - 1] += groups[g] / kBase;
            groups[g] %= kBase;
        }
        written = platform::formatText(
            "%07llu%08llu%08llu%08llu", static_cast<unsigned long long>(groups[0]),
            static_cast<unsigned long long>(groups[1]), static_cast<unsigned long long>(groups[2]),
            static_cast<unsigned long long>(groups[3]));
    } else {
        // This is 16 to the 7th, one more than seven hex digits can hold. The 32 padded characters
        // split into one group of 4 and four of 7.
        constexpr std::uint64_t kBase = 0x10000000;
        std::array<std::uint64_t, 5> groups{};
        groups[0] = readGroup(std::string_view(padded).substr(0, 4), 16);
        for (std::size_t g = 1; g < 5; ++g) {
            groups[g] = readGroup(std::string_view(padded).substr(4 + 7 * (g - 1), 7), 16);
        }
        groups[4] += n;
        for (std::size_t g = 4; g > 0; --g) {
            groups[g - 1] += groups[g] / kBase;
            groups[g] %= kBase;
        }
        const char* format = letters == LetterCase::kLower ? "%03llx%07llx%07llx%07llx%07llx"
                                                           : "%03llX%07llX%07llX%07llX%07llX";
        written = platform::formatText(
            format, static_cast<unsigned long long>(groups[0]),
            static_cast<unsigned long long>(groups[1]), static_cast<unsigned long long>(groups[2]),
            static_cast<unsigned long long>(groups[3]), static_cast<unsigned long long>(groups[4]));
    }

    // Drops padding zeros until the counter's own width is reached or a significant digit comes
    // first, so a grown number is never cut here.
    std::size_t start = 0;
    while (written.size() - start != length && start < written.size() && written[start] == '0') {
        ++start;
    }
    written.erase(0, start);
    // Beyond the width limit the leading digits go, keeping the part that counts.
    if (written.size() > kCounterWidth) {
        written.erase(0, written.size() - kCounterWidth);
    }
    return written;
}

// The state wraps at 32 bits as part of the sequence, and a draw is its bits 16 to 30, from 0 to
// 32767. From state 0 the first draw is 38.
std::uint32_t SerialRandom::next() {
    state_ = state_ * 214013u + 2531011u;
    return (state_ >> 16) & 0x7FFFu;
}

// The draw count gives slots served within the same millisecond different seeds. At 12 s and 500
// ms with count 3 the seed is 6003; at second 0 or millisecond 0 the count alone remains.
std::uint32_t randomSerialSeed(const platform::CalendarTime& utc, std::uint32_t drawCount) {
    return static_cast<std::uint32_t>(utc.second) * static_cast<std::uint32_t>(utc.millisecond) +
           drawCount;
}

// The same template and seed give the same serial. Only "*" is replaced, by an upper-case hex
// digit, so "AB**" keeps its "AB"; an empty template gives an empty serial.
std::string randomFillSerial(std::string_view templateText, std::uint32_t seed) {
    SerialRandom random(seed);
    const std::size_t length = templateText.size();
    std::string pool = randomBlock(random);
    while (pool.size() < length) {
        pool.insert(0, randomBlock(random));
    }
    // Taking the tail makes the varying block length harmless.
    std::string serial = pool.substr(pool.size() - length);
    for (std::size_t i = 0; i < length; ++i) {
        if (templateText[i] != '*') {
            serial[i] = templateText[i];
        }
    }
    return serial;
}

std::string dateSerial(const platform::CalendarTime& utc) {
    return platform::formatText("%04d%02d%02d", utc.year, utc.month, utc.day);
}

// The ordinal is the slot's place among those taking part, not its slot number; a negative one
// counts as 0.
void makeSlotSerial(station::StationContext& context, int slot, int ordinal) {
    if (slot < 0 || slot >= station::kSlotCount) {
        return;
    }
    const std::string& start = context.run.serialStart;
    std::string& serial = context.slotSerial[static_cast<std::size_t>(slot)];
    const auto k = static_cast<std::uint32_t>(std::max(ordinal, 0));
    switch (context.run.serialType) {
        case SerialType::kBarcode:
            // The slot keeps the text already in slotSerial.
            return;
        case SerialType::kRandomFill: {
            const std::uint32_t seed =
                randomSerialSeed(context.services.clock.utcTime(), context.randomDrawCount.load());
            serial = randomFillSerial(start, seed);
            // Counted after use, so the next fill starts from another seed even if the clock has
            // not moved.
            context.randomDrawCount.fetch_add(1);
            return;
        }
        case SerialType::kDate:
            serial = dateSerial(context.services.clock.utcTime());
            return;
        case SerialType::kIncreaseDecimal:
            serial = advanceSerial(start, k, 10);
            return;
        case SerialType::kIncreaseLowerHex:
            serial = advanceSerial(start, k, 16, LetterCase::kLower);
            return;
        case SerialType::kIncreaseUpperHex:
            serial = advanceSerial(start, k, 16, LetterCase::kUpper);
            return;
    }
    // A type outside the enumerators gets the start text unchanged.
    serial = start;
}

void assignSlotSerials(station::StationContext& context) {
    const station::RunRequest& run = context.run;
    if (!station::runUsesSlotSerial(run)) {
        return;
    }
    // Skipped slots use up no number: slots 0, 2 and 5 starting at decimal "0010" get "0010",
    // "0011" and "0012".
    int ordinal = 0;
    for (int slot = 0; slot < station::kSlotCount; ++slot) {
        if (station::takesPart(context.slots[static_cast<std::size_t>(slot)])) {
            makeSlotSerial(context, slot, ordinal++);
        }
    }
}

// An unknown type gives nullopt, while the date type gives rules without a character set. Each
// counting type must name one, because advanceAfterRunStart takes it unconditionally.
std::optional<SerialTypeRules> serialTypeRules(std::int32_t serialType) {
    switch (static_cast<SerialType>(serialType)) {
        case SerialType::kBarcode:
            return SerialTypeRules{"Barcode String", SerialCharset::kHexWildcard, true, false};
        case SerialType::kRandomFill:
            return SerialTypeRules{"Serial Number", SerialCharset::kHexWildcard, true, false};
        case SerialType::kDate:
            return SerialTypeRules{"Not Used", std::nullopt, false, false};
        case SerialType::kIncreaseDecimal:
            return SerialTypeRules{"Decimal", SerialCharset::kDecimalDigits, true, true};
        case SerialType::kIncreaseLowerHex:
            return SerialTypeRules{"Hexadecimal", SerialCharset::kLowerHex, true, true};
        case SerialType::kIncreaseUpperHex:
            return SerialTypeRules{"Hexadecimal", SerialCharset::kUpperHex, true, true};
        default:
            return std::nullopt;
    }
}

// The array is indexed by the type's number, so its order must follow the enumerators. The result
// is nullptr for a number outside it.
const char* serialTypeName(std::int32_t serialType) {
    static constexpr const char* kNames[] = {"Barcode Reader",
                                             "User Define + Random",
                                             "Date (YYYYMMDD)",
                                             "User Define + Increase (Decimal)",
                                             "User Define + Increase (Lower Hexa)",
                                             "User Define + Increase (Upper Hexa)"};
    return serialType >= 0 && serialType < static_cast<std::int32_t>(std::size(kNames))
               ? kNames[serialType]
               : nullptr;
}

// Returns nullptr when the run may start, otherwise the text of the first rule broken.
const char* serialStartCheck(std::int32_t serialType, std::string_view serialText,
                             std::int32_t range, std::int32_t deviceCount) {
    const std::optional<SerialTypeRules> rules = serialTypeRules(serialType);
    if (!rules) {
        return kWrongSerialTypeText;
    }
    const auto type = static_cast<SerialType>(serialType);
    if ((type == SerialType::kBarcode || type == SerialType::kRandomFill) && serialText.empty()) {
        return kBarcodeLengthZeroText;
    }
    // A range equal to the device count is enough: 8 serials serve 8 devices, 7 do not.
    if (isIncreasingSerialType(serialType) && range < deviceCount) {
        return kNoSerialRangeText;
    }
    return nullptr;
}

void advanceAfterRunStart(std::int32_t serialType, bool updateChip, std::string& serialText,
                          std::int32_t& range, std::int32_t deviceCount) {
    if (!updateChip || !isIncreasingSerialType(serialType) || deviceCount <= 0) {
        return;
    }
    // Subtracted in 64 bits and held at INT32_MIN, so a very low range cannot overflow.
    range = static_cast<std::int32_t>(
        std::max<std::int64_t>(static_cast<std::int64_t>(range) - deviceCount, INT32_MIN));
    const SerialCharset mode = serialTypeRules(serialType)->mode.value();
    // With 8 devices "0010" becomes "0018", just past the last slot's "0017".
    serialText = advanceSerialText(mode, serialText, static_cast<std::uint32_t>(deviceCount));
}

}  // namespace qv::records
