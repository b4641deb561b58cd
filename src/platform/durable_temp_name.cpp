// SPDX-License-Identifier: Apache-2.0
// The temporary names of the durable replace, shared by every back end so
// that a clean-up on one finds what a write on another left.
#include <string>
#include <string_view>

#include "platform/durable_file.h"

namespace qv::platform {
namespace {

constexpr std::string_view kTempMarker = ".tmp";
// The longest file name the file systems we write to take, in bytes (ext4)
// or UTF-16 units (NTFS); a UTF-8 byte count never undercounts the latter.
constexpr std::size_t kMaxNameBytes = 255;

// `text` cut to at most `bytes` bytes without splitting a UTF-8 sequence.
std::string_view utf8Prefix(std::string_view text, std::size_t bytes) {
    if (text.size() <= bytes) {
        return text;
    }
    while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) {
        --bytes;
    }
    return text.substr(0, bytes);
}

}  // namespace

std::string durableTempFileName(const std::string& fileName, std::uint64_t suffix) {
    // The random suffix keeps a temporary name unique, so a final name near
    // the limit gives up its tail rather than make the write fail.
    const std::string digits = std::to_string(suffix);
    const std::size_t room = kMaxNameBytes - 1 - kTempMarker.size() - digits.size();
    return "." + std::string(utf8Prefix(fileName, room)) + std::string(kTempMarker) + digits;
}

bool isDurableTempFileName(std::string_view name) {
    if (name.size() < 2 || name.front() != '.') {
        return false;
    }
    const std::size_t marker = name.rfind(kTempMarker);
    if (marker == std::string_view::npos || marker < 2) {
        return false;
    }
    const std::string_view digits = name.substr(marker + kTempMarker.size());
    return !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace qv::platform
