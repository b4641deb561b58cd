// SPDX-License-Identifier: Apache-2.0
#include "platform/windows/volume_match.h"

namespace qv::platform::windows_backend {

std::vector<std::string> rootsOfDriveMask(std::uint32_t mask) {
    std::vector<std::string> roots;
    for (int letter = 0; letter < 26; ++letter) {
        if ((mask >> letter & 1u) != 0) {
            roots.push_back(std::string(1, static_cast<char>('A' + letter)) + ":");
        }
    }
    return roots;
}

std::vector<VolumeNotice> driveMaskChanges(std::uint32_t before, std::uint32_t after) {
    std::vector<VolumeNotice> notices;
    for (const std::string& root : rootsOfDriveMask(after & ~before)) {
        notices.push_back({true, root});
    }
    for (const std::string& root : rootsOfDriveMask(before & ~after)) {
        notices.push_back({false, root});
    }
    return notices;
}

std::vector<std::string> rootsOnDisk(const std::vector<VolumeNumber>& volumes,
                                     const DeviceNumber& disk) {
    std::vector<std::string> roots;
    for (const VolumeNumber& v : volumes) {
        if (v.number.deviceType == kDeviceTypeDisk && v.number.deviceType == disk.deviceType &&
            v.number.deviceNumber == disk.deviceNumber) {
            roots.push_back(v.root);
        }
    }
    return roots;
}

}  // namespace qv::platform::windows_backend
