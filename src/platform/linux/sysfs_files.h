// SPDX-License-Identifier: Apache-2.0
#pragma once
// Plain file-system reads of sysfs links and directories that libudev does
// not model (USB ports have no subsystem, so udev never lists them).
#include <string>
#include <vector>

namespace qv::platform::linux_backend {

// Canonical path, "" when it does not resolve.
std::string realPath(const std::string& path);
// Names in a directory (without "." and ".."), empty when unreadable.
std::vector<std::string> directoryEntries(const std::string& path);
std::string baseName(const std::string& path);
std::string dirName(const std::string& path);
bool pathExists(const std::string& path);

}  // namespace qv::platform::linux_backend
