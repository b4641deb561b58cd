// SPDX-License-Identifier: Apache-2.0
#include "platform/linux/usb_topology.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "platform/linux/sysfs_files.h"

namespace qv::platform::linux_backend {

namespace {

constexpr const char* kHubClass = "09";
constexpr int kSuperSpeedMbps = 5000;

// The whole text must be a number: "480" gives 480, but "1.5", "" and "3x" give 0, which callers
// treat as a slow speed or as no port.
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
        // Interface directories carry a colon, as in "1-1:1.0"; the port directories sit inside
        // them.
        if (child.find(':') == std::string::npos) {
            continue;  // not an interface
        }
        const std::string interfacePath = hubSyspath + "/" + child;
        for (const std::string& port : directoryEntries(interfacePath)) {
            const std::string peer = realPath(interfacePath + "/" + port + "/peer");
            if (!peer.empty()) {
                // The peer resolves to a port directory such as .../2-1/2-1:1.0/2-1-port3. The
                // first dirName drops the port and the second the interface, leaving the hub. One
                // peer is enough, so the search stops at the first.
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
    // The answer must come out the same from either side. With speeds 5000 and 480, the fast hub
    // gets true and hands over to its twin, while the slow hub gets false and keeps itself, so
    // both settle on the slow one.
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

// Both twins of a pair yield one key, because each call picks the same representative before
// reading it.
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

// A sysfs folder's uevent: the node udev makes (DEVNAME, "/dev/" added
// where the kernel leaves it out) and the DEVTYPE.
struct DeviceEvent {
    std::string devNode;
    std::string devType;
};

DeviceEvent readDeviceEvent(const std::string& folder) {
    DeviceEvent event;
    std::ifstream in(folder + "/uevent");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("DEVNAME=", 0) == 0 && line.size() > 8) {
            const std::string name = line.substr(8);
            event.devNode = name.rfind("/dev/", 0) == 0 ? name : "/dev/" + name;
        } else if (line.rfind("DEVTYPE=", 0) == 0) {
            event.devType = line.substr(8);
        }
    }
    return event;
}

std::string genericNodeOf(const std::string& scsiDevice) {
    const std::string dir = scsiDevice + "/scsi_generic";
    for (const std::string& name : directoryEntries(dir)) {
        std::string node = readDeviceEvent(dir + "/" + name).devNode;
        if (!node.empty()) {
            return node;
        }
    }
    return "";
}

constexpr const char* kBlockClass = "/sys/class/block";

struct BlockDeviceEvent {
    std::string syspath;  // canonical, under /sys/devices
    std::string devNode;
    std::string devType;
};

BlockDeviceEvent readBlockDeviceEvent(const std::string& classEntry) {
    BlockDeviceEvent block;
    const std::string link = liveLink(classEntry);
    if (link.empty()) {
        return block;
    }
    // Class entries link relatively into /sys/devices: resolved by hand,
    // where a realpath() would read every folder of the way.
    block.syspath = link.front() == '/'
                        ? realPath(classEntry)
                        : (std::filesystem::path(kBlockClass) / link).lexically_normal().string();
    const DeviceEvent event = readDeviceEvent(block.syspath);
    block.devNode = event.devNode;
    block.devType = event.devType;
    return block;
}

bool isNumberList(std::string_view name, char separator, std::size_t count) {
    std::size_t numbers = 0;
    bool digit = false;
    for (const char c : name) {
        if (std::isdigit(static_cast<unsigned char>(c)) != 0) {
            digit = true;
        } else if (c == separator && digit) {
            ++numbers;
            digit = false;
        } else {
            return false;
        }
    }
    return digit && numbers + 1 == count;
}

// "2-1.3": bus, dash, port path.
bool isUsbDeviceName(std::string_view name) {
    const auto dash = name.find('-');
    if (dash == std::string_view::npos || dash == 0 ||
        !isNumberList(name.substr(0, dash), '-', 1)) {
        return false;
    }
    const std::string_view ports = name.substr(dash + 1);
    return !ports.empty() &&
           isNumberList(ports, '.', std::count(ports.begin(), ports.end(), '.') + 1);
}

// A root hub ("usb2") or a hub ("2-1"): USB devices hang below their hub.
bool isUsbDeviceParentName(std::string_view name) {
    return name.rfind("usb", 0) == 0 ? isNumberList(name.substr(3), '.', 1) : isUsbDeviceName(name);
}

struct UsbDiskPlace {
    std::string usbDevice;   // its sysname, "" when the disk is not on USB
    std::string scsiDevice;  // its folder, "" when none
};

// The kernel names every folder on a disk's way from the controller by its
// kind, so the USB device and the SCSI device above a disk are read off its
// path, with no file opened for it.
UsbDiskPlace placeOf(const std::string& syspath) {
    UsbDiskPlace place;
    std::string folder = dirName(syspath);
    while (folder.size() > 1 && place.usbDevice.empty()) {
        const std::string name = baseName(folder);
        const std::string parent = dirName(folder);
        if (place.scsiDevice.empty() && isNumberList(name, ':', 4) &&
            baseName(parent).rfind("target", 0) == 0) {
            place.scsiDevice = folder;
        } else if (isUsbDeviceName(name) && isUsbDeviceParentName(baseName(parent))) {
            place.usbDevice = name;
        }
        folder = parent;
    }
    return place;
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

std::vector<UsbDisk> listUsbDisks() {
    std::vector<UsbDisk> disks;
    for (const std::string& name : directoryEntries(kBlockClass)) {
        const BlockDeviceEvent block = readBlockDeviceEvent(std::string(kBlockClass) + "/" + name);
        if (block.devType != "disk" || block.syspath.empty()) {
            continue;
        }
        const UsbDiskPlace place = placeOf(block.syspath);
        if (place.usbDevice.empty()) {
            continue;
        }
        std::string node = place.scsiDevice.empty() ? "" : genericNodeOf(place.scsiDevice);
        if (node.empty()) {
            node = block.devNode;
        }
        if (node.empty()) {
            continue;
        }
        disks.push_back({node, place.usbDevice, block.syspath});
    }
    std::sort(disks.begin(), disks.end(), [](const UsbDisk& a, const UsbDisk& b) {
        return naturalLess(a.diskSyspath, b.diskSyspath);
    });
    return disks;
}

UdevDevicePtr findUsbDevice(udev* context, const std::string& usbDeviceId) {
    // A sysname is a single path element, so a name with a slash is turned away before udev sees
    // it.
    if (usbDeviceId.empty() || usbDeviceId.find('/') != std::string::npos) {
        return nullptr;
    }
    UdevDevicePtr device(
        udev_device_new_from_subsystem_sysname(context, "usb", usbDeviceId.c_str()));
    // Interfaces such as "2-1:1.0" share the "usb" subsystem, so the device type has to be checked
    // as well.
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
    // The nearest USB device above a device is the hub it is plugged into. A root hub has none
    // above it and gives nullopt. The extra reference lets hub be kept and replaced independently
    // of device.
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
        // If the port link or its peer does not resolve, the result is 0 and the device's own port
        // number stays in use with the twin's key.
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
    // Narrows the scan to hubs; the subsystem match alone would also bring in every other USB
    // device and interface.
    udev_enumerate_add_match_sysattr(enumerate.get(), "bDeviceClass", kHubClass);
    udev_enumerate_scan_devices(enumerate.get());
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate.get())) {
        UdevDevicePtr hub(udev_device_new_from_syspath(context, udev_list_entry_get_name(entry)));
        // The canonical key is compared, not the hub's own, so either twin being present is enough
        // to find the pair.
        if (hub && isUsbDevice(hub.get()) && canonicalKey(context, hub.get()) == hubKey) {
            return true;
        }
    }
    return false;
}

}  // namespace qv::platform::linux_backend
