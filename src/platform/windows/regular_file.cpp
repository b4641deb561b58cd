// SPDX-License-Identifier: Apache-2.0
// File reads on Windows, by wide-character path. A device name (CON, NUL,
// COM1, a pipe) is not a regular file: its handle's type is not a disk
// file's, so it is refused after the open, which does not wait for them.
#include "platform/regular_file.h"

#include <windows.h>

#include <cerrno>

#include "platform/windows/file_handle.h"
#include "platform/windows/wide_text.h"

namespace qv::platform {
namespace {

using windows_backend::FileHandle;

FileHandle openForReading(const std::string& path) {
    const std::wstring wide = windows_backend::wideFromUtf8(path);
    return FileHandle(::CreateFileW(wide.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
}

bool isDiskFile(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info{};
    return ::GetFileType(file) == FILE_TYPE_DISK && ::GetFileInformationByHandle(file, &info) &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Appends up to `limit` bytes; false on a failed read.
bool readUpTo(HANDLE file, std::size_t limit, std::string& out) {
    char buffer[65536];
    while (out.size() < limit) {
        const DWORD want =
            static_cast<DWORD>(std::min<std::size_t>(sizeof buffer, limit - out.size()));
        DWORD n = 0;
        if (!::ReadFile(file, buffer, want, &n, nullptr)) {
            return false;
        }
        if (n == 0) {
            break;
        }
        out.append(buffer, n);
    }
    return true;
}

}  // namespace

RegularFileRead readRegularFile(const std::string& path, std::size_t limit,
                                std::vector<std::uint8_t>& out) {
    out.clear();
    if (path.empty()) {
        return RegularFileRead::kCannotOpen;
    }
    const DWORD attributes = ::GetFileAttributesW(windows_backend::wideFromUtf8(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return RegularFileRead::kNotRegular;
    }
    const FileHandle file = openForReading(path);
    if (!file.valid()) {
        return RegularFileRead::kCannotOpen;
    }
    if (!isDiskFile(file.get())) {
        return RegularFileRead::kNotRegular;
    }
    std::string bytes;
    if (!readUpTo(file.get(), limit, bytes)) {
        return RegularFileRead::kReadFailed;
    }
    out.assign(bytes.begin(), bytes.end());
    return RegularFileRead::kRead;
}

WholeFileRead readWholeFile(const std::string& path, std::string& bytes, int& error) {
    bytes.clear();
    error = 0;
    const FileHandle file = openForReading(path);
    if (!file.valid()) {
        const DWORD code = ::GetLastError();
        error = windows_backend::errnoFromWindowsError(code);
        return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND
                   ? WholeFileRead::kMissing
                   : WholeFileRead::kFailed;
    }
    if (!isDiskFile(file.get())) {
        error = EISDIR;
        return WholeFileRead::kFailed;
    }
    if (!readUpTo(file.get(), SIZE_MAX, bytes)) {
        error = windows_backend::errnoFromWindowsError(::GetLastError());
        bytes.clear();
        return WholeFileRead::kFailed;
    }
    return WholeFileRead::kRead;
}

}  // namespace qv::platform
