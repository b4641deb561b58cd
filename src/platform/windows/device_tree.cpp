// SPDX-License-Identifier: Apache-2.0
// The GUIDs and property keys are defined here, once (initguid.h).
#include <windows.h>
// After windows.h, which they need; initguid.h first of them.
#include <initguid.h>
// (clang-format keeps this order)
#include <cfgmgr32.h>
#include <devpkey.h>
#include <setupapi.h>
#include <usbiodef.h>
#include <winioctl.h>
// After winioctl.h (CTL_CODE).
#include <usbioctl.h>

#include "platform/text_codec.h"
#include "platform/windows/device_tree.h"
#include "platform/windows/error_map.h"
#include "platform/windows/location_path.h"
#include "platform/windows/wide_text.h"

namespace qv::platform::windows_backend {
namespace {

// Answers questions about USB devices by moving between instance ID text, device nodes and
// interface paths. Listing disks and searching for a hub walk a DeviceInfoSet with interfaceAt,
// while questions about one device start at nodeOf, which turns its instance ID into a node. The
// longest path is locateUsbPort: from the device's location path to its parent hub, then to the
// hub driver's port record, then to the companion hub's node. Nothing is cached, so each call asks
// the system again.
class DeviceInfoSet {
  public:
    explicit DeviceInfoSet(const GUID& interfaceClass)
        : set_(::SetupDiGetClassDevsW(&interfaceClass, nullptr, nullptr,
                                      DIGCF_PRESENT | DIGCF_DEVICEINTERFACE)) {}
    ~DeviceInfoSet() {
        if (valid()) {
            ::SetupDiDestroyDeviceInfoList(set_);
        }
    }
    // A copy would destroy the same set twice.
    DeviceInfoSet(const DeviceInfoSet&) = delete;
    DeviceInfoSet& operator=(const DeviceInfoSet&) = delete;
    // SetupDiGetClassDevsW reports failure as INVALID_HANDLE_VALUE, not as null.
    bool valid() const { return set_ != INVALID_HANDLE_VALUE; }
    HDEVINFO get() const { return set_; }

