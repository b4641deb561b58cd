// SPDX-License-Identifier: Apache-2.0
#pragma once
// The texts the configuration manager describes USB devices with, read
// without the system (so tests take recorded ones):
// - a location path: "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USB(3)" is port
//   3 of the hub whose own location path is everything before "#USB(3)";
// - a device instance ID: "USB\VID_1D6B&PID_0250\5&2A4E3C1&0&3"; one
//   interface of a composite device has "&MI_nn" after its product id.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::platform::windows_backend {

struct LocatedPort {
    std::string hubPath;  // the hub's location path
    int port = 0;         // 1-based
};

// Hub and port from a device's location paths (DEVPKEY_Device_LocationPaths,
// most specific form first). The PCIROOT form is taken when there is one
// (it also names a device on an add-in controller); nullopt when no path
// ends in a hub port.
std::optional<LocatedPort> hubPortFromLocationPaths(const std::vector<std::string>& paths);

// The location path a hub names itself by: the PCIROOT form when there is
// one, as hubPortFromLocationPaths takes it for the devices below it.
std::optional<std::string> preferredLocationPath(const std::vector<std::string>& paths);

// A USB 3 hub is two hubs, a SuperSpeed one and its high-speed twin, whose
// ports share the connectors. A bridge hangs on either, by the speed of its
// link; its slot must not change with that, so a SuperSpeed port stands for
// its high-speed companion when the system names one.
LocatedPort highSpeedTwinPort(const LocatedPort& own, bool ownPortIsSuperSpeed,
                              const std::optional<LocatedPort>& companion);

// A hub's symbolic link as the hub driver names a companion ("USB#VID_...")
// made an interface path that opens ("\\?\USB#VID_...").
std::wstring interfacePathOfLink(std::wstring link);

// The port of a location information text ("Port_#0003.Hub_#0002");
// nullopt for any other text. Hub numbers change between boots, so only
// the port is read.
std::optional<int> portFromLocationInformation(std::string_view text);

// The strings of a REG_MULTI_SZ / DEVPROP_TYPE_STRING_LIST value.
std::vector<std::wstring> splitMultiString(std::wstring_view list);

enum class UsbNodeKind { kNotUsb, kUsbDevice, kUsbInterface };
// What a device instance ID names: a USB device, one interface of a
// composite one, or no USB node at all (USBSTOR\..., SCSI\..., PCI\...).
UsbNodeKind usbNodeKind(std::string_view instanceId);

}  // namespace qv::platform::windows_backend
