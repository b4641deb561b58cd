// SPDX-License-Identifier: Apache-2.0
#include "platform/windows/windows_platform.h"

#include <windows.h>

#include "platform/text_codec.h"
#include "platform/windows/device_tree.h"
#include "platform/windows/error_map.h"
#include "platform/windows/location_path.h"
#include "platform/windows/open_objects.h"
#include "platform/windows/volume_match.h"
#include "platform/windows/volume_notices.h"
#include "platform/windows/wide_text.h"

namespace qv::platform::windows_backend {
namespace {

constexpr OpenOptions kQuery{.access = kAccessNone,
                             .share = kShareRead | kShareWrite,
                             .flags = kFlagNone,
                             .disposition = Disposition::kOpenExisting};

std::wstring volumeDevicePath(const std::string& root) {
    return L"\\\\.\\" + wideFromUtf8(root);
}

// Writes out what the system caches for every volume on the device's
// disks; non-zero when one cannot be written out.
PlatformError flushVolumesOf(const std::string& parentId, const std::vector<std::string>& roots) {
    std::vector<UsbDiskInterface> disks;
    listUsbDiskInterfaces(disks);
    std::vector<VolumeNumber> volumes;
    for (const std::string& root : roots) {
        OpenResult volume = openPath(volumeDevicePath(root), kQuery);
        DeviceNumber number;
        if (volume.object && volume.object->deviceNumber(number) == kSuccess) {
            volumes.push_back({root, number});
        }
    }
    for (const UsbDiskInterface& disk : disks) {
        if (!equalsIgnoreAsciiCase(disk.usbDeviceId, parentId)) {
            continue;
        }
        OpenResult opened = openPath(wideFromUtf8(disk.interfacePath), kQuery);
        DeviceNumber number;
        if (!opened.object || opened.object->deviceNumber(number) != kSuccess) {
            continue;
        }
        for (const std::string& root : rootsOnDisk(volumes, number)) {
            OpenResult volume =
                openPath(volumeDevicePath(root), {.access = kAccessRead | kAccessWrite,
                                                  .share = kShareRead | kShareWrite,
                                                  .flags = kFlagNone,
                                                  .disposition = Disposition::kOpenExisting});
            if (!volume.object) {
                return volume.error;
            }
            if (const PlatformError error = volume.object->flush(); error != kSuccess) {
                return error;
            }
        }
    }
    return kSuccess;
}

}  // namespace

WindowsPlatform::WindowsPlatform() : notices_(std::make_unique<VolumeNotices>()) {}

WindowsPlatform::~WindowsPlatform() = default;

PlatformError WindowsPlatform::listDiskInterfaces(std::vector<DiskInterface>& out) {
    out.clear();
    std::vector<UsbDiskInterface> disks;
    if (const PlatformError error = listUsbDiskInterfaces(disks); error != kSuccess) {
        return error;
    }
    for (UsbDiskInterface& disk : disks) {
        out.push_back({std::move(disk.interfacePath), std::move(disk.usbDeviceId)});
    }
    return kSuccess;
}

bool WindowsPlatform::locateHubPort(const std::string& parentId, std::string& hubPath, int& port) {
    const std::optional<LocatedPort> found = locateUsbPort(parentId);
    if (!found) {
        return false;
    }
    hubPath = found->hubPath;
    port = found->port;
    return true;
}

bool WindowsPlatform::hubPathOpens(const std::string& hubPath) {
    return !hubPath.empty() && hubWithLocationPathPresent(hubPath);
}

OpenResult WindowsPlatform::open(const std::string& path, const OpenOptions& options) {
    if (path.empty()) {
        return OpenResult{kErrorPathNotFound, nullptr};
    }
    return openPath(wideFromUtf8(path), options);
}

std::vector<std::string> WindowsPlatform::volumeRoots() {
    std::vector<std::string> roots;
    for (std::string& root : rootsOfDriveMask(::GetLogicalDrives())) {
        const UINT type = ::GetDriveTypeW(wideFromUtf8(root + "\\").c_str());
        if (type != DRIVE_REMOTE && type != DRIVE_NO_ROOT_DIR) {
            roots.push_back(std::move(root));
        }
    }
    return roots;
}

OpenResult WindowsPlatform::openVolume(const std::string& root, const OpenOptions& options) {
    return openPath(volumeDevicePath(root), options);
}

PlatformError WindowsPlatform::volumeInformation(const std::string& root, VolumeInformation& out) {
    wchar_t label[MAX_PATH + 1] = {};
    wchar_t fileSystem[MAX_PATH + 1] = {};
    DWORD flags = 0;
    if (!::GetVolumeInformationW(wideFromUtf8(root + "\\").c_str(), label, MAX_PATH + 1, nullptr,
                                 nullptr, &flags, fileSystem, MAX_PATH + 1)) {
        return errorFromWindows(::GetLastError());
    }
    out.label = utf8FromWide(label);
    out.fileSystemFlags = flags;  // FILE_CASE_SENSITIVE_SEARCH is bit 0, as the seam's
    out.fileSystemName = utf8FromWide(fileSystem);
    return kSuccess;
}

PlatformError WindowsPlatform::deleteFile(const std::string& path) {
    return ::DeleteFileW(wideFromUtf8(path).c_str()) ? kSuccess
                                                     : errorFromWindows(::GetLastError());
}

PlatformError WindowsPlatform::requestEject(const std::string& parentId) {
    // A volume whose data cannot be written out is not removed.
    if (const PlatformError error = flushVolumesOf(parentId, volumeRoots()); error != kSuccess) {
        return error;
    }
    return ejectDevice(parentId);
}

bool WindowsPlatform::noInstallPending() {
    return noDeviceInstallPending();
}

void WindowsPlatform::setVolumeNoticeHandler(std::function<void(const VolumeNotice&)> handler) {
    notices_->setHandler(std::move(handler));
}

}  // namespace qv::platform::windows_backend
