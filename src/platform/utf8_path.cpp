// SPDX-License-Identifier: Apache-2.0
// The POSIX form: a narrow path is already the station's bytes.
#include "platform/utf8_path.h"

#include <system_error>

namespace qv::platform {

// Passes path bytes through unchanged in both directions, so joining and opening need no
// conversion.
std::filesystem::path pathFromUtf8(std::string_view utf8) {
    return std::filesystem::path(std::string(utf8));
}

std::string utf8FromPath(const std::filesystem::path& path) {
    return path.string();
}

std::string joinUtf8Path(std::string_view folder, std::string_view name) {
    // An absolute name replaces the folder: "/a" and "/b" give "/b".
    return utf8FromPath(pathFromUtf8(folder) / pathFromUtf8(name));
}

std::string currentFolderUtf8() {
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::current_path(ec);
    // A failure comes back through ec as an empty string instead of an exception.
    return ec ? std::string() : folder.string();
}

std::FILE* openFileUtf8(const std::string& path, const char* mode) {
    return std::fopen(path.c_str(), mode);
}

}  // namespace qv::platform
