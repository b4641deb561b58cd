// SPDX-License-Identifier: Apache-2.0
#pragma once
// One scratch folder per fuzz process (in memory where /dev/shm exists, so
// millions of small writes stay off the disk), removed when it exits.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace qv::fuzz {

inline const std::filesystem::path& scratchFolder(const std::string& target) {
    namespace fs = std::filesystem;
    struct Folder {
        fs::path path;
        ~Folder() {
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    };
    static const Folder dir{[&] {
        const fs::path base =
            fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        fs::path d = base / ("qv-fuzz-" + target + "-" + std::to_string(::getpid()));
        fs::create_directories(d);
        return d;
    }()};
    return dir.path;
}

}  // namespace qv::fuzz
