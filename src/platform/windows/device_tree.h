// SPDX-License-Identifier: Apache-2.0
#pragma once
// The system's device tree through SetupAPI and the configuration manager:
// the USB disks, the USB device above each, hubs by location path, eject.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/windows/location_path.h"

namespace qv::platform::windows_backend {

struct UsbDiskInterface {
    std::string interfacePath;  // "\\?\usbstor#disk&ven_...#{53f56307-...}"
    std::string usbDeviceId;    // instance ID of the USB device above it
};

// The present disk interfaces that hang below a USB device, in SetupAPI's
// order; non-zero when the set cannot be opened.
PlatformError listUsbDiskInterfaces(std::vector<UsbDiskInterface>& out);

// Hub and port of the USB device with this instance ID, from its location
// path; a port of a USB 3 hub's SuperSpeed twin is given as its high-speed
// companion's. nullopt when the device or its port is not found.
std::optional<LocatedPort> locateUsbPort(const std::string& instanceId);

// The location paths of the device with this instance ID; empty when the
// device is not present.
std::vector<std::string> locationPathsOf(const std::string& instanceId);
// Its location information text ("Port_#0003.Hub_#0002"), "" when none.
std::string locationInformationOf(const std::string& instanceId);

// Is a hub with this location path present?
bool hubWithLocationPathPresent(const std::string& locationPath);

// CM_Request_Device_EjectW on the device: 0 when ejected, 5 when an
// application or driver vetoed it, else the mapped failure.
PlatformError ejectDevice(const std::string& instanceId);

// No device installation pending (CMP_WaitNoPendingInstallEvents, no wait).
bool noDeviceInstallPending();

}  // namespace qv::platform::windows_backend
