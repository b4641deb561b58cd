// SPDX-License-Identifier: Apache-2.0
#include "config/profile_name.h"

#include "platform/text_codec.h"

namespace qv::config {

namespace {

// The unsigned parameter matters: UTF-8 bytes from 0x80 up would be negative as signed chars and
// would pass for control bytes.
bool isControlByte(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

// U+0080..U+009F in UTF-8: 0xC2 followed by 0x80..0x9F.
bool isC1Control(std::string_view text, std::size_t i) {
    // The length test comes before the second byte is read, so a 0xC2 at the very end is not taken
    // for a control character.
    return static_cast<unsigned char>(text[i]) == 0xC2 && i + 1 < text.size() &&
           static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
           static_cast<unsigned char>(text[i + 1]) <= 0x9F;
}

}  // namespace

bool isPlainProfileName(std::string_view name) {
    // Two dots are refused anywhere, so "a..b" fails as well as "..".
    if (name.empty() || name.find("..") != std::string_view::npos) {
        return false;
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c == '/' || c == '\\' || c == ':' || isControlByte(c) || isC1Control(name, i)) {
            return false;
        }
    }
    return true;
}

namespace {
constexpr std::string_view kExtension = ".ini";
}  // namespace

bool hasProfileExtension(std::string_view fileName) {
    // The length test keeps the subtraction from wrapping for names shorter than the extension.
    return fileName.size() >= kExtension.size() &&
           fileName.substr(fileName.size() - kExtension.size()) == kExtension;
}

std::string withProfileExtension(std::string fileName) {
    if (!hasProfileExtension(fileName)) {
        fileName += kExtension;
    }
    return fileName;
}

std::string profileNameOfFile(std::string_view fileName) {
    // One left-to-right pass over the original text, like a text replace.
    std::string name;
    // Text joined by a removal is not searched again: "a.i.inini" loses the ".ini" in its middle
    // and yields "a.ini".
    std::size_t from = 0;
    for (auto at = fileName.find(kExtension); at != std::string_view::npos;
         at = fileName.find(kExtension, from)) {
        name.append(fileName.substr(from, at - from));
        from = at + kExtension.size();
    }
    name.append(fileName.substr(from));
    return name;
}

std::string lastPathComponent(std::string_view path) {
    const auto at = path.find_last_of("/\\");
    // A path that ends in a separator yields an empty string.
    return std::string(at == std::string_view::npos ? path : path.substr(at + 1));
}

bool profileNameLess(const std::string& a, const std::string& b) {
    const std::string ua = platform::asciiUpper(a);
    const std::string ub = platform::asciiUpper(b);
    // The byte comparison keeps names that differ only in case distinct and in a fixed order:
    // "ABC" comes before "abc".
    return ua != ub ? ua < ub : a < b;
}

std::string refusedNameLine(std::string_view name) {
    std::string shown;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (isControlByte(static_cast<unsigned char>(name[i]))) {
            shown += '?';
        } else if (isC1Control(name, i)) {
            shown += '?';
            // Skips the second byte of the pair, so one two-byte control character shows as a
            // single "?".
            ++i;
        } else {
            shown += name[i];
        }
    }
    return "Profile name not allowed: " + shown;
}

}  // namespace qv::config
