// SPDX-License-Identifier: Apache-2.0
#pragma once
// A small file system of a test's own, to meet a full or read-only disk for
// real: a tmpfs of a given size mounted on a fresh folder. The first mount
// moves the test process into a private mount namespace, so no mount is ever
// seen outside it or outlives it, whatever way the test ends; processes the
// test starts afterwards see the mount too. Needs root (CAP_SYS_ADMIN): where
// that is missing, make() says why and the test skips.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace qv::test_support {

class ScratchMount {
  public:
    // nullptr with `why` set when this process cannot mount. Call it on the
    // test's main thread before the test starts any thread: only threads
    // started afterwards share the private namespace.
    static std::unique_ptr<ScratchMount> make(std::size_t bytes, std::string& why) {
        static int entered = enterPrivateNamespace();
        if (entered != 0) {
            why = std::string("no private mount namespace: ") + std::strerror(entered);
            return nullptr;
        }
        std::string pattern = (std::filesystem::temp_directory_path() / "qv-mount-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            why = std::string("mkdtemp: ") + std::strerror(errno);
            return nullptr;
        }
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
        if (::mount("qv-scratch", pattern.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            why = std::string("mount tmpfs: ") + std::strerror(errno);
            ::rmdir(pattern.c_str());
            return nullptr;
        }
        return std::unique_ptr<ScratchMount>(new ScratchMount(pattern));
    }

    ~ScratchMount() {
        ::umount2(path_.c_str(), MNT_DETACH);
        ::rmdir(path_.c_str());
    }
    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

    // Writes `name` until the file system is full; returns the bytes written.
    std::size_t fill(const std::string& name) const {
        const int fd = ::open(file(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) {
            return 0;
        }
        static const char block[4096] = {};
        std::size_t total = 0;
        for (;;) {
            const ssize_t n = ::write(fd, block, sizeof block);
            if (n <= 0) {
                break;
            }
            total += static_cast<std::size_t>(n);
        }
        ::close(fd);
        return total;
    }

    bool setReadOnly(bool readOnly) const {
        const unsigned long flags = MS_REMOUNT | (readOnly ? MS_RDONLY : 0);
        const std::string options = readOnly ? "" : "mode=0755";
        return ::mount(nullptr, path_.c_str(), nullptr, flags, options.c_str()) == 0;
    }

  private:
    explicit ScratchMount(std::filesystem::path path) : path_(std::move(path)) {}

    // 0 or the errno of the failure.
    static int enterPrivateNamespace() {
        if (::unshare(CLONE_NEWNS) != 0) {
            return errno;
        }
        // Mounts made here must not spread back into the parent namespace.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            return errno;
        }
        return 0;
    }

    std::filesystem::path path_;
};

}  // namespace qv::test_support
