// SPDX-License-Identifier: Apache-2.0
#include "linux/fake_usb_tree.h"

#include <scsi/sg.h>
#include <umockdev.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qv::tests {

namespace {

// Sysfs path of the controller, without the /sys prefix that removeDevice, uevent and the
// attribute methods put in front. Both root hubs, the hubs and the bridges get their paths below
// it.
constexpr const char* kController = "/devices/pci0000:00/0000:00:14.0";
// hubRecord makes ports 1 to 4. A bridge set up on a higher port would get a port link to a
// directory that is not there.
constexpr int kHubPorts = 4;

struct HubLayout {
    std::string name;     // sysname of the hub device
    std::string syspath;  // without /sys
    std::string devpath;
    bool superSpeed;
};

// Both twins have devpath "1", because each is on port 1 of its own root hub. They differ in bus
// number, path and speed.
HubLayout layoutOf(Hub hub) {
    switch (hub) {
        case Hub::kUsb3SuperSpeed:
            return {"2-1", std::string(kController) + "/usb2/2-1", "1", true};
        case Hub::kUsb3HighSpeed:
            return {"1-1", std::string(kController) + "/usb1/1-1", "1", false};
        case Hub::kUsb2:
            return {"1-2", std::string(kController) + "/usb1/1-2", "2", false};
    }
    // Reached just for a value outside the enumerators; it gives empty strings and superSpeed
    // false.
    return {};
}

// sdqa is 8:16, sdqb 8:32...
int diskMinor(const std::string& disk) {
    // Works from the last letter alone: 'a' gives 16 * 1 = 16 and 'b' gives 32. Steps of 16 leave
    // room for partition minors, so sdqa1 is 16 + 1 = 17, and minor 0 stays free for sdp.
    return 16 * (disk.back() - 'a' + 1);
}

// udev's escaping of labels in ID_FS_LABEL_ENC.
std::string udevEscape(const std::string& label) {
    std::string out;
    for (char c : label) {
        // Only the space is escaped: "QV DISK" becomes QV\x20DISK, with a single backslash in the
        // record.
        if (c == ' ') {
            out += "\\x20";
        } else {
            out += c;
        }
    }
    return out;
}

// Builds umockdev records from the leaves up: the ports, the hub's interface, then the hub device.
// `peers` maps a port number of this hub to the relative target of its peer link.
std::string hubRecord(const HubLayout& hub, const std::string& key,
                      const std::map<int, std::string>& peers) {
    std::ostringstream r;
    const std::string interface = hub.syspath + "/" + hub.name + ":1.0";
    for (int port = 1; port <= kHubPorts; ++port) {
        r << "P: " << interface << "/" << hub.name << "-port" << port << "\n"
          << "E: DEVTYPE=usb_port\nE: SUBSYSTEM=usb\n";
        // A port missing from the map gets no peer link. The USB 2 hub passes an empty map, so
        // none of its ports has one.
        if (auto it = peers.find(port); it != peers.end()) {
            r << "L: peer=" << it->second << "\n";
        }
        r << "\n";
    }
    r << "P: " << interface << "\nE: DEVTYPE=usb_interface\nE: SUBSYSTEM=usb\n"
      << "A: bInterfaceClass=09\n\n";
    // ID_PATH is set on the hubs and root hubs but not on a bridge, so the key of a bridge's hub
    // has to be found by going up from the bridge.
    r << "P: " << hub.syspath << "\nE: DEVTYPE=usb_device\nE: SUBSYSTEM=usb\n"
      << "E: ID_PATH=" << key << "\nA: devpath=" << hub.devpath
      << "\nA: speed=" << (hub.superSpeed ? 5000 : 480) << "\nA: bDeviceClass=09\n\n";
    return r.str();
}

// Both root hubs carry the same ID_PATH, that of the controller, and devpath 0. Bus name and speed
// tell them apart.
std::string rootHubRecord(const std::string& name, bool superSpeed) {
    std::ostringstream r;
    r << "P: " << kController << "/" << name << "\nE: DEVTYPE=usb_device\nE: SUBSYSTEM=usb\n"
      << "E: ID_PATH=pci-0000:00:14.0\nA: devpath=0\nA: speed=" << (superSpeed ? 5000 : 480)
      << "\nA: bDeviceClass=09\n\n";
    return r.str();
}

std::uint32_t be32(const std::uint8_t* p) {
    // The casts come before the shifts because a byte would otherwise be promoted to a signed int,
    // and 0x80 or more shifted by 24 does not fit there. Bytes 00 01 00 00 give 65536.
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// Turns the reply into a failed SCSI command: sense bytes for the caller plus the status fields
// that announce them. The ioctl itself still succeeds.
void putSense(UMockdevIoctlData* header, sg_io_hdr_t* h) {
    // The sense written here is 18 bytes long. With less room nothing is written and the status
    // fields keep the zeros that answer() set.
    if (h->mx_sb_len < 18) {
        return;
    }
    UMockdevIoctlData* sense =
        umockdev_ioctl_data_resolve(header, offsetof(sg_io_hdr_t, sbp), h->mx_sb_len, nullptr);
    if (sense == nullptr) {
        return;
    }
    std::memset(sense->data, 0, static_cast<std::size_t>(sense->data_len));
    sense->data[0] = 0x70;  // current error, fixed format
    sense->data[2] = 0x05;  // ILLEGAL REQUEST
    // Additional sense length: 10 bytes follow byte 7, so 8 + 10 = 18, which matches sb_len_wr
    // below.
    sense->data[7] = 10;
    sense->data[12] = 0x20;  // invalid command operation code
    h->sb_len_wr = 18;
    h->status = 0x02;  // CHECK CONDITION
    // The SCSI status shifted right by one: 0x02 gives 0x01.
    h->masked_status = 0x01;
    h->driver_status = 0x08;  // DRIVER_SENSE
}

// The bridge's side of one SG_IO.
void answer(BridgeState& state, UMockdevIoctlData* header, sg_io_hdr_t* h) {
    // cmdp and dxferp are addresses in the caller's memory, so the command and the data buffer are
    // reached through copies that umockdev resolves.
    UMockdevIoctlData* cdbData =
        umockdev_ioctl_data_resolve(header, offsetof(sg_io_hdr_t, cmdp), h->cmd_len, nullptr);
    UMockdevIoctlData* buffer = nullptr;
    // A command without a data phase has no buffer to resolve. `data` then stays null, and the
    // branches below test for that before they touch it.
    if (h->dxfer_len > 0) {
        buffer = umockdev_ioctl_data_resolve(header, offsetof(sg_io_hdr_t, dxferp), h->dxfer_len,
                                             nullptr);
    }
    h = reinterpret_cast<sg_io_hdr_t*>(header->data);  // resolving may move the copy
    const std::uint8_t* cdb = cdbData->data;
    std::uint8_t* data = buffer != nullptr ? buffer->data : nullptr;
    const std::uint32_t length = h->dxfer_len;
    // Recorded before the command is examined, so tests also see requests that are then refused
    // with sense data.
    state.requests.push_back(
        {std::vector<std::uint8_t>(cdb, cdb + h->cmd_len), h->dxfer_direction, length, h->timeout});
    // Start from full success with nothing left untransferred; putSense is the one place below
    // that turns this into a failure.
    h->status = 0;
    h->host_status = 0;
    h->driver_status = 0;
    h->resid = 0;
    h->sb_len_wr = 0;

    // The length test comes first and guards the rest: with 16 bytes known to be there, bytes 12
    // to 15 can be compared with the signature.
    const bool vendor = h->cmd_len == 16 && cdb[0] == 0xFC;
    const bool identify = vendor && cdb[1] == 0x00 && std::memcmp(cdb + 12, "INQU", 4) == 0;
    const bool command = vendor && cdb[1] == 0x01 && std::memcmp(cdb + 12, "QV8X", 4) == 0;
    // The name starts at byte 18 and has 8 characters, so the reply needs 26 bytes. An identify
    // with a smaller or absent buffer falls through to the sense reply below.
    if (identify && data != nullptr && length >= 26) {
        std::memset(data, 0, length);
        // The model code goes out high byte first: 0xD106 becomes D1 06.
        data[0] = static_cast<std::uint8_t>(state.modelCode >> 8);
        data[1] = static_cast<std::uint8_t>(state.modelCode);
        std::memcpy(data + 18, "Quorvane", 8);
        return;
    }
    if (!command) {
        putSense(header, h);
        return;
    }
    const std::uint32_t address = be32(cdb + 4);
    switch (cdb[2]) {
        case 0x01:  // USB link
            if (data != nullptr) {
                std::memset(data, 0, length);
                // The link state is bit 7 of byte 0; the rest of the reply stays zero.
                data[0] = state.usb3Link ? 0x80 : 0x00;
            }
            return;
        case 0x02:  // flash read (byte 3 = 0) or write (1), NOR: a write clears bits
            for (std::uint32_t i = 0; i < length && data != nullptr; ++i) {
                // Addresses wrap at the end of the flash. With 64 KiB, a two-byte transfer at
                // 0xFFFF touches 0xFFFF and then 0. A test that replaces the vector must not leave
                // it empty, as its size is the divisor.
                const std::size_t at = (address + i) % state.flash.size();
                if (cdb[3] == 0) {
                    data[i] = state.flash[at];
                } else {
                    // 0x0F written over 0xF0 leaves 0x00. Bits return to 1 only through the erase
                    // command, so a write without an erase shows up as wrong content.
                    state.flash[at] &= data[i];
                }
            }
            return;
        case 0x03:  // erase
            // Byte 3 = 0xFF erases the whole flash, any other value the first 4096 bytes; the
            // address is not used. The flash must therefore hold at least 4096 bytes.
            std::fill(state.flash.begin(),
                      cdb[3] == 0xFF ? state.flash.end() : state.flash.begin() + 4096, 0xFF);
            return;
        case 0x04:  // status: byte 0 = 0 when idle
            if (data != nullptr) {
                std::memset(data, 0, length);
                // busyPolls = 2 makes the next status reads answer 1, 1, 0. A status request
                // without a buffer does not use up a poll.
                data[0] = state.busyPolls > 0 ? 1 : 0;
                state.busyPolls = std::max(0, state.busyPolls - 1);
            }
            return;
        // Both succeed without changing the state; usb3Link stays as it was. A test can find them
        // in the recorded requests.
        case 0x0D:  // relink
        case 0x16:  // prepare flash
            return;
        default:
            putSense(header, h);
    }
}

// Signal handler behind each sg node. FALSE leaves the ioctl to umockdev, TRUE says it was
// completed here, so each path that returns TRUE completes the client exactly once.
gboolean onIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer user) {
    auto& state = *static_cast<BridgeState*>(user);
    if (umockdev_ioctl_client_get_request(client) != SG_IO) {
        return FALSE;
    }
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    // `arg` holds the pointer passed to ioctl(); resolving at offset 0 follows it to the
    // sg_io_hdr.
    UMockdevIoctlData* header = umockdev_ioctl_data_resolve(arg, 0, sizeof(sg_io_hdr_t), nullptr);
    // Held until the reply is complete. answer() and putSense() take no lock themselves and rely
    // on this one.
    std::lock_guard lock(state.mutex);
    if (header == nullptr) {
        umockdev_ioctl_client_complete(client, -1, EFAULT);
        return TRUE;
    }
    // Tested before answer(), so requests to a bridge that is gone are not recorded.
    if (state.gone) {
        umockdev_ioctl_client_complete(client, -1, ENODEV);
        return TRUE;
    }
    answer(state, header, reinterpret_cast<sg_io_hdr_t*>(header->data));
    // The result is 0 even when the reply holds CHECK CONDITION: as with the real driver, a SCSI
    // failure is reported in the header, not by ioctl().
    umockdev_ioctl_client_complete(client, 0, 0);
    return TRUE;
}

}  // namespace

