// SPDX-License-Identifier: Apache-2.0
#pragma once
// Plain file-system reads of sysfs links and directories that libudev does
// not model (USB ports have no subsystem, so udev never lists them).
#include <cstdint>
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

// A symbolic link's text while it leads somewhere; "" when it is no link or
// dangles.
std::string liveLink(const std::string& path);
// A block device's folder by its number: /sys/dev/block/MAJOR:MINOR.
std::string blockDevicePath(std::uint64_t device);
// A sysfs attribute's first line without its newline; "" when unreadable.
std::string firstLine(const std::string& path);

}  // namespace qv::platform::linux_backend
