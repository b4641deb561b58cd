// SPDX-License-Identifier: Apache-2.0
#pragma once
// The USB side of the station's disks: which SCSI disks sit on USB mass
// storage, the node the vendor commands go to, and the hub port of a USB
// device with a hub key that survives reboots and twin hubs.
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/udev_handles.h"

namespace qv::platform::linux_backend {

struct UsbDisk {
    // The disk's SCSI generic node (/dev/sgN): the block node filters unknown
    // opcodes for callers without CAP_SYS_RAWIO, the sg node opened
    // read-write does not. The disk node when no sg node exists.
    std::string interfacePath;
    std::string usbDeviceId;  // sysname of the USB device ("2-1.3")
    std::string diskSyspath;
};

// USB-attached disks, ordered by their place in the device tree (controller,
// bus, port path, LUN), numbers compared as numbers.
std::vector<UsbDisk> listUsbDisks();

// The USB device (not an interface) with that sysname.
UdevDevicePtr findUsbDevice(udev* context, const std::string& usbDeviceId);

struct HubPort {
    std::string hubKey;
    int port = 0;  // 1-based
};

// Hub and port of a USB device. A USB 3 hub is two hubs to the kernel (a
// SuperSpeed and a high-speed twin, joined by their ports' `peer` links);
// both twins give the key and port numbering of the high-speed one, so a
// bridge that falls back to USB 2.0 keeps its slot.
std::optional<HubPort> hubPortOf(udev* context, const std::string& usbDeviceId);

// Is a hub with this key present?
bool hubKeyPresent(udev* context, const std::string& hubKey);

// "a10b2" < "a9c" is false: digit runs compare as numbers.
bool naturalLess(const std::string& a, const std::string& b);

}  // namespace qv::platform::linux_backend
