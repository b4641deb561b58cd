// SPDX-License-Identifier: Apache-2.0
#include "platform/durable_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <random>

#include "platform/unique_fd.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;

// The file that a write replaces: a symbolic link keeps pointing at the
// file it named instead of being replaced by a plain file.
std::string writeTarget(const std::string& path) {
    std::error_code ec;
    if (fs::is_symlink(path, ec)) {
        // Resolving the link also puts the temporary file in the real file's folder, not the
        // link's, since a rename cannot cross file systems.
        const fs::path resolved = fs::weakly_canonical(path, ec);
        if (!ec) {
            return resolved.string();
        }
    }
    return path;
}

// 0 or the errno of the failed write.
int writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        // A write may take only part of the bytes, so the loop goes on from where it stopped.
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

}  // namespace

int replaceFileDurably(const std::string& path, const std::string& bytes,
                       const std::function<bool(const std::string&)>& beforeRename) {
    const std::string target = writeTarget(path);
    const fs::path targetPath(target);
    const fs::path dir = targetPath.has_parent_path() ? targetPath.parent_path() : fs::path(".");

    struct stat old {};
    const bool existed = ::stat(target.c_str(), &old) == 0;
    // The rename below would replace a file the user may not write (it asks
    // only for the folder), and a file locked by clearing its write bits is
    // kept even from root, as a read-only file is on Windows.
    if (existed && ::access(target.c_str(), W_OK) != 0) {
        return errno;  // EACCES, or EROFS on a read-only file system
    }
    if (existed && (old.st_mode & 0222) == 0) {
        return EACCES;
    }

    std::random_device random;
    std::string temp;
    UniqueFd fd;
    for (int attempt = 0; attempt < 16 && !fd.valid(); ++attempt) {
        const auto suffix = (static_cast<std::uint64_t>(random()) << 32) ^ random();
        temp = (dir / durableTempFileName(targetPath.filename().string(), suffix)).string();
        fd.reset(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (!fd.valid() && errno != EEXIST) {
            return errno;
        }
    }
    if (!fd.valid()) {
        return EEXIST;
    }
    int error = 0;
    if (existed && ::fchmod(fd.get(), old.st_mode & 07777) != 0) {
        error = errno;
    }
    if (error == 0) {
        error = writeAll(fd.get(), bytes);
    }
    if (error == 0 && ::fsync(fd.get()) != 0) {
        error = errno;
    }
    if (!fd.close() && error == 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(temp.c_str());
        return error;
    }
    if (beforeRename && !beforeRename(target)) {
        return ECANCELED;  // as after a crash: the temp file stays, the old file is intact
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        error = errno;
        ::unlink(temp.c_str());
        return error;
    }
    const UniqueFd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.valid()) {
        ::fsync(dirFd.get());  // the rename itself survives a power cut
    }
    return 0;
}

int syncFile(const std::string& path, bool andFolder) {
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid() || ::fsync(fd.get()) != 0) {
        return errno;
    }
    if (andFolder) {
        const fs::path parent = fs::path(path).parent_path();
        const std::string dir = parent.empty() ? "." : parent.string();
        const UniqueFd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!dirFd.valid() || ::fsync(dirFd.get()) != 0) {
            return errno;
        }
    }
    return 0;
}

int removeStaleTempFiles(const std::string& folder) {
    std::error_code ec;
    int removed = 0;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // A separate error code lets the loop pass over an entry that cannot be examined or
        // removed, while an error in ec ends it. Because symlink_status does not follow links, a
        // link with a matching name stays.
        std::error_code kindError;
        if (isDurableTempFileName(it->path().filename().string()) &&
            it->symlink_status(kindError).type() == fs::file_type::regular &&
            fs::remove(it->path(), kindError)) {
            ++removed;
        }
    }
    return removed;
}

}  // namespace qv::platform
