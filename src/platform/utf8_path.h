// SPDX-License-Identifier: Apache-2.0
#pragma once
// The station's paths are UTF-8 strings. A std::filesystem::path made from a
// narrow string, or read back with string(), goes through the C runtime's
// narrow code page on Windows, so outside platform/ every path crosses
// between the two through these (a lint in the layering test holds to it).
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace qv::platform {

// Invalid UTF-8 never throws: on Windows its bytes become U+FFFD (a path
// that then names no file); elsewhere the bytes pass as they are.
std::filesystem::path pathFromUtf8(std::string_view utf8);
std::string utf8FromPath(const std::filesystem::path& path);

// `name` in `folder`, both UTF-8, the way std::filesystem joins them.
std::string joinUtf8Path(std::string_view folder, std::string_view name);

// The folder the process runs in, as UTF-8; empty when it cannot be told.
std::string currentFolderUtf8();

// std::fopen by a UTF-8 path (_wfopen on Windows).
std::FILE* openFileUtf8(const std::string& path, const char* mode);

}  // namespace qv::platform
