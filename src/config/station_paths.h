// SPDX-License-Identifier: Apache-2.0
#pragma once
// Where the configure pages find their files. Everything is built from the
// working directory the page was given, so tests and --workdir can move it.
#include <string>
#include <string_view>

namespace qv::config {

inline constexpr const char* kProfileFolderName = "Profile";
inline constexpr const char* kQcProfileFolderName = "QC Profile";
inline constexpr const char* kOtherIniFileName = "Other.ini";

// The process's current directory with "/" separators and no trailing "/"
// (except for the root itself).
std::string currentWorkingDirectory();

// "<workDir>/<folder>".
std::string folderIn(const std::string& workDir, const std::string& folder);
// "<workDir>/<folder>/<name>.ini". The caller has checked the name with
// isPlainProfileName().
std::string profileFilePath(const std::string& workDir, const std::string& folder,
                            const std::string& name);

// The temporary files of settings writes that a crash left in the working
// directory, Profile/ and QC Profile/ are removed. For start-up only.
void removeStaleSettingsTempFiles(const std::string& workDir);

// A path the operator picked in a file chooser, as a profile stores it: the
// part after the working directory (beginning with "/") and flag 1 when the
// file lies below the working directory, else the full path and flag 0.
struct StoredPath {
    std::string path;
    int local = 0;
};
StoredPath storeChosenPath(const std::string& workDir, const std::string& chosen);

}  // namespace qv::config
