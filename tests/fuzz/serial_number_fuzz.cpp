// SPDX-License-Identifier: Apache-2.0
// Serial number rules: a counter of radix digits moved on by n equals a
// wide-integer reference (value + n modulo 31 digits, at least the counter's
// width, in the case asked for); any other counter still gives at most 31
// digits of the radix; a random fill keeps the template's fixed characters;
// a passed run start uses up exactly the devices' share of the range.
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "fuzz_input.h"
#include "platform/text_codec.h"
#include "records/serial_number.h"

namespace {

using namespace qv;
// 31 hexadecimal digits need 124 bits.
__extension__ typedef unsigned __int128 Wide;

bool allDigits(const std::string& text, int radix) {
    for (char c : text) {
        if (platform::hexDigitValue(c) >= radix) {
            return false;
        }
    }
    return true;
}

std::string referenceAdvance(const std::string& counter, std::uint32_t n, int radix, bool lower) {
    Wide modulus = 1;
    for (int i = 0; i < 31; ++i) {
        modulus *= static_cast<unsigned>(radix);
    }
    Wide value = 0;
    for (char c : counter) {
        value = value * static_cast<unsigned>(radix) +
                static_cast<unsigned>(platform::hexDigitValue(c));
    }
    value = (value + n) % modulus;
    const char* digits = lower ? "0123456789abcdef" : "0123456789ABCDEF";
    std::string out;
    while (value != 0) {
        out.insert(out.begin(),
                   digits[static_cast<unsigned>(value % static_cast<unsigned>(radix))]);
        value /= static_cast<unsigned>(radix);
    }
    if (out.size() < counter.size()) {
        out.insert(0, counter.size() - out.size(), '0');
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzInput in(data, size);
    const std::uint8_t mode = in.byte();
    const int radix = (mode & 1) != 0 ? 16 : 10;
    const bool lower = (mode & 2) != 0;
    const std::uint32_t n = in.u32();
    const std::string templateText = in.text(40);
    const std::uint32_t seed = in.u32();
    const std::int32_t range = static_cast<std::int32_t>(in.u32());
    const std::int32_t devices = static_cast<std::int32_t>(in.byte() % 10);
    std::string counter = in.rest().substr(0, 40);
    if (radix == 16) {
        // Hexadecimal counters are read in either case.
        for (char& c : counter) {
            if ((mode & 4) != 0 && c >= 'a' && c <= 'f') {
                c = static_cast<char>(c - 'a' + 'A');
            }
        }
    }

    const std::string advanced = records::advanceSerial(
        counter, n, radix, lower ? records::LetterCase::kLower : records::LetterCase::kUpper);
    FUZZ_CHECK(advanced.size() <= 31);
    FUZZ_CHECK(allDigits(advanced, radix));
    if (!counter.empty() && counter.size() <= 31 && allDigits(counter, radix)) {
        FUZZ_CHECK(advanced == referenceAdvance(counter, n, radix, lower && radix == 16));
    }

    const std::string filled = records::randomFillSerial(templateText, seed);
    FUZZ_CHECK(filled.size() == templateText.size());
    for (std::size_t i = 0; i < templateText.size(); ++i) {
        if (templateText[i] != '*') {
            FUZZ_CHECK(filled[i] == templateText[i]);
        } else {
            FUZZ_CHECK(platform::hexDigitValue(filled[i]) < 16);
        }
    }

    for (std::int32_t type = -1; type <= 6; ++type) {
        std::string serialText = counter.substr(0, 31);
        std::int32_t left = range;
        const char* refusal = records::serialStartCheck(type, serialText, left, devices);
        if (refusal != nullptr) {
            continue;
        }
        records::advanceAfterRunStart(type, true, serialText, left, devices);
        if (records::isIncreasingSerialType(type)) {
            FUZZ_CHECK(left == range - devices);
            FUZZ_CHECK(left >= 0);
        } else {
            FUZZ_CHECK(left == range);
            FUZZ_CHECK(serialText == counter.substr(0, 31));
        }
    }
    return 0;
}
