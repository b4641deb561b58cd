// SPDX-License-Identifier: Apache-2.0
// The Windows form: paths are UTF-16 underneath, so the station's UTF-8 is
// converted by the system rather than by the C runtime's narrow code page.
#include "platform/utf8_path.h"

#include <system_error>

#include "platform/windows/wide_text.h"

namespace qv::platform {

std::filesystem::path pathFromUtf8(std::string_view utf8) {
    return std::filesystem::path(windows_backend::wideFromUtf8(utf8));
}

std::string utf8FromPath(const std::filesystem::path& path) {
    return windows_backend::utf8FromWide(path.native());
}

std::string joinUtf8Path(std::string_view folder, std::string_view name) {
    return utf8FromPath(pathFromUtf8(folder) / pathFromUtf8(name));
}

std::string currentFolderUtf8() {
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::current_path(ec);
    return ec ? std::string() : utf8FromPath(folder);
}

std::FILE* openFileUtf8(const std::string& path, const char* mode) {
    const std::wstring wideMode = windows_backend::wideFromUtf8(mode);
    return ::_wfopen(windows_backend::wideFromUtf8(path).c_str(), wideMode.c_str());
}

}  // namespace qv::platform
