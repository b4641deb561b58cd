// SPDX-License-Identifier: Apache-2.0
#pragma once
// UTF-8 (the station's texts and paths) <-> UTF-16 (the Windows API).
#include <string>
#include <string_view>

namespace qv::platform::windows_backend {

// Invalid UTF-8 bytes become U+FFFD; a path with one then names no file.
std::wstring wideFromUtf8(std::string_view utf8);
std::string utf8FromWide(std::wstring_view wide);

// The errno the POSIX form of a service reports for the same cause, for the
// services whose callers read errno values (durable replace, file reads).
int errnoFromWindowsError(unsigned long error);

}  // namespace qv::platform::windows_backend
