// SPDX-License-Identifier: Apache-2.0
#include "config/station_paths.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/durable_file.h"
#include "platform/utf8_path.h"

namespace qv::config {

namespace {

std::string withSlashes(std::string text) {
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

std::string withoutTrailingSlash(std::string dir) {
    // The size test keeps the root "/" from shrinking to an empty string.
    while (dir.size() > 1 && dir.back() == '/') {
        dir.pop_back();
    }
    return dir;
}

}  // namespace

std::string currentWorkingDirectory() {
    const std::string dir = platform::currentFolderUtf8();
    if (dir.empty()) {
        return ".";
    }
    return withoutTrailingSlash(withSlashes(dir));
}

std::string folderIn(const std::string& workDir, const std::string& folder) {
    std::string dir = withoutTrailingSlash(workDir);
    // The root already ends in a slash; joining it the usual way would give "//Profile".
    if (dir == "/") {
        return dir + folder;
    }
    return dir + "/" + folder;
}

void removeStaleSettingsTempFiles(const std::string& workDir) {
    platform::removeStaleTempFiles(workDir);
    platform::removeStaleTempFiles(folderIn(workDir, kProfileFolderName));
    platform::removeStaleTempFiles(folderIn(workDir, kQcProfileFolderName));
}

std::string profileFilePath(const std::string& workDir, const std::string& folder,
                            const std::string& name) {
    return folderIn(workDir, folder) + "/" + name + ".ini";
}

StoredPath storeChosenPath(const std::string& workDir, const std::string& chosen) {
    const std::string dir = withoutTrailingSlash(withSlashes(workDir));
    const std::string path = withSlashes(chosen);
    // Only a whole leading folder counts: "/station2/x.bin" is not below
    // "/station", and a second occurrence of the folder's text deeper in the
    // path stays where it is.
    const std::string prefix = dir == "/" ? std::string() : dir;
    // With "/station" as folder, "/station/fw/x.bin" is stored as "/fw/x.bin" with flag 1. The
    // size test demands text after the slash, and an empty prefix (the root) matches nothing.
    if (!prefix.empty() && path.size() > prefix.size() + 1 &&
        path.compare(0, prefix.size(), prefix) == 0 && path[prefix.size()] == '/') {
        return {path.substr(prefix.size()), 1};
    }
    // Returns the path as chosen, with its own separators, not the converted copy.
    return {chosen, 0};
}

}  // namespace qv::config