  private:
    HDEVINFO set_;
};

std::string instanceIdOf(DEVINST node) {
    wchar_t id[MAX_DEVICE_ID_LEN + 1] = {};
    if (::CM_Get_Device_IDW(node, id, MAX_DEVICE_ID_LEN, 0) != CR_SUCCESS) {
        return {};
    }
    return utf8FromWide(id);
}

std::optional<DEVINST> nodeOf(const std::string& instanceId) {
    // A local copy, because the locate call takes a non-const pointer. An empty ID must be stopped
    // here: CM_Locate_DevNodeW would take it as the root of the device tree and succeed.
    std::wstring id = wideFromUtf8(instanceId);
    DEVINST node = 0;
    if (id.empty() ||
        ::CM_Locate_DevNodeW(&node, id.data(), CM_LOCATE_DEVNODE_NORMAL) != CR_SUCCESS) {
        return std::nullopt;
    }
    return node;
}

// The USB device a disk hangs below: up through the storage nodes and a
// composite device's interface node.
std::optional<std::string> usbDeviceAbove(DEVINST node) {
    // The search starts at the parent, so the node passed in is not tested itself. Eight steps
    // bound the climb; reaching the root earlier ends it through the failing CM_Get_Parent.
    for (int depth = 0; depth < 8; ++depth) {
        DEVINST parent = 0;
        if (::CM_Get_Parent(&parent, node, 0) != CR_SUCCESS) {
            return std::nullopt;
        }
        std::string id = instanceIdOf(parent);
        if (usbNodeKind(id) == UsbNodeKind::kUsbDevice) {
            return id;
        }
        node = parent;
    }
    return std::nullopt;
}

std::wstring stringProperty(DEVINST node, const DEVPROPKEY& key) {
    DEVPROPTYPE type = 0;
    // The first call only asks for the size in bytes. Its status is ignored because a size still
    // at 0 already says there is nothing to read.
    ULONG size = 0;
    ::CM_Get_DevNode_PropertyW(node, &key, &type, nullptr, &size, 0);
    if (size == 0) {
        return {};
    }
    // One character more than reported: 10 bytes give 5 + 1 = 6 characters. The second call sets
    // size to the bytes really written, and the resize below cuts the spare off. Terminators
    // counted in that size stay in the result.
    std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
    size = static_cast<ULONG>(value.size() * sizeof(wchar_t));
    if (::CM_Get_DevNode_PropertyW(node, &key, &type, reinterpret_cast<PBYTE>(value.data()), &size,
                                   0) != CR_SUCCESS ||
        (type != DEVPROP_TYPE_STRING && type != DEVPROP_TYPE_STRING_LIST)) {
        return {};
    }
    value.resize(size / sizeof(wchar_t));
    return value;
}

std::vector<std::string> locationPathsOfNode(DEVINST node) {
    std::vector<std::string> paths;
    for (const std::wstring& path :
         splitMultiString(stringProperty(node, DEVPKEY_Device_LocationPaths))) {
        paths.push_back(utf8FromWide(path));
    }
    return paths;
}

// The interface path and device node of interface `index`; false at the end.
bool interfaceAt(const DeviceInfoSet& set, const GUID& interfaceClass, DWORD index,
                 std::string& path, DEVINST& node, bool& end) {
    // False has two meanings here: with end set the enumeration is over, without it only this
    // interface could not be read and the caller goes on to the next index.
    SP_DEVICE_INTERFACE_DATA iface{};
    iface.cbSize = sizeof iface;
    if (!::SetupDiEnumDeviceInterfaces(set.get(), nullptr, &interfaceClass, index, &iface)) {
        // Whatever makes the enumeration fail ends the walk, so a lasting error cannot keep the
        // callers looping.
        end = true;
        return false;
    }
    DWORD needed = 0;
    ::SetupDiGetDeviceInterfaceDetailW(set.get(), &iface, nullptr, 0, &needed, nullptr);
    // DWORDs: the detail record must be aligned for its cbSize.
    std::vector<DWORD> buffer(needed / sizeof(DWORD) + 1);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.data());
    // The size of the fixed structure, not of the buffer; SetupAPI rejects any other value. The
    // buffer's size goes in as a separate argument.
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    SP_DEVINFO_DATA info{};
    info.cbSize = sizeof info;
    if (needed == 0 || !::SetupDiGetDeviceInterfaceDetailW(
                           set.get(), &iface, detail,
                           static_cast<DWORD>(buffer.size() * sizeof(DWORD)), nullptr, &info)) {
        return false;
    }
    path = utf8FromWide(detail->DevicePath);
    node = info.DevInst;
    return true;
}

// The interface path of a hub's device node, "" when it has none.
std::wstring hubInterfaceOf(DEVINST hub) {
    std::wstring id = wideFromUtf8(instanceIdOf(hub));
    GUID hubClass = GUID_DEVINTERFACE_USB_HUB;
    ULONG length = 0;
    // The length counts characters including the closing NUL, so 1 means an empty list.
    if (id.empty() ||
        ::CM_Get_Device_Interface_List_SizeW(&length, &hubClass, id.data(),
                                             CM_GET_DEVICE_INTERFACE_LIST_PRESENT) != CR_SUCCESS ||
        length <= 1) {
        return {};
    }
    std::wstring list(length, L'\0');
    if (::CM_Get_Device_Interface_ListW(&hubClass, id.data(), list.data(), length,
                                        CM_GET_DEVICE_INTERFACE_LIST_PRESENT) != CR_SUCCESS) {
        return {};
    }
    const std::vector<std::wstring> paths = splitMultiString(list);
    // A hub with several interfaces is represented by the first one listed.
    return paths.empty() ? std::wstring() : paths.front();
}

std::optional<DEVINST> nodeOfInterface(const std::wstring& path) {
    // An empty set, into which the one interface is opened by its path; the node is then read from
    // the device record that comes with it.
    const HDEVINFO set = ::SetupDiCreateDeviceInfoList(nullptr, nullptr);
    if (set == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    std::optional<DEVINST> node;
    SP_DEVICE_INTERFACE_DATA iface{};
    iface.cbSize = sizeof iface;
    SP_DEVINFO_DATA info{};
    info.cbSize = sizeof info;
    // The detail call gets no buffer, so ERROR_INSUFFICIENT_BUFFER is the expected outcome and
    // info is filled in all the same. Other errors leave node empty.
    if (::SetupDiOpenDeviceInterfaceW(set, path.c_str(), 0, &iface) &&
        (::SetupDiGetDeviceInterfaceDetailW(set, &iface, nullptr, 0, nullptr, &info) ||
         ::GetLastError() == ERROR_INSUFFICIENT_BUFFER) &&
        info.DevInst != 0) {
        node = info.DevInst;
    }
    ::SetupDiDestroyDeviceInfoList(set);
    return node;
}

// The defaults stand for "not known": companionPort 0 means that no companion was reported.
struct PortConnector {
    bool superSpeed = false;
    int companionPort = 0;
    std::wstring companionHub;  // the companion hub's symbolic link
};

// What the hub driver says of one of its ports (Windows 8 and later).
std::optional<PortConnector> portConnectorOf(const std::wstring& hubInterface, int port) {
    const HANDLE hub = ::CreateFileW(hubInterface.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, 0, nullptr);
    if (hub == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    // From here on a value is returned even when a query fails; the fields that query would have
    // set keep their defaults.
    PortConnector out;
    DWORD returned = 0;
    USB_NODE_CONNECTION_INFORMATION_EX_V2 speeds{};
    speeds.ConnectionIndex = static_cast<ULONG>(port);
    speeds.Length = sizeof speeds;
    // The same record is input and output: these bits name the protocols asked about, and the
    // driver overwrites them with those the port supports.
    speeds.SupportedUsbProtocols.Usb110 = 1;
    speeds.SupportedUsbProtocols.Usb200 = 1;
    speeds.SupportedUsbProtocols.Usb300 = 1;
    if (::DeviceIoControl(hub, IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX_V2, &speeds,
                          sizeof speeds, &speeds, sizeof speeds, &returned, nullptr)) {
        out.superSpeed = speeds.SupportedUsbProtocols.Usb300 != 0;
    }
    // The record ends in a name of variable length. This fixed-size query serves to learn
    // ActualLength, and the full record is read only when it is longer than the fixed part.
    USB_PORT_CONNECTOR_PROPERTIES head{};
    head.ConnectionIndex = static_cast<ULONG>(port);
    if (::DeviceIoControl(hub, IOCTL_USB_GET_PORT_CONNECTOR_PROPERTIES, &head, sizeof head, &head,
                          sizeof head, &returned, nullptr) &&
        head.ActualLength > sizeof head) {
        // ULONGs: the record must be aligned for its first member.
        std::vector<ULONG> buffer(head.ActualLength / sizeof(ULONG) + 1);
        auto* whole = reinterpret_cast<USB_PORT_CONNECTOR_PROPERTIES*>(buffer.data());
        // The new buffer starts zeroed, so the port has to be given again.
        whole->ConnectionIndex = static_cast<ULONG>(port);
        const DWORD size = static_cast<DWORD>(buffer.size() * sizeof(ULONG));
        if (::DeviceIoControl(hub, IOCTL_USB_GET_PORT_CONNECTOR_PROPERTIES, whole, size, whole,
                              size, &returned, nullptr) &&
            whole->CompanionPortNumber != 0) {
            // Characters that fit between the start of the name and the end of the buffer, so
            // wcsnlen stops there even without a NUL. With the name at offset 16, an ActualLength
            // of 118 gives 30 ULONGs or 120 bytes, and room for (120 - 16) / 2 = 52 characters.
            const std::size_t room =
                (size - offsetof(USB_PORT_CONNECTOR_PROPERTIES, CompanionHubSymbolicLinkName)) /
                sizeof(WCHAR);
            out.companionPort = whole->CompanionPortNumber;
            out.companionHub.assign(whole->CompanionHubSymbolicLinkName,
                                    ::wcsnlen(whole->CompanionHubSymbolicLinkName, room));
        }
    }
    ::CloseHandle(hub);
    return out;
}

}  // namespace

std::optional<LocatedPort> locateUsbPort(const std::string& instanceId) {
    const std::optional<DEVINST> node = nodeOf(instanceId);
    if (!node) {
        return std::nullopt;
    }
    // The device's own hub and port are the fallback: where the hub cannot be asked or names no
    // companion, this is returned as it is.
    const std::optional<LocatedPort> own = hubPortFromLocationPaths(locationPathsOfNode(*node));
    DEVINST hub = 0;
    if (!own || ::CM_Get_Parent(&hub, *node, 0) != CR_SUCCESS) {
        return own;
    }
    const std::wstring hubInterface = hubInterfaceOf(hub);
    const std::optional<PortConnector> connector =
        hubInterface.empty() ? std::nullopt : portConnectorOf(hubInterface, own->port);
    if (!connector || connector->companionPort == 0) {
        return own;
    }
    // Stays empty when the companion hub has no node or no usable location path; highSpeedTwinPort
    // is called either way and gets the missing companion as nullopt.
    std::optional<LocatedPort> companion;
    if (const std::optional<DEVINST> twin =
            nodeOfInterface(interfacePathOfLink(connector->companionHub))) {
        if (std::optional<std::string> path = preferredLocationPath(locationPathsOfNode(*twin))) {
            companion = LocatedPort{std::move(*path), connector->companionPort};
        }
    }
    return highSpeedTwinPort(*own, connector->superSpeed, companion);
}

PlatformError listUsbDiskInterfaces(std::vector<UsbDiskInterface>& out) {
    out.clear();
    const DeviceInfoSet set(GUID_DEVINTERFACE_DISK);
    if (!set.valid()) {
        // valid() only compares the handle, so the last error is still the one left by opening the
        // set.
        return errorFromWindows(::GetLastError());
    }
    bool end = false;
    for (DWORD index = 0; !end; ++index) {
        std::string path;
        DEVINST node = 0;
        if (!interfaceAt(set, GUID_DEVINTERFACE_DISK, index, path, node, end)) {
            // Skips an unreadable interface; when end was set, the loop condition stops the walk
            // instead.
            continue;
        }
        // Disks with no USB device among the ancestors searched are left out without an error.
        if (std::optional<std::string> usb = usbDeviceAbove(node)) {
            out.push_back({std::move(path), std::move(*usb)});
        }
    }
    return kSuccess;
}

std::vector<std::string> locationPathsOf(const std::string& instanceId) {
    const std::optional<DEVINST> node = nodeOf(instanceId);
    return node ? locationPathsOfNode(*node) : std::vector<std::string>{};
}

std::string locationInformationOf(const std::string& instanceId) {
    const std::optional<DEVINST> node = nodeOf(instanceId);
    // stringProperty keeps the terminator in its result; c_str() makes the conversion stop before
    // it.
    return node ? utf8FromWide(stringProperty(*node, DEVPKEY_Device_LocationInfo).c_str())
                : std::string();
}

bool hubWithLocationPathPresent(const std::string& locationPath) {
    const DeviceInfoSet set(GUID_DEVINTERFACE_USB_HUB);
    bool end = false;
    // A set that could not be opened gives false, the same answer as no such hub.
    for (DWORD index = 0; set.valid() && !end; ++index) {
        std::string path;
        DEVINST node = 0;
        if (!interfaceAt(set, GUID_DEVINTERFACE_USB_HUB, index, path, node, end)) {
            continue;
        }
        // A hub can have several location paths, and a match with one of them is enough.
        for (const std::string& hubPath : locationPathsOfNode(node)) {
            if (equalsIgnoreAsciiCase(hubPath, locationPath)) {
                return true;
            }
        }
    }
    return false;
}

PlatformError ejectDevice(const std::string& instanceId) {
    const std::optional<DEVINST> node = nodeOf(instanceId);
    if (!node) {
        return kErrorNoSuchDevice;
    }
    // Starts as Unknown so that a change shows a veto. The call can return CR_SUCCESS although the
    // removal was vetoed, which is why success below needs both the result and an untouched veto
    // type.
    PNP_VETO_TYPE veto = PNP_VetoTypeUnknown;
    wchar_t vetoName[MAX_PATH] = {};
    const CONFIGRET result = ::CM_Request_Device_EjectW(*node, &veto, vetoName, MAX_PATH, 0);
    if (result == CR_SUCCESS && veto == PNP_VetoTypeUnknown) {
        return kSuccess;
    }
    // An open handle of another program, a driver or the user said no.
    return result == CR_SUCCESS ? kErrorAccessDenied : errorFromConfigRet(result);
}

bool noDeviceInstallPending() {
    // A timeout of 0 makes this a poll. Pending installations give WAIT_TIMEOUT and so false, as
    // does a failed wait.
    return ::CMP_WaitNoPendingInstallEvents(0) == WAIT_OBJECT_0;
}

}  // namespace qv::platform::windows_backend
