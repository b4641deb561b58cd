// SPDX-License-Identifier: Apache-2.0
// The durable replace on Windows: the new bytes go to a temporary file in
// the same folder written through to the disk and flushed, then take the
// old file's place. ReplaceFileW keeps the replaced file's attributes and
// security descriptor (what the POSIX form's "keeps its mode" means here);
// a new file is moved into place with MOVEFILE_WRITE_THROUGH, which returns
// only once the rename is on the disk.
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <random>

#include "platform/durable_file.h"
#include "platform/windows/file_handle.h"
#include "platform/windows/wide_text.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;
using windows_backend::errnoFromWindowsError;
using windows_backend::FileHandle;
using windows_backend::wideFromUtf8;

// A symbolic link keeps pointing at the file it named.
fs::path writeTarget(const fs::path& path) {
    std::error_code ec;
    if (fs::is_symlink(path, ec)) {
        const fs::path resolved = fs::weakly_canonical(path, ec);
        if (!ec) {
            return resolved;
        }
    }
    return path;
}

int lastErrno() {
    return errnoFromWindowsError(::GetLastError());
}

int writeAll(HANDLE file, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const DWORD chunk =
            static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data() + done, chunk, &written, nullptr)) {
            return lastErrno();
        }
        done += written;
    }
    return 0;
}

int moveIntoPlace(const std::wstring& temp, const std::wstring& target, bool existed) {
    if (existed && ::ReplaceFileW(target.c_str(), temp.c_str(), nullptr,
                                  REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
        return 0;
    }
    // A new file, or one ReplaceFileW could not take (another file system,
    // attributes it refuses, or its own failure after removing the old file,
    // ERROR_UNABLE_TO_MOVE_REPLACEMENT): a plain replacing move, written
    // through.
    if (::MoveFileExW(temp.c_str(), target.c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return 0;
    }
    return lastErrno();
}

}  // namespace

int replaceFileDurably(const std::string& path, const std::string& bytes,
                       const std::function<bool(const std::string&)>& beforeRename) {
    const fs::path target = writeTarget(fs::path(wideFromUtf8(path)));
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(L".");
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    const bool existed = attributes != INVALID_FILE_ATTRIBUTES;
    // A read-only file is kept: the replace would take it away regardless.
    if (existed && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return EACCES;
    }

    std::random_device random;
    std::wstring temp;
    FileHandle file;
    for (int attempt = 0; attempt < 16 && !file.valid(); ++attempt) {
        const auto suffix = (static_cast<std::uint64_t>(random()) << 32) ^ random();
        temp = (dir / wideFromUtf8(durableTempFileName(
                          windows_backend::utf8FromWide(target.filename().wstring()), suffix)))
                   .wstring();
        file.reset(::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr));
        if (!file.valid() && ::GetLastError() != ERROR_FILE_EXISTS) {
            return lastErrno();
        }
    }
    if (!file.valid()) {
        return EEXIST;
    }
    int error = writeAll(file.get(), bytes);
    if (error == 0 && !::FlushFileBuffers(file.get())) {
        error = lastErrno();
    }
    if (!file.close() && error == 0) {
        error = lastErrno();
    }
    if (error != 0) {
        ::DeleteFileW(temp.c_str());
        return error;
    }
    if (existed) {
        // Given to the new file itself: not every ReplaceFileW carries them
        // (Wine's does not), and the fallback move never does.
        constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
        const DWORD kept = attributes & kKept;  // NORMAL is valid only alone
        ::SetFileAttributesW(temp.c_str(), kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL);
    }
    if (beforeRename && !beforeRename(windows_backend::utf8FromWide(target.wstring()))) {
        return ECANCELED;  // as after a crash: the temp file stays, the old file is intact
    }
    error = moveIntoPlace(temp, target.wstring(), existed);
    // The temporary file goes unless the old file has gone with the failed
    // replace: then it is the one copy left.
    if (error != 0 &&
        (!existed || ::GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES)) {
        ::DeleteFileW(temp.c_str());
    }
    return error;
}

int syncFile(const std::string& path, bool andFolder) {
    const fs::path file(wideFromUtf8(path));
    // FlushFileBuffers wants write access; others may keep the file open.
    FileHandle handle(::CreateFileW(file.c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle.valid() || !::FlushFileBuffers(handle.get())) {
        return lastErrno();
    }
    if (andFolder) {
        // The new name is in the file system's journal once the file's own
        // flush returned; flushing the folder as well is what the system
        // allows only on some file systems, so its refusal is no failure.
        const fs::path parent = file.has_parent_path() ? file.parent_path() : fs::path(L".");
        FileHandle folder(::CreateFileW(
            parent.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (folder.valid()) {
            ::FlushFileBuffers(folder.get());
        }
    }
    return 0;
}

int removeStaleTempFiles(const std::string& folder) {
    std::error_code ec;
    int removed = 0;
    for (fs::directory_iterator it(fs::path(wideFromUtf8(folder)), ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code kindError;
        if (isDurableTempFileName(windows_backend::utf8FromWide(it->path().filename().wstring())) &&
            it->symlink_status(kindError).type() == fs::file_type::regular &&
            fs::remove(it->path(), kindError)) {
            ++removed;
        }
    }
    return removed;
}

}  // namespace qv::platform
