// SPDX-License-Identifier: Apache-2.0
#include "platform/linux/sysfs_files.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <memory>

namespace qv::platform::linux_backend {

std::string realPath(const std::string& path) {
    // A caller's buffer rather than realpath's own allocation: interposed
    // realpath implementations (test benches) get the NULL form wrong.
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

namespace {
struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
}  // namespace

// Names come in the order readdir gives them, unsorted.
std::vector<std::string> directoryEntries(const std::string& path) {
    std::vector<std::string> names;
    std::unique_ptr<DIR, DirCloser> dir(::opendir(path.c_str()));
    if (!dir) {
        return names;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    return names;
}

// A path ending in a slash gives an empty name; one without a slash comes back whole.
std::string baseName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string dirName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    // A slash at index 0 is the root itself: "/sys" gives "/", while "/sys/bus" gives "/sys".
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool pathExists(const std::string& path) {
    struct stat info {};
    // stat follows links, so a dangling link counts as absent.
    return ::stat(path.c_str(), &info) == 0;
}

std::string liveLink(const std::string& path) {
    char target[PATH_MAX];
    const ssize_t length = ::readlink(path.c_str(), target, sizeof target);
    if (length <= 0 || !pathExists(path)) {
        return "";
    }
    return std::string(target, static_cast<std::size_t>(length));
}

std::string blockDevicePath(std::uint64_t device) {
    return "/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
}

std::string firstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

}  // namespace qv::platform::linux_backend
