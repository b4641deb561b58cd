// SPDX-License-Identifier: Apache-2.0
#include "platform/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace qv::platform {
namespace {

bool usableDirectory(const char* dir) {
    struct stat st {};
    return dir != nullptr && dir[0] == '/' && ::stat(dir, &st) == 0 && S_ISDIR(st.st_mode) &&
           ::access(dir, W_OK) == 0;
}

// The holder's pid as written by writePid, 0 when there is none.
pid_t readPid(int fd) {
    char text[32] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    if (n <= 0) {
        return 0;
    }
    return pidFromLockText(text);
}

void writePid(int fd) {
    const std::string text = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) == 0) {
        // The pid only helps the message of a refused start; a failed write
        // leaves the lock itself intact. (A (void) cast does not quiet
        // glibc's warn_unused_result under _FORTIFY_SOURCE.)
        const ssize_t written = ::pwrite(fd, text.data(), text.size(), 0);
        static_cast<void>(written);
    }
}

}  // namespace

SingleInstanceLock::SingleInstanceLock(const std::string& name) {
    const char* runtime =
        std::getenv("XDG_RUNTIME_DIR");  // NOLINT(concurrency-mt-unsafe): once at start
    std::string path;
    if (usableDirectory(runtime)) {
        path = std::string(runtime) + "/qv250-" + instanceFileStem(name) + ".lock";
    } else {
        // /tmp is shared by all users: the uid keeps stations of different
        // users apart, O_NOFOLLOW keeps a planted link from redirecting us.
        path = "/tmp/qv250-" + std::to_string(::getuid()) + "-" + instanceFileStem(name) + ".lock";
    }
    lock(path, 0600);
}

SingleInstanceLock::SingleInstanceLock(AtPath, const std::string& path) {
    // The folder's users share it: the umask decides who may write the pid.
    lock(path, 0666);
}

SingleInstanceLock SingleInstanceLock::atPath(const std::string& path) {
    return SingleInstanceLock(AtPath{}, path);
}

void SingleInstanceLock::lock(const std::string& path, unsigned mode) {
    path_ = path;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0 && errno == EACCES) {
        // Another user's lock file in a shared folder still locks; only the
        // pid is not written.
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    }
    if (fd < 0) {
        error_ = std::strerror(errno);
        return;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int code = errno;
        if (code == EWOULDBLOCK) {
            state_ = State::kHeldElsewhere;
            holderPid_ = readPid(fd);
        } else {
            error_ = std::strerror(code);
        }
        ::close(fd);
        return;
    }
    writePid(fd);
    fd_ = fd;
    state_ = State::kAcquired;
}

SingleInstanceLock::~SingleInstanceLock() {
    if (fd_ >= 0) {
        ::close(fd_);  // releases the lock; the file stays for the next start
    }
}

}  // namespace qv::platform