struct FakeUsbTree::Impl {
    UMockdevTestbed* bench = nullptr;
    // One reference per attached handler is owned here and dropped in the destructor.
    std::vector<UMockdevIoctlBase*> handlers;
    // The handlers hold raw pointers to these states, so this list keeps them alive for as long as
    // the tree exists.
    std::vector<std::shared_ptr<BridgeState>> states;
    // Held by pointer so that the references addBridge returns stay valid when the vector grows.
    std::vector<std::unique_ptr<FakeBridge>> bridges;
    // Host, sg and disk counters are shared by the bridges, so no name repeats within a bench.
    // host0 belongs to the internal disk.
    int nextHost = 6;
    // Node names no PC has: once a node leaves the bench, an open of its
    // path reaches the real /dev, which must not hold a disk of that name.
    int nextSg = 200;
    char nextDisk = 'a';
    // Mount lines so far; mount() rewrites the whole file from this text.
    std::string mountInfo;
    int nextMountId = 100;

    void add(const std::string& record) {
        GError* error = nullptr;
        if (!umockdev_testbed_add_from_string(bench, record.c_str(), &error)) {
            // The message is copied before g_clear_error frees the error that owns it.
            const std::string message = error != nullptr ? error->message : "?";
            g_clear_error(&error);
            throw std::runtime_error("umockdev: " + message);
        }
    }
};

