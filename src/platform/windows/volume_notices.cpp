// SPDX-License-Identifier: Apache-2.0
#include "platform/windows/volume_notices.h"

#include <windows.h>
// After windows.h, which it needs.
#include <cfgmgr32.h>
#include <winioctl.h>

#include <chrono>
#include <condition_variable>

#include "platform/windows/volume_match.h"

// Declared from the configuration manager's documentation: mingw-w64's
// cfgmgr32.h has the types but not the two functions (its library has them).
extern "C" {
DECLSPEC_IMPORT CONFIGRET WINAPI CM_Register_Notification(PCM_NOTIFY_FILTER filter, PVOID context,
                                                          PCM_NOTIFY_CALLBACK callback,
                                                          PHCMNOTIFICATION notification);
DECLSPEC_IMPORT CONFIGRET WINAPI CM_Unregister_Notification(HCMNOTIFICATION notification);
}

namespace qv::platform::windows_backend {
namespace {

// The volume interface class (winioctl.h's GUID_DEVINTERFACE_VOLUME, whose
// definition lives in device_tree.cpp).
constexpr GUID kVolumeInterfaceClass = {
    0x53f5630d, 0xb6bf, 0x11d0, {0x94, 0xf2, 0x00, 0xa0, 0xc9, 0x1e, 0xfb, 0x8b}};

constexpr auto kDriveLetterPoll = std::chrono::milliseconds(500);

// Wine answers this export of its ntdll; Windows has none.
bool runsOnWine() {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

DWORD CALLBACK onNotification(HCMNOTIFICATION, PVOID context, CM_NOTIFY_ACTION action,
                              PCM_NOTIFY_EVENT_DATA, DWORD) {
    auto* notices = static_cast<VolumeNotices*>(context);
    if (action == CM_NOTIFY_ACTION_DEVICEINTERFACEARRIVAL) {
        notices->interfaceChanged(true);
    } else if (action == CM_NOTIFY_ACTION_DEVICEINTERFACEREMOVAL) {
        notices->interfaceChanged(false);
    }
    return ERROR_SUCCESS;
}

}  // namespace

struct VolumeNotices::Registration {
    HCMNOTIFICATION handle = nullptr;
    ~Registration() {
        if (handle != nullptr) {
            // Waits for callbacks in flight, so none runs after this.
            CM_Unregister_Notification(handle);
        }
    }
};

VolumeNotices::VolumeNotices() : knownDrives_(::GetLogicalDrives()) {}

VolumeNotices::~VolumeNotices() {
    registration_.reset();  // before the handler goes
    watcher_ = std::jthread();
}

void VolumeNotices::setHandler(std::function<void(const VolumeNotice&)> handler) {
    {
        std::lock_guard lock(mutex_);
        handler_ = std::move(handler);
    }
    if (registration_ || watcher_.joinable()) {
        return;
    }
    if (runsOnWine()) {
        watcher_ = std::jthread([this](std::stop_token stop) { watchDriveLetters(stop); });
        return;
    }
    CM_NOTIFY_FILTER filter{};
    filter.cbSize = sizeof filter;
    filter.FilterType = CM_NOTIFY_FILTER_TYPE_DEVICEINTERFACE;
    filter.u.DeviceInterface.ClassGuid = kVolumeInterfaceClass;
    auto registration = std::make_unique<Registration>();
    if (CM_Register_Notification(&filter, this, onNotification, &registration->handle) ==
        CR_SUCCESS) {
        registration_ = std::move(registration);
    }
}

void VolumeNotices::interfaceChanged(bool arrival) {
    std::lock_guard lock(mutex_);
    const std::uint32_t drives = ::GetLogicalDrives();
    const std::vector<VolumeNotice> changes = driveMaskChanges(knownDrives_, drives);
    knownDrives_ = drives;
    if (!handler_) {
        return;
    }
    // The drive letter may come a moment after the volume: a notice without
    // a root still makes the station scan again.
    VolumeNotice notice{arrival, ""};
    for (const VolumeNotice& change : changes) {
        if (change.arrival == arrival) {
            notice.root = change.root;
            break;
        }
    }
    handler_(notice);
}

void VolumeNotices::watchDriveLetters(std::stop_token stop) {
    std::mutex waitMutex;
    std::condition_variable_any wake;
    while (!stop.stop_requested()) {
        {
            std::unique_lock wait(waitMutex);
            if (wake.wait_for(wait, stop, kDriveLetterPoll, [] { return false; })) {
                break;
            }
        }
        std::lock_guard lock(mutex_);
        const std::uint32_t drives = ::GetLogicalDrives();
        const std::vector<VolumeNotice> changes = driveMaskChanges(knownDrives_, drives);
        knownDrives_ = drives;
        for (const VolumeNotice& change : changes) {
            if (handler_) {
                handler_(change);
            }
        }
    }
}

}  // namespace qv::platform::windows_backend
