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