bool FakeUsbTree::active() const {
    return umockdev_in_mock_environment() != 0;
}

FakeUsbTree::FakeUsbTree() : impl_(std::make_unique<Impl>()) {
    impl_->bench = umockdev_testbed_new();
    const HubLayout superSpeed = layoutOf(Hub::kUsb3SuperSpeed);
    const HubLayout highSpeed = layoutOf(Hub::kUsb3HighSpeed);
    // Twin ports 3 and 4 are crossed: a real hub may number its twins apart.
    const std::map<int, int> crossing{{1, 1}, {2, 2}, {3, 4}, {4, 3}};
    std::map<int, std::string> toHigh;
    std::map<int, std::string> toSuper;
    for (auto [ss, hs] : crossing) {
        // The link is in the port's own directory, so four steps up pass the interface, the hub
        // and the root hub and reach the controller. By the crossing, 2-1-port3 points to
        // 1-1-port4, and 1-1-port4 points back to 2-1-port3.
        toHigh[ss] = "../../../../usb1/1-1/1-1:1.0/1-1-port" + std::to_string(hs);
        toSuper[hs] = "../../../../usb2/2-1/2-1:1.0/2-1-port" + std::to_string(ss);
    }
    impl_->add(rootHubRecord("usb1", false) + rootHubRecord("usb2", true));
    impl_->add(hubRecord(highSpeed, kUsb3HubKey, toSuper));
    impl_->add(hubRecord(superSpeed, kUsb3SuperSpeedKey, toHigh));
    impl_->add(hubRecord(layoutOf(Hub::kUsb2), kUsb2HubKey, {}));
}

