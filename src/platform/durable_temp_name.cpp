// SPDX-License-Identifier: Apache-2.0
// The temporary names of the durable replace, shared by every back end so
// that a clean-up on one finds what a write on another left.
#include <string>
#include <string_view>

#include "platform/durable_file.h"

namespace qv::platform {
namespace {

constexpr std::string_view kTempMarker = ".tmp";

}  // namespace

std::string durableTempFileName(const std::string& fileName, std::uint64_t suffix) {
    return "." + fileName + std::string(kTempMarker) + std::to_string(suffix);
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
