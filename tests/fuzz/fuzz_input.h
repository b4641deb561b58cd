// SPDX-License-Identifier: Apache-2.0
#pragma once
// Splits one fuzz input into the pieces a target needs: small numbers and
// short texts from the front, the rest as one block. Works the same with
// libFuzzer and in the replay build (no compiler-specific header).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv::fuzz {

class FuzzInput {
  public:
    FuzzInput(const std::uint8_t* data, std::size_t size)
        : bytes_(reinterpret_cast<const char*>(data), size) {}

    std::uint8_t byte() {
        if (bytes_.empty()) {
            return 0;
        }
        const auto b = static_cast<std::uint8_t>(bytes_.front());
        bytes_.remove_prefix(1);
        return b;
    }
    std::uint32_t u32() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            v = (v << 8) | byte();
        }
        return v;
    }
    // A length byte, then that many bytes (fewer at the end of the input).
    std::string text(std::size_t maxLength = 255) {
        std::size_t n = byte();
        n = std::min({n, maxLength, bytes_.size()});
        std::string out(bytes_.substr(0, n));
        bytes_.remove_prefix(n);
        return out;
    }
    std::string rest() {
        std::string out(bytes_);
        bytes_ = {};
        return out;
    }
    bool empty() const { return bytes_.empty(); }

  private:
    std::string_view bytes_;
};

// Printable ASCII only, each other byte mapped into the range; `forbidden`
// characters become 'x'. Used where a property needs a text every encoding
// of the file can hold.
inline std::string printableAscii(std::string_view raw, std::string_view forbidden = "") {
    std::string out;
    out.reserve(raw.size());
    for (char c : raw) {
        char p = static_cast<char>(' ' + static_cast<unsigned char>(c) % 95);
        if (forbidden.find(p) != std::string_view::npos) {
            p = 'x';
        }
        out.push_back(p);
    }
    return out;
}

inline std::string trimmed(std::string_view s) {
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) {
        ++b;
    }
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) {
        --e;
    }
    return std::string(s.substr(b, e - b));
}

}  // namespace qv::fuzz
