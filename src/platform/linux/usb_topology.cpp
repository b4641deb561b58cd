// SPDX-License-Identifier: Apache-2.0
#include "platform/linux/usb_topology.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "platform/linux/sysfs_files.h"

namespace qv::platform::linux_backend {

namespace {

constexpr const char* kHubClass = "09";
constexpr int kSuperSpeedMbps = 5000;

int parseInt(const std::string& text) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() ? value : 0;
}

// The port number is the last element of the kernel's devpath ("1.3" -> 3).
int portFromDevpath(const std::string& devpath) {
    const auto dot = devpath.find_last_of('.');
    return parseInt(dot == std::string::npos ? devpath : devpath.substr(dot + 1));
}

// The kernel names a port device "<hub>-port<N>".
int portFromPortDevice(const std::string& portPath) {
    const std::string name = baseName(portPath);
    const auto at = name.rfind("-port");
    return at == std::string::npos ? 0 : parseInt(name.substr(at + 5));
}

bool isSuperSpeed(udev_device* device) {
    return parseInt(attribute(device, "speed")) >= kSuperSpeedMbps;
}

// A hub's twin: the hub whose interface holds the peers of this hub's
// downstream ports. "" when the hub has none.
std::string twinHubSyspath(const std::string& hubSyspath) {
    for (const std::string& child : directoryEntries(hubSyspath)) {
        if (child.find(':') == std::string::npos) {
            continue;  // not an interface
        }
        const std::string interfacePath = hubSyspath + "/" + child;
        for (const std::string& port : directoryEntries(interfacePath)) {
            const std::string peer = realPath(interfacePath + "/" + port + "/peer");
            if (!peer.empty()) {
                return dirName(dirName(peer));
            }
        }
    }
    return "";
}

// The twin that stands for the pair: the high-speed one, which every USB 3
// hub has; the lower syspath when both are alike.
bool twinStandsForPair(udev_device* hub, udev_device* twin) {
    const bool hubSuper = isSuperSpeed(hub);
    const bool twinSuper = isSuperSpeed(twin);
    if (hubSuper != twinSuper) {
        return hubSuper;
    }
    return naturalLess(text(udev_device_get_syspath(twin)), text(udev_device_get_syspath(hub)));
}

UdevDevicePtr twinOf(udev* context, udev_device* hub) {
    const std::string twin = twinHubSyspath(text(udev_device_get_syspath(hub)));
    if (twin.empty()) {
        return nullptr;
    }
    return UdevDevicePtr(udev_device_new_from_syspath(context, twin.c_str()));
}

// udev's ID_PATH names the hub by its place (controller and port path, not
// the bus number), so it stays the same across reboots and renumbering.
// Without a udev database the sysfs devpath stands in.
std::string keyOf(udev_device* hub) {
    std::string key = property(hub, "ID_PATH");
    return key.empty() ? text(udev_device_get_devpath(hub)) : key;
}

std::string canonicalKey(udev* context, udev_device* hub) {
    UdevDevicePtr twin = twinOf(context, hub);
    if (twin && twinStandsForPair(hub, twin.get())) {
        return keyOf(twin.get());
    }
    return keyOf(hub);
}

bool isUsbDevice(udev_device* device) {
    return text(udev_device_get_subsystem(device)) == "usb" &&
           text(udev_device_get_devtype(device)) == "usb_device";
}

std::string genericNodeOf(udev* context, udev_device* scsiDevice) {
    const std::string dir = text(udev_device_get_syspath(scsiDevice)) + "/scsi_generic";
    for (const std::string& name : directoryEntries(dir)) {
        UdevDevicePtr sg(udev_device_new_from_syspath(context, (dir + "/" + name).c_str()));
        if (sg && udev_device_get_devnode(sg.get()) != nullptr) {
            return udev_device_get_devnode(sg.get());
        }
    }
    return "";
}

}  // namespace

bool naturalLess(const std::string& a, const std::string& b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const bool da = std::isdigit(static_cast<unsigned char>(a[i])) != 0;
        const bool db = std::isdigit(static_cast<unsigned char>(b[j])) != 0;
        if (da && db) {
            std::size_t ei = i;
            std::size_t ej = j;
            while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei]))) {
                ++ei;
            }
            while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej]))) {
                ++ej;
            }
            // Compare without leading zeros: shorter run is smaller.
            std::size_t si = i;
            std::size_t sj = j;
            while (si + 1 < ei && a[si] == '0') {
                ++si;
            }
            while (sj + 1 < ej && b[sj] == '0') {
                ++sj;
            }
            if (ei - si != ej - sj) {
                return ei - si < ej - sj;
            }
            const int order = a.compare(si, ei - si, b, sj, ej - sj);
            if (order != 0) {
                return order < 0;
            }
            i = ei;
            j = ej;
            continue;
        }
        if (a[i] != b[j]) {
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
        }
        ++i;
        ++j;
    }
    return a.size() - i < b.size() - j;
}

