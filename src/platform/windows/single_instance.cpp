// SPDX-License-Identifier: Apache-2.0
// The single-instance lock on Windows: a byte-range lock on a file in the
// user's temporary folder. The range lies far past the holder's process id
// at the start of the file, so a refused start can still read the id. The
// system drops the lock with the last handle, also when the holder dies.
#include "platform/single_instance.h"

#include <io.h>
#include <windows.h>

#include <fcntl.h>

#include <string>

#include "platform/windows/file_handle.h"
#include "platform/windows/wide_text.h"

namespace qv::platform {
namespace {

using windows_backend::FileHandle;

constexpr DWORD kLockOffsetHigh = 1;  // bytes 4 GiB.. : never written

std::string systemErrorText(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string out = n > 0 ? windows_backend::utf8FromWide(std::wstring_view(text, n)) : "";
    ::LocalFree(text);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) {
        out.pop_back();
    }
    return out.empty() ? "error " + std::to_string(error) : out;
}

pid_t readPid(HANDLE file) {
    char text[32] = {};
    DWORD n = 0;
    OVERLAPPED at{};
    if (!::ReadFile(file, text, sizeof text - 1, &n, &at) || n == 0) {
        return 0;
    }
    return pidFromLockText(text);
}

void writePid(HANDLE file) {
    const std::string text = std::to_string(::GetCurrentProcessId()) + "\n";
    DWORD written = 0;
    OVERLAPPED at{};
    // The pid only helps the message of a refused start.
    if (::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, &at)) {
        ::SetFilePointer(file, static_cast<LONG>(text.size()), nullptr, FILE_BEGIN);
        ::SetEndOfFile(file);
    }
}

std::wstring temporaryFolder() {
    wchar_t buffer[MAX_PATH + 1] = {};
    const DWORD n = ::GetTempPathW(MAX_PATH + 1, buffer);
    return n > 0 && n <= MAX_PATH ? std::wstring(buffer, n) : std::wstring(L".\\");
}

}  // namespace

SingleInstanceLock::SingleInstanceLock(const std::string& name) {
    const std::wstring path = temporaryFolder() + windows_backend::wideFromUtf8(
                                                      "qv250-" + instanceFileStem(name) + ".lock");
    lock(windows_backend::utf8FromWide(path), 0);
}

SingleInstanceLock::SingleInstanceLock(AtPath, const std::string& path) {
    lock(path, 0);
}

SingleInstanceLock SingleInstanceLock::atPath(const std::string& path) {
    return SingleInstanceLock(AtPath{}, path);
}

void SingleInstanceLock::lock(const std::string& utf8Path, unsigned /*mode*/) {
    path_ = utf8Path;
    const std::wstring path = windows_backend::wideFromUtf8(utf8Path);
    FileHandle file(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        error_ = systemErrorText(::GetLastError());
        return;
    }
    OVERLAPPED range{};
    range.OffsetHigh = kLockOffsetHigh;
    if (!::LockFileEx(file.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                      &range)) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING) {
            state_ = State::kHeldElsewhere;
            holderPid_ = readPid(file.get());
        } else {
            error_ = systemErrorText(code);
        }
        return;
    }
    writePid(file.get());
    // The handle lives on as a C runtime descriptor, which the header keeps.
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(file.get()), _O_RDWR);
    if (fd < 0) {
        error_ = "no descriptor for the lock file";
        return;
    }
    file.release();
    fd_ = fd;
    state_ = State::kAcquired;
}

SingleInstanceLock::~SingleInstanceLock() {
    if (fd_ >= 0) {
        ::_close(fd_);  // releases the lock; the file stays for the next start
    }
}

}  // namespace qv::platform
