// SPDX-License-Identifier: Apache-2.0
#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/unique_fd.h"

namespace qv::platform {

RegularFileRead readRegularFile(const std::string& path, std::size_t limit,
                                std::vector<std::uint8_t>& out) {
    out.clear();
    struct stat named {};
    if (path.empty() || ::stat(path.c_str(), &named) != 0) {
        return RegularFileRead::kCannotOpen;
    }
    if (!S_ISREG(named.st_mode)) {
        return RegularFileRead::kNotRegular;
    }
    const UniqueFd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0) {
        return RegularFileRead::kCannotOpen;
    }
    struct stat opened {};
    if (::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) {
        return RegularFileRead::kNotRegular;
    }
    out.resize(limit);
    std::size_t total = 0;
    // A read may deliver less than asked, so it repeats until the limit or the end of the file. A
    // limit of 0 reads nothing and still gives kRead.
    while (total < out.size()) {
        const ssize_t n = ::read(file.get(), out.data() + total, out.size() - total);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            out.clear();
            return RegularFileRead::kReadFailed;
        }
        if (n == 0) {
            break;
        }
        total += static_cast<std::size_t>(n);
    }
    out.resize(total);
    return RegularFileRead::kRead;
}

WholeFileRead readWholeFile(const std::string& path, std::string& bytes, int& error) {
    bytes.clear();
    error = 0;
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        error = errno;
        return (errno == ENOENT || errno == ENOTDIR) ? WholeFileRead::kMissing
                                                     : WholeFileRead::kFailed;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n == 0) {
            return WholeFileRead::kRead;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = errno;
            bytes.clear();
            return WholeFileRead::kFailed;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace qv::platform