std::vector<UsbDisk> listUsbDisks(udev* context) {
    std::vector<UsbDisk> disks;
    UdevEnumeratePtr enumerate(udev_enumerate_new(context));
    if (!enumerate) {
        return disks;
    }
    udev_enumerate_add_match_subsystem(enumerate.get(), "block");
    udev_enumerate_scan_devices(enumerate.get());
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate.get())) {
        UdevDevicePtr disk(udev_device_new_from_syspath(context, udev_list_entry_get_name(entry)));
        if (!disk || text(udev_device_get_devtype(disk.get())) != "disk") {
            continue;
        }
        udev_device* usb =
            udev_device_get_parent_with_subsystem_devtype(disk.get(), "usb", "usb_device");
        if (usb == nullptr) {
            continue;
        }
        udev_device* scsi =
            udev_device_get_parent_with_subsystem_devtype(disk.get(), "scsi", "scsi_device");
        std::string node = scsi != nullptr ? genericNodeOf(context, scsi) : "";
        if (node.empty()) {
            node = text(udev_device_get_devnode(disk.get()));
        }
        if (node.empty()) {
            continue;
        }
        disks.push_back(
            {node, text(udev_device_get_sysname(usb)), text(udev_device_get_syspath(disk.get()))});
    }
    std::sort(disks.begin(), disks.end(), [](const UsbDisk& a, const UsbDisk& b) {
        return naturalLess(a.diskSyspath, b.diskSyspath);
    });
    return disks;
}

UdevDevicePtr findUsbDevice(udev* context, const std::string& usbDeviceId) {
    if (usbDeviceId.empty() || usbDeviceId.find('/') != std::string::npos) {
        return nullptr;
    }
    UdevDevicePtr device(
        udev_device_new_from_subsystem_sysname(context, "usb", usbDeviceId.c_str()));
    if (!device || !isUsbDevice(device.get())) {
        return nullptr;
    }
    return device;
}

std::optional<HubPort> hubPortOf(udev* context, const std::string& usbDeviceId) {
    UdevDevicePtr device = findUsbDevice(context, usbDeviceId);
    if (!device) {
        return std::nullopt;
    }
    UdevDevicePtr hub = holdParent(
        udev_device_get_parent_with_subsystem_devtype(device.get(), "usb", "usb_device"));
    if (!hub) {
        return std::nullopt;
    }
    int port = portFromDevpath(attribute(device.get(), "devpath"));
    if (port <= 0) {
        return std::nullopt;
    }
    UdevDevicePtr twin = twinOf(context, hub.get());
    if (twin && twinStandsForPair(hub.get(), twin.get())) {
        // Twin ports need not share numbers: follow this port's own peer.
        const std::string ownPort = realPath(text(udev_device_get_syspath(device.get())) + "/port");
        const int peerPort = ownPort.empty() ? 0 : portFromPortDevice(realPath(ownPort + "/peer"));
        if (peerPort > 0) {
            port = peerPort;
        }
        hub = std::move(twin);
    }
    return HubPort{keyOf(hub.get()), port};
}

bool hubKeyPresent(udev* context, const std::string& hubKey) {
    if (hubKey.empty()) {
        return false;
    }
    UdevEnumeratePtr enumerate(udev_enumerate_new(context));
    if (!enumerate) {
        return false;
    }
    udev_enumerate_add_match_subsystem(enumerate.get(), "usb");
    udev_enumerate_add_match_sysattr(enumerate.get(), "bDeviceClass", kHubClass);
    udev_enumerate_scan_devices(enumerate.get());
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate.get())) {
        UdevDevicePtr hub(udev_device_new_from_syspath(context, udev_list_entry_get_name(entry)));
        if (hub && isUsbDevice(hub.get()) && canonicalKey(context, hub.get()) == hubKey) {
            return true;
        }
    }
    return false;
}

}  // namespace qv::platform::linux_backend
