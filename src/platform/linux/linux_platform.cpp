// SPDX-License-Identifier: Apache-2.0
#include "platform/linux/linux_platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "platform/linux/device_target_cache.h"
#include "platform/linux/error_map.h"
#include "platform/linux/mount_table.h"
#include "platform/linux/open_objects.h"
#include "platform/linux/share_registry.h"
#include "platform/linux/sysfs_files.h"
#include "platform/linux/udev_handles.h"
#include "platform/linux/usb_topology.h"
#include "platform/linux/volume_monitor.h"
#include "platform/linux/volume_probe.h"
#include "platform/linux/volume_snapshot.h"
#include "platform/linux/volumes.h"

namespace qv::platform::linux_backend {

namespace {

OpenResult failed(PlatformError error) {
    return OpenResult{error, nullptr};
}

// The mount table lists targets without a closing slash, so "/media/stick/" becomes "/media/stick"
// before it is looked up. The size test keeps the root directory "/" from becoming empty.
std::string withoutTrailingSlash(std::string root) {
    while (root.size() > 1 && root.back() == '/') {
        root.pop_back();
    }
    return root;
}

// Is any volume of this disk mounted? Such a disk must not get O_EXCL: the
// kernel refuses it while a partition is mounted, and the QC test needs the
// volume mounted.
bool diskHasMountedVolume(udev* context, std::uint64_t disk) {
    for (const MountEntry& mount : readMountTable()) {
        // File systems without a block device, such as proc or tmpfs, carry 0 here and cannot
        // belong to a disk.
        if (mount.device == 0) {
            continue;
        }
        UdevDevicePtr block(udev_device_new_from_devnum(context, 'b', mount.device));
        if (!block) {
            continue;
        }
        // A mounted sdb1 leads to its parent sdb, while a disk formatted without partitions is
        // compared itself. The parent pointer is borrowed from block, so it must not be
        // unreferenced or used after block goes away.
        udev_device* whole =
            text(udev_device_get_devtype(block.get())) == "partition"
                ? udev_device_get_parent_with_subsystem_devtype(block.get(), "block", "disk")
                : block.get();
        if (whole != nullptr && udev_device_get_devnum(whole) == disk) {
            return true;
        }
    }
    return false;
}

// A query (no data access) only learns whether the object is there and not
// held exclusively; it keeps nothing open.
PlatformError checkQuery(ShareRegistry& shares, const DeviceTarget& target) {
    // The registry comes first because it knows the exclusive opens of this process for every kind
    // of object. A target without a control node is judged by this answer alone.
    if (shares.exclusivelyHeld(target.shareKey)) {
        return kErrorSharingViolation;
    }
    if (!target.controlNode.empty()) {
        // Without O_EXCL this fails only when another process holds the
        // node exclusively (EBUSY) or the device has gone.
        UniqueFd probe(::open(target.controlNode.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
        if (!probe.valid()) {
            return errorFromErrno(errno);
        }
    }
    return kSuccess;
}

OpenResult openDevice(const std::shared_ptr<ShareRegistry>& shares, udev* context,
                      const DeviceTarget& target, const OpenOptions& options) {
    // The object handed out for a query has no descriptor and an empty claim. It can still answer
    // questions that need just the target, such as the device number, but its reads and writes are
    // refused.
    if (options.access == kAccessNone) {
        if (const PlatformError error = checkQuery(*shares, target); error != kSuccess) {
            return failed(error);
        }
        return {kSuccess,
                std::make_unique<DeviceObject>(target, options, UniqueFd(), ShareClaim())};
    }
    const bool exclusive = options.share == kShareNone;
    // The claim is taken before the node is opened, so two opens within the process are settled
    // here and the loser does not touch the device.
    if (!shares->acquire(target.shareKey, exclusive)) {
        return failed(kErrorSharingViolation);
    }
    // Built straight after the acquire, so that the early returns below already have an owner for
    // the registration.
    ShareClaim claim(shares, target.shareKey, exclusive);
    UniqueFd control;
    if (!target.controlNode.empty()) {
        // O_NONBLOCK: sg waits for an exclusive holder to go away otherwise.
        const int flags = O_RDWR | O_NONBLOCK | O_CLOEXEC | (exclusive ? O_EXCL : 0);
        control.reset(::open(target.controlNode.c_str(), flags));
        if (!control.valid()) {
            return failed(errorFromErrno(errno));
        }
    } else if (exclusive && target.disk != 0 && !diskHasMountedVolume(context, target.disk)) {
        // A block node's O_EXCL fails while another program holds it so.
        UniqueFd check(::open(target.dataNode.c_str(), O_RDONLY | O_EXCL | O_NONBLOCK | O_CLOEXEC));
        // This descriptor closes at the end of the block. It tests for another holder at the
        // moment of the open; from then on the registry claim provides the exclusion within this
        // process.
        if (!check.valid()) {
            return failed(errorFromErrno(errno));
        }
    }
    // The data node is not opened yet; the object does that at its first read or write.
    return {kSuccess,
            std::make_unique<DeviceObject>(target, options, std::move(control), std::move(claim))};
}

bool createsInSubfolderOfDev(const std::string& path, const OpenOptions& options) {
    if (options.disposition != Disposition::kCreateAlways) {
        return false;
    }
    const std::filesystem::path folder =
        std::filesystem::path(path).parent_path().lexically_normal();
    const std::string text = folder.string();
    return text != "/dev" && text != "/dev/" && text.rfind("/dev/", 0) == 0;
}

}  // namespace

LinuxPlatform::LinuxPlatform()
    : shares_(std::make_shared<ShareRegistry>()),
      monitor_(std::make_unique<VolumeMonitor>()),
      volumes_(std::make_unique<VolumeSnapshots>()),
      targets_(std::make_unique<DeviceTargetCache>()) {}

// Defined here because the header just forward-declares VolumeMonitor, and unique_ptr needs the
// complete type to delete it.
LinuxPlatform::~LinuxPlatform() = default;

PlatformError LinuxPlatform::listDiskInterfaces(std::vector<DiskInterface>& out) {
    out.clear();
    if (!pathExists("/sys/devices")) {
        return kErrorPathNotFound;  // no sysfs: the set cannot be opened
    }
    for (UsbDisk& disk : listUsbDisks()) {
        out.push_back({std::move(disk.interfacePath), std::move(disk.usbDeviceId)});
    }
    return kSuccess;
}

// The two outputs are written on success alone; on false they keep the caller's values.
bool LinuxPlatform::locateHubPort(const std::string& parentId, std::string& hubPath, int& port) {
    auto context = newUdev();
    if (!context) {
        return false;
    }
    const std::optional<HubPort> found = hubPortOf(context.get(), parentId);
    if (!found) {
        return false;
    }
    hubPath = found->hubKey;
    port = found->port;
    return true;
}

bool LinuxPlatform::usbPortFacts(const std::string& parentId, UsbPortFacts& out) {
    auto context = newUdev();
    UdevDevicePtr usb = context ? findUsbDevice(context.get(), parentId) : nullptr;
    if (!usb) {
        return false;
    }
    out = UsbPortFacts{};
    out.linkMbps = std::atoi(attribute(usb.get(), "speed").c_str());
    // A port's `peer` is the other side of its connector; peers pair a
    // high-speed port with a SuperSpeed one, so below 5000 the twin is
    // SuperSpeed.
    const std::string peer = text(udev_device_get_syspath(usb.get())) + "/port/peer";
    out.superSpeedTwin = out.linkMbps > 0 && out.linkMbps < 5000 && pathExists(peer);
    return true;
}

std::string LinuxPlatform::upstreamLink(const std::string& parentId) {
    // A USB device's sysfs name is its path from the controller: bus, dash,
    // root port, then one ".port" per hub. Everything behind one root port
    // shares that port's link; the twins of a USB 3 hub sit on two buses
    // whose links are separate wires.
    const std::size_t dash = parentId.find('-');
    const std::size_t end = parentId.find_first_of(".:", dash == std::string::npos ? 0 : dash);
    const std::string root = parentId.substr(0, end);
    const bool wellFormed = dash != std::string::npos && dash > 0 && dash + 1 < root.size() &&
                            root.find_first_not_of("0123456789-") == std::string::npos &&
                            root.find('-', dash + 1) == std::string::npos;
    return wellFormed ? root : std::string();
}

bool LinuxPlatform::hubPathOpens(const std::string& hubPath) {
    auto context = newUdev();
    return context && hubKeyPresent(context.get(), hubPath);
}

OpenResult LinuxPlatform::open(const std::string& path, const OpenOptions& options) {
    if (path.empty()) {
        return failed(kErrorPathNotFound);
    }
    if (path.rfind("/dev/", 0) == 0) {
        auto context = newUdev();
        if (!context) {
            return failed(kErrorOutOfMemory);
        }
        if (auto target = targets_->resolve(context.get(), path)) {
            return openDevice(shares_, context.get(), *target, options);
        }
        // A node udev does not know is a disk that has gone; only plain
        // files (/dev/shm) open as files, and a new one may be made in a
        // folder below /dev (a QC scratch file on tmpfs), never in /dev
        // itself, where a missing name is a device that went away.
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) {
            const int error = errno;
            if (!(error == ENOENT && createsInSubfolderOfDev(path, options))) {
                return failed(errorFromErrno(error));
            }
        } else if (!S_ISREG(info.st_mode)) {
            return failed(kErrorFileNotFound);
        }
    }
    return openFile(path, options);
}

// Opens first and asks for the share claim afterwards, because the claim's key comes from the
// opened file's inode. Until the claim is granted an existing file's contents stay untouched.
OpenResult LinuxPlatform::openFile(const std::string& path, const OpenOptions& options) {
    int flags = O_CLOEXEC;
    const bool reads = (options.access & kAccessRead) != 0;
    const bool writes = (options.access & kAccessWrite) != 0;
    // A query has neither bit set and ends up with O_RDONLY, since the file must be opened to find
    // out whether it exists and which inode it is.
    flags |= reads && writes ? O_RDWR : writes ? O_WRONLY : O_RDONLY;
    // O_TRUNC is left out on purpose: it would empty the file before the share check could refuse
    // the open.
    if (options.disposition == Disposition::kCreateAlways) {
        flags |= O_CREAT;
    }
    if ((options.flags & kFlagNoBuffering) != 0) {
        flags |= O_DIRECT;
    }
    int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0 && errno == EINVAL && (flags & O_DIRECT) != 0) {
        // Some FUSE mounts refuse O_DIRECT; the cache is then bypassed only
        // by flush's fdatasync, which the timed writes include.
        fd = ::open(path.c_str(), flags & ~O_DIRECT, 0666);
    }
    if (fd < 0) {
        // Saved at once, because pathExists may make system calls that overwrite errno.
        const int error = errno;
        // ENOENT covers two cases that callers tell apart. For "/mnt/a/b.bin", a missing b.bin
        // gives 2, but a missing directory /mnt/a gives 3.
        if (error == ENOENT && !pathExists(dirName(path))) {
            return failed(kErrorPathNotFound);
        }
        return failed(errorFromErrno(error));
    }
    // Owns the descriptor from here on, so each failing return closes it. The plain fd stays
    // usable below until handle is moved into the object.
    UniqueFd handle(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return failed(errorFromErrno(errno));
    }
    // Opening a directory read-only succeeds, so it has to be refused here. With write access the
    // open itself fails with EISDIR, which maps to the same code.
    if (S_ISDIR(info.st_mode)) {
        return failed(kErrorAccessDenied);
    }
    // Device and inode identify the file whatever name was used, so hard links and symbolic links
    // share one key. Inode 12 on st_dev 2049 gives "f2049:12"; the "f" keeps it apart from the "b"
    // and "c" keys of devices.
    const std::string key = "f" + std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
    ShareClaim claim;
    if (options.access == kAccessNone) {
        // A query checks for an exclusive holder but registers nothing, so its claim stays empty.
        if (shares_->exclusivelyHeld(key)) {
            return failed(kErrorSharingViolation);
        }
    } else {
        const bool exclusive = options.share == kShareNone;
        if (!shares_->acquire(key, exclusive)) {
            return failed(kErrorSharingViolation);
        }
        claim = ShareClaim(shares_, key, exclusive);
    }
    // Emptied only once the claim is held, so a refused open changes nothing.
    if (options.disposition == Disposition::kCreateAlways && ::ftruncate(fd, 0) != 0) {
        return failed(errorFromErrno(errno));
    }
    // Just a hint to the kernel's read-ahead: offset 0 with length 0 covers the whole file, and a
    // refusal is ignored.
    if ((options.flags & kFlagSequentialScan) != 0) {
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    return {kSuccess, std::make_unique<FileObject>(path, std::move(handle), std::move(claim))};
}

std::vector<std::string> LinuxPlatform::volumeRoots() {
    std::vector<std::string> roots;
    for (const Volume& volume : volumes_->current()->listed) {
        roots.push_back(volume.root);
    }
    return roots;
}

OpenResult LinuxPlatform::openVolume(const std::string& root, const OpenOptions& options) {
    auto context = newUdev();
    if (!context) {
        return failed(kErrorOutOfMemory);
    }
    const std::optional<MountedVolume> mounted = volumes_->mountedAt(withoutTrailingSlash(root));
    if (!mounted) {
        return failed(kErrorFileNotFound);
    }
    return openDevice(shares_, context.get(), mounted->target, options);
}

PlatformError LinuxPlatform::volumeInformation(const std::string& root, VolumeInformation& out) {
    auto context = newUdev();
    if (!context) {
        return kErrorOutOfMemory;
    }
    const std::string mountPoint = withoutTrailingSlash(root);
    const std::optional<MountedVolume> mounted = volumes_->mountedAt(mountPoint);
    if (!mounted) {
        return kErrorPathNotFound;
    }
    const Volume* volume = &mounted->volume;
    UdevDevicePtr device(udev_device_new_from_devnum(context.get(), 'b', volume->device));
    if (!device) {
        return kErrorDevNotExist;
    }
    FileSystemFacts facts;
    if (const PlatformError error = probeFileSystem(device.get(), facts); error != kSuccess) {
        return error;
    }
    if (facts.type.empty()) {
        facts.type = volume->fsType;  // mounted, yet no signature blkid knows
    }
    out.label = facts.label;
    out.fileSystemName = fileSystemDisplayName(facts);
    out.fileSystemFlags =
        searchesCaseSensitively(mountPoint, facts.type) ? kFsCaseSensitiveSearch : 0;
    return kSuccess;
}

// A directory is refused by unlink and reported as access denied. Descriptors already open on a
// deleted file keep its data alive until they close.
PlatformError LinuxPlatform::deleteFile(const std::string& path) {
    return ::unlink(path.c_str()) == 0 ? kSuccess : errorFromErrno(errno);
}

// Works in two stages: everything below the USB device is written out, then the kernel is told to
// drop the device. The order matters, because after the removal there is nothing left to flush to.
PlatformError LinuxPlatform::requestEject(const std::string& parentId) {
    auto context = newUdev();
    if (!context) {
        return kErrorOutOfMemory;
    }
    UdevDevicePtr usb = findUsbDevice(context.get(), parentId);
    if (!usb) {
        return kErrorFileNotFound;
    }
    const std::vector<MountEntry> mounts = readMountTable();
    UdevEnumeratePtr blocks(udev_enumerate_new(context.get()));
    if (blocks) {
        udev_enumerate_add_match_subsystem(blocks.get(), "block");
        // The parent match takes in the whole subtree, so disks and their partitions both appear,
        // including the several disks of a multi-slot card reader.
        udev_enumerate_add_match_parent(blocks.get(), usb.get());
        udev_enumerate_scan_devices(blocks.get());
    }
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, blocks ? udev_enumerate_get_list_entry(blocks.get()) : nullptr) {
        UdevDevicePtr block(
            udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(entry)));
        if (!block) {
            continue;
        }
        const std::uint64_t number = udev_device_get_devnum(block.get());
        // One device can be mounted at several places, so the loop goes on after a match.
        for (const MountEntry& mount : mounts) {
            if (mount.device != number) {
                continue;
            }
            UniqueFd dir(::open(mount.target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            // A volume whose data cannot be written out is not removed.
            if (dir.valid() && ::syncfs(dir.get()) != 0) {
                return errorFromErrno(errno);
            }
        }
        // syncfs covered the mounted file systems; this flushes what was written through the disk
        // node itself. Just EIO stops the removal, since it means that data was lost, while other
        // fsync errors are passed over.
        if (text(udev_device_get_devtype(block.get())) == "disk") {
            const char* node = udev_device_get_devnode(block.get());
            UniqueFd disk(node != nullptr ? ::open(node, O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1);
            if (disk.valid() && ::fsync(disk.get()) != 0 && errno == EIO) {
                return kErrorIoDevice;
            }
        }
    }
    const std::string remove = text(udev_device_get_syspath(usb.get())) + "/remove";
    UniqueFd attribute(::open(remove.c_str(), O_WRONLY | O_CLOEXEC));
    if (!attribute.valid()) {
        // ENOENT means that there is no such attribute to write, hence "not supported". A user
        // without the rights to it gets EACCES and so 5.
        return errno == ENOENT ? kErrorNotSupported : errorFromErrno(errno);
    }
    if (::write(attribute.get(), "1", 1) != 1) {
        return errorFromErrno(errno);
    }
    return kSuccess;
}

std::string LinuxPlatform::accessDeniedAdvice() const {
    // The group of udev/70-qv250-station.rules; a new membership counts
    // from the next login only.
    return "add the user to the group qv250 and log in again (see docs/linux-setup.md)";
}

bool LinuxPlatform::noInstallPending() {
    auto context = newUdev();
    if (!context) {
        return true;
    }
    UdevQueuePtr queue(udev_queue_new(context.get()));
    if (!queue || udev_queue_get_udev_is_active(queue.get()) == 0) {
        return true;
    }
    if (udev_queue_get_queue_is_empty(queue.get()) == 0) {
        return false;
    }
    for (const UsbDisk& disk : listUsbDisks()) {
        UdevDevicePtr device(udev_device_new_from_syspath(context.get(), disk.diskSyspath.c_str()));
        if (device && udev_device_get_is_initialized(device.get()) == 0) {
            return false;
        }
    }
    return true;
}

// The monitor lives as long as the platform, so whatever the handler captures must stay valid
// until then or until the handler is replaced.
void LinuxPlatform::setVolumeNoticeHandler(std::function<void(const VolumeNotice&)> handler) {
    monitor_->setHandler(std::move(handler));
}

int LinuxPlatform::volumeNoticeDescriptor() {
    return monitor_->descriptor();
}

void LinuxPlatform::pollVolumeNotices() {
    monitor_->poll();
}

std::optional<std::uint64_t> LinuxPlatform::volumeChangeCount() {
    return monitor_->raised();
}

}  // namespace qv::platform::linux_backend
