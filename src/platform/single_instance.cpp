#include "platform/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace qv::platform {
namespace {

// The instance name may hold spaces, dots and slashes; only a plain file
// name is allowed to reach the file system.
std::string fileNameFor(const std::string& name) {
    std::string out;
    for (char c : name) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        out.push_back(plain ? c : '_');
    }
    if (out.size() > 200) {
        out.resize(200);
    }
    return out;
}

bool usableDirectory(const char* dir) {
    struct stat st {};
    return dir != nullptr && dir[0] == '/' && ::stat(dir, &st) == 0 && S_ISDIR(st.st_mode) &&
           ::access(dir, W_OK) == 0;
}

}  // namespace

SingleInstanceLock::SingleInstanceLock(const std::string& name) {
    const char* runtime =
        std::getenv("XDG_RUNTIME_DIR");  // NOLINT(concurrency-mt-unsafe): once at start
    std::string path;
    if (usableDirectory(runtime)) {
        path = std::string(runtime) + "/qv250-" + fileNameFor(name) + ".lock";
    } else {
        // /tmp is shared by all users: the uid keeps stations of different
        // users apart, O_NOFOLLOW keeps a planted link from redirecting us.
        path = "/tmp/qv250-" + std::to_string(::getuid()) + "-" + fileNameFor(name) + ".lock";
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return;
    }
    fd_ = fd;
}

SingleInstanceLock::~SingleInstanceLock() {
    if (fd_ >= 0) {
        ::close(fd_);  // releases the lock; the file stays for the next start
    }
}

}  // namespace qv::platform
