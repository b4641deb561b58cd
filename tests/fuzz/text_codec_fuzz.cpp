// SPDX-License-Identifier: Apache-2.0
// The text codec on any bytes: CP950 decodes to well-formed UTF-8, and one
// encode/decode round settles (a second round changes nothing); ASCII passes
// through; chip bytes give one character each; the UTF-8 checks agree with a
// reference decoder; a prefix is a prefix with the characters asked for.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "fuzz_check.h"
#include "platform/text_codec.h"

namespace {

using namespace qv::platform;

// Number of code points, or nullopt when the bytes are not well-formed UTF-8.
std::optional<std::size_t> referenceUtf8Length(const std::string& s) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < s.size(); ++count) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        std::size_t len = 0;
        char32_t cp = 0;
        if (b0 < 0x80) {
            len = 1;
            cp = b0;
        } else if (b0 >= 0xC2 && b0 <= 0xDF) {
            len = 2;
            cp = b0 & 0x1F;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            len = 3;
            cp = b0 & 0x0F;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            len = 4;
            cp = b0 & 0x07;
        } else {
            return std::nullopt;
        }
        if (i + len > s.size()) {
            return std::nullopt;
        }
        for (std::size_t k = 1; k < len; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            if ((b & 0xC0) != 0x80) {
                return std::nullopt;
            }
            cp = (cp << 6) | (b & 0x3F);
        }
        const char32_t minimum = len == 2 ? 0x80 : len == 3 ? 0x800 : len == 4 ? 0x10000 : 0;
        if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return std::nullopt;
        }
        i += len;
    }
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    const std::optional<std::size_t> length = referenceUtf8Length(bytes);
    FUZZ_CHECK(isValidUtf8(bytes) == length.has_value());
    if (length) {
        FUZZ_CHECK(utf8Length(bytes) == *length);
        const std::size_t cut = size == 0 ? 0 : data[0] % (size + 1);
        const std::string prefix = utf8Prefix(bytes, cut);
        FUZZ_CHECK(bytes.compare(0, prefix.size(), prefix) == 0);
        FUZZ_CHECK(utf8Length(prefix) == std::min(cut, *length));
    }

    const std::string decoded = cp950ToUtf8(bytes);
    FUZZ_CHECK(isValidUtf8(decoded));
    const std::string once = utf8ToCp950(decoded);
    FUZZ_CHECK(utf8ToCp950(cp950ToUtf8(once)) == once);

    const std::string fromUtf8 = utf8ToCp950(bytes);
    FUZZ_CHECK(isValidUtf8(cp950ToUtf8(fromUtf8)));

    std::string ascii;
    for (char c : bytes) {
        if (static_cast<unsigned char>(c) < 0x80) {
            ascii += c;
        }
    }
    FUZZ_CHECK(utf8ToCp950(ascii) == ascii);
    FUZZ_CHECK(cp950ToUtf8(ascii) == ascii);

    const std::string chip = chipBytesToText(std::span<const std::uint8_t>(data, size));
    FUZZ_CHECK(isValidUtf8(chip));
    FUZZ_CHECK(utf8Length(chip) == size);
    return 0;
}