// The handlers' user pointers stay valid throughout this body, since impl_ and the states in it
// are destroyed after it.
FakeUsbTree::~FakeUsbTree() {
    g_object_unref(impl_->bench);
    for (UMockdevIoctlBase* handler : impl_->handlers) {
        g_object_unref(handler);
    }
}

// Gathers the records of the bridge and its disks in one string, adds them, then attaches an ioctl
// handler to each sg node. Throws std::runtime_error when umockdev refuses a step. The caller
// picks a free port; this is not checked.
FakeBridge& FakeUsbTree::addBridge(const BridgeSetup& setup) {
    const HubLayout hub = layoutOf(setup.hub);
    auto bridge = std::make_unique<FakeBridge>();
    bridge->usbId = hub.name + "." + std::to_string(setup.port);
    bridge->syspath = hub.syspath + "/" + bridge->usbId;
    bridge->state = std::make_shared<BridgeState>();
    bridge->state->modelCode = setup.modelCode;
    bridge->state->usb3Link = hub.superSpeed;

    const int host = impl_->nextHost++;
    const std::string interface = bridge->syspath + "/" + bridge->usbId + ":1.0";
    const std::string target =
        interface + "/host" + std::to_string(host) + "/target" + std::to_string(host) + ":0:0";
    std::ostringstream r;
    // The LUNs share one host and target and differ in the last number. The first bridge's second
    // disk is 6:0:0:1 with sdqb, 8:32 and sg201.
    for (int lun = 0; lun < setup.disks; ++lun) {
        const std::string scsi =
            target + "/" + std::to_string(host) + ":0:0:" + std::to_string(lun);
        const std::string disk = std::string("sdq") + impl_->nextDisk++;
        const int minor = diskMinor(disk);
        const int sg = impl_->nextSg++;
        const std::string diskPath = scsi + "/block/" + disk;
        // The partition is 64 sectors smaller than the disk: 2048 gives 1984. `sectors` is
        // unsigned, so it must be more than 64 here.
        if (setup.withPartition) {
            const std::string part = diskPath + "/" + disk + "1";
            r << "P: " << part << "\nN: " << disk << "1\nE: DEVNAME=/dev/" << disk
              << "1\nE: DEVTYPE=partition\nE: SUBSYSTEM=block\nE: MAJOR=8\nE: MINOR=" << minor + 1
              << "\nE: ID_FS_USAGE=filesystem\nE: ID_FS_TYPE=vfat\nE: ID_FS_VERSION=FAT32"
              << "\nE: ID_FS_LABEL_ENC=" << udevEscape(setup.label) << "\nA: dev=8:" << minor + 1
              << "\nA: partition=1\nA: size=" << setup.sectors - 64 << "\n\n";
            bridge->partitionSyspaths.push_back(part);
        }
        r << "P: " << diskPath << "\nN: " << disk << "\nE: DEVNAME=/dev/" << disk
          << "\nE: DEVTYPE=disk\nE: SUBSYSTEM=block\nE: MAJOR=8\nE: MINOR=" << minor
          << "\nE: ID_BUS=usb\nA: dev=8:" << minor << "\nA: size=" << setup.sectors << "\n\n";
        r << "P: " << scsi << "/scsi_generic/sg" << sg << "\nN: sg" << sg << "\nE: DEVNAME=/dev/sg"
          << sg << "\nE: SUBSYSTEM=scsi_generic\nE: MAJOR=21\nE: MINOR=" << sg
          << "\nA: dev=21:" << sg << "\n\n";
        r << "P: " << scsi << "\nE: DEVTYPE=scsi_device\nE: SUBSYSTEM=scsi\n\n";
        // The lists are filled in LUN order, so one index means the same disk in sgNodes,
        // diskNames and diskSyspaths.
        bridge->sgNodes.push_back("/dev/sg" + std::to_string(sg));
        bridge->diskNames.push_back(disk);
        bridge->diskSyspaths.push_back(diskPath);
    }
    r << "P: " << target << "\nE: DEVTYPE=scsi_target\nE: SUBSYSTEM=scsi\n\n";
    r << "P: " << interface << "/host" << host << "\nE: DEVTYPE=scsi_host\nE: SUBSYSTEM=scsi\n\n";
    r << "P: " << interface << "\nE: DEVTYPE=usb_interface\nE: SUBSYSTEM=usb\n"
      << "A: bInterfaceClass=08\n\n";
    // The port link goes from the bridge to its port below the hub's interface. On the USB 3 hub,
    // that port's peer link then leads to the twin.
    r << "P: " << bridge->syspath
      << "\nE: DEVTYPE=usb_device\nE: SUBSYSTEM=usb\nA: devpath=" << hub.devpath << "."
      << setup.port << "\nA: speed=" << (hub.superSpeed ? 5000 : 480) << "\nA: remove=\nL: port=../"
      << hub.name << ":1.0/" << hub.name << "-port" << setup.port << "\n\n";
    impl_->add(r.str());

    // The handlers of one bridge share its state, so its LUNs see the same flash and the same list
    // of requests.
    for (const std::string& node : bridge->sgNodes) {
        UMockdevIoctlBase* handler = umockdev_ioctl_base_new();
        g_signal_connect(handler, "handle-ioctl", G_CALLBACK(onIoctl), bridge->state.get());
        GError* error = nullptr;
        if (!umockdev_testbed_attach_ioctl(impl_->bench, node.c_str(), handler, &error)) {
            g_clear_error(&error);
            g_object_unref(handler);
            throw std::runtime_error("umockdev: cannot attach to " + node);
        }
        impl_->handlers.push_back(handler);
    }
    // The state is copied into the list before the bridge is moved; after the move the local
    // pointer is null.
    impl_->states.push_back(bridge->state);
    impl_->bridges.push_back(std::move(bridge));
    return *impl_->bridges.back();
}

