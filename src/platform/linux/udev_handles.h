// SPDX-License-Identifier: Apache-2.0
#pragma once
// Owning handles for libudev objects. A udev context is not thread-safe, so
// every operation that may run on a worker thread makes its own.
#include <libudev.h>

#include <memory>
#include <string>

namespace qv::platform::linux_backend {

struct UdevDeleter {
    void operator()(udev* p) const { udev_unref(p); }
    void operator()(udev_device* p) const { udev_device_unref(p); }
    void operator()(udev_enumerate* p) const { udev_enumerate_unref(p); }
    void operator()(udev_monitor* p) const { udev_monitor_unref(p); }
    void operator()(udev_queue* p) const { udev_queue_unref(p); }
};

using UdevPtr = std::unique_ptr<udev, UdevDeleter>;
using UdevDevicePtr = std::unique_ptr<udev_device, UdevDeleter>;
using UdevEnumeratePtr = std::unique_ptr<udev_enumerate, UdevDeleter>;
using UdevMonitorPtr = std::unique_ptr<udev_monitor, UdevDeleter>;
using UdevQueuePtr = std::unique_ptr<udev_queue, UdevDeleter>;

inline UdevPtr newUdev() {
    return UdevPtr(udev_new());
}

// A parent returned by libudev belongs to its child; this takes a reference
// of its own so it may outlive the child.
inline UdevDevicePtr holdParent(udev_device* parent) {
    return UdevDevicePtr(parent != nullptr ? udev_device_ref(parent) : nullptr);
}

// "" for a missing text, so callers compare without null checks.
inline std::string text(const char* value) {
    return value != nullptr ? value : "";
}

inline std::string attribute(udev_device* device, const char* name) {
    return text(udev_device_get_sysattr_value(device, name));
}

inline std::string property(udev_device* device, const char* name) {
    return text(udev_device_get_property_value(device, name));
}

}  // namespace qv::platform::linux_backend
