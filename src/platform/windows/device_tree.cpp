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

#include "platform/text_codec.h"
#include "platform/windows/device_tree.h"
#include "platform/windows/error_map.h"
#include "platform/windows/location_path.h"
#include "platform/windows/wide_text.h"

namespace qv::platform::windows_backend {
namespace {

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
    DeviceInfoSet(const DeviceInfoSet&) = delete;
    DeviceInfoSet& operator=(const DeviceInfoSet&) = delete;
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
    ULONG size = 0;
    ::CM_Get_DevNode_PropertyW(node, &key, &type, nullptr, &size, 0);
    if (size == 0) {
        return {};
    }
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
    SP_DEVICE_INTERFACE_DATA iface{};
    iface.cbSize = sizeof iface;
    if (!::SetupDiEnumDeviceInterfaces(set.get(), nullptr, &interfaceClass, index, &iface)) {
        end = true;
        return false;
    }
    DWORD needed = 0;
    ::SetupDiGetDeviceInterfaceDetailW(set.get(), &iface, nullptr, 0, &needed, nullptr);
    // DWORDs: the detail record must be aligned for its cbSize.
    std::vector<DWORD> buffer(needed / sizeof(DWORD) + 1);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.data());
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

}  // namespace

PlatformError listUsbDiskInterfaces(std::vector<UsbDiskInterface>& out) {
    out.clear();
    const DeviceInfoSet set(GUID_DEVINTERFACE_DISK);
    if (!set.valid()) {
        return errorFromWindows(::GetLastError());
    }
    bool end = false;
    for (DWORD index = 0; !end; ++index) {
        std::string path;
        DEVINST node = 0;
        if (!interfaceAt(set, GUID_DEVINTERFACE_DISK, index, path, node, end)) {
            continue;
        }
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
    return node ? utf8FromWide(stringProperty(*node, DEVPKEY_Device_LocationInfo).c_str())
                : std::string();
}

bool hubWithLocationPathPresent(const std::string& locationPath) {
    const DeviceInfoSet set(GUID_DEVINTERFACE_USB_HUB);
    bool end = false;
    for (DWORD index = 0; set.valid() && !end; ++index) {
        std::string path;
        DEVINST node = 0;
        if (!interfaceAt(set, GUID_DEVINTERFACE_USB_HUB, index, path, node, end)) {
            continue;
        }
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
    return ::CMP_WaitNoPendingInstallEvents(0) == WAIT_OBJECT_0;
}

}  // namespace qv::platform::windows_backend