// sdp with minor 0, sg199 and host0 lie just outside the ranges addBridge counts through, so the
// two never clash.
void FakeUsbTree::addInternalDisk() {
    const std::string scsi = "/devices/pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0";
    impl_->add("P: " + scsi +
               "/block/sdp\nN: sdp\nE: DEVNAME=/dev/sdp\nE: DEVTYPE=disk\nE: SUBSYSTEM=block\n"
               "E: MAJOR=8\nE: MINOR=0\nA: dev=8:0\nA: size=4096\n\n"
               "P: " +
               scsi +
               "/scsi_generic/sg199\nN: sg199\nE: DEVNAME=/dev/sg199\nE: SUBSYSTEM=scsi_generic\n"
               "E: MAJOR=21\nE: MINOR=199\nA: dev=21:199\n\n"
               "P: " +
               scsi + "\nE: DEVTYPE=scsi_device\nE: SUBSYSTEM=scsi\n\n");
}

// Takes a path without /sys, in the form FakeBridge holds; umockdev removes the child devices with
// it.
void FakeUsbTree::removeDevice(const std::string& syspath) {
    umockdev_testbed_remove_device(impl_->bench, ("/sys" + syspath).c_str());
}

void FakeUsbTree::removeUsb2Hub() {
    removeDevice(layoutOf(Hub::kUsb2).syspath);
}

void FakeUsbTree::uevent(const std::string& syspath, const char* action) {
    umockdev_testbed_uevent(impl_->bench, ("/sys" + syspath).c_str(), action);
}

// Mounts the first partition of the bridge's first disk, so the bridge needs at least one disk.
void FakeUsbTree::mount(const FakeBridge& bridge, const std::string& mountPoint) {
    const std::string disk = bridge.diskNames.front();
    const int minor = diskMinor(disk) + 1;
    const int id = impl_->nextMountId++;
    // For sdqa the first line reads "100 1 8:17 / <mountPoint> rw,relatime - vfat /dev/sdqa1 rw".
    // Fields are split at spaces, so the mount point must not contain one.
    impl_->mountInfo += std::to_string(id) + " 1 8:" + std::to_string(minor) + " / " + mountPoint +
                        " rw,relatime - vfat /dev/" + disk + "1 rw\n";
    const std::string dir = root() + "/proc/self";
    g_mkdir_with_parents(dir.c_str(), 0755);
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // mount() returns.
    std::ofstream(dir + "/mountinfo", std::ios::trunc) << impl_->mountInfo;
}

// Returns the first line without its newline. A missing attribute and an empty one both give "".
std::string FakeUsbTree::readAttribute(const std::string& syspath, const std::string& name) {
    std::ifstream in(root() + "/sys" + syspath + "/" + name);
    std::string value;
    std::getline(in, value);
    return value;
}

void FakeUsbTree::setAttribute(const std::string& syspath, const std::string& name,
                               const std::string& value) {
    umockdev_testbed_set_attribute(impl_->bench, ("/sys" + syspath).c_str(), name.c_str(),
                                   value.c_str());
}

std::string FakeUsbTree::nodeFile(const std::string& node) const {
    return root() + node;
}

std::string FakeUsbTree::root() const {
    // The returned string belongs to the caller, so it is copied and then freed.
    gchar* dir = umockdev_testbed_get_root_dir(impl_->bench);
    std::string result = dir != nullptr ? dir : "";
    g_free(dir);
    return result;
}

}  // namespace qv::tests
