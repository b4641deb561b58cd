// SPDX-License-Identifier: Apache-2.0
#include "platform/linux/open_objects.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <vector>

#include "platform/linux/error_map.h"
#include "platform/linux/sg_pass_through.h"
#include "platform/linux/sysfs_files.h"
#include "platform/linux/volume_probe.h"

namespace qv::platform::linux_backend {

namespace {

#ifndef EXFAT_SUPER_MAGIC
// Turns a /dev path or a block device number into a target, and carries out what the open device
// and file objects are asked to do. Every read and write goes through one loop at an explicit
// offset, while each object keeps its own position. A device object opens its data node at the
// first read or write, and a control descriptor at the first pass-through if it was given none; a
// file object works on the descriptor it was built with. Failed system calls leave here as
// platform codes.
constexpr long kExfatMagic = 0x2011BAB0;
#else
constexpr long kExfatMagic = EXFAT_SUPER_MAGIC;
#endif

constexpr std::size_t kZeroChunk = 1 << 20;

// The kind letter keeps character and block devices apart, since both can have the same number:
// block 8:17 gives "b8:17", character 8:17 gives "c8:17".
std::string devKey(char kind, dev_t number) {
    return std::string(1, kind) + std::to_string(major(number)) + ":" +
           std::to_string(minor(number));
}

std::uint32_t partitionNumber(udev_device* device) {
    const std::string value = attribute(device, "partition");
    // Stays 0 when the attribute holds no number, as on a whole disk; "3" gives 3.
    std::uint32_t number = 0;
    std::from_chars(value.data(), value.data() + value.size(), number);
    return number;
}

// The disk a block device belongs to: itself, or a partition's parent.
std::uint64_t wholeDiskOf(udev_device* block) {
    if (text(udev_device_get_devtype(block)) == "partition") {
        // libudev lends the parent out: it lives as long as the child and must not be released
        // here. For partition 8:18 this finds the disk 8:16.
        udev_device* disk = udev_device_get_parent_with_subsystem_devtype(block, "block", "disk");
        return disk != nullptr ? udev_device_get_devnum(disk) : 0;
    }
    return udev_device_get_devnum(block);
}

// The disk of a SCSI generic node: the block device beside it under the same
// SCSI device.
UdevDevicePtr diskBesideGeneric(udev* context, udev_device* generic) {
    udev_device* scsi = udev_device_get_parent(generic);
    if (scsi == nullptr) {
        return nullptr;
    }
    const std::string dir = text(udev_device_get_syspath(scsi)) + "/block";
    for (const std::string& name : directoryEntries(dir)) {
        UdevDevicePtr disk(udev_device_new_from_syspath(context, (dir + "/" + name).c_str()));
        // The first entry with a device node wins. With none, the sg target keeps its control node
        // but gets no data node.
        if (disk && udev_device_get_devnode(disk.get()) != nullptr) {
            return disk;
        }
    }
    return nullptr;
}

UdevDevicePtr byNode(udev* context, const char* subsystem, const std::string& path) {
    const std::string name = baseName(path);
    UdevDevicePtr device(udev_device_new_from_subsystem_sysname(context, subsystem, name.c_str()));
    // The lookup uses only the last part of the path, so "/dev/x/sg3" would find sg3 as well;
    // comparing the full node path rejects it, and a symlink to the node too.
    if (device && text(udev_device_get_devnode(device.get())) == path) {
        return device;
    }
    return nullptr;
}

}  // namespace

// Packs the major number above 20 bits of minor: 8:16 becomes 0x00800010. Twelve bits are left for
// the major number, which is as wide as Linux makes it.
std::uint32_t encodeDeviceNumber(std::uint64_t device) {
    return (static_cast<std::uint32_t>(major(device)) << 20) |
           (static_cast<std::uint32_t>(minor(device)) & 0xFFFFF);
}

std::optional<DeviceTarget> resolveDeviceTarget(udev* context, const std::string& path) {
    // By the node's name as udev gives it: the paths handed out are udev's
    // own device nodes.
    if (UdevDevicePtr generic = byNode(context, "scsi_generic", path)) {
        DeviceTarget target;
        target.controlNode = path;
        // The share key comes from the sg node's own number, while the disk number below comes
        // from the block device beside it.
        target.shareKey = devKey('c', udev_device_get_devnum(generic.get()));
        if (UdevDevicePtr disk = diskBesideGeneric(context, generic.get())) {
            target.dataNode = text(udev_device_get_devnode(disk.get()));
            target.disk = udev_device_get_devnum(disk.get());
        }
        return target;
    }
    if (UdevDevicePtr block = byNode(context, "block", path)) {
        DeviceTarget target;
        target.dataNode = path;
        target.disk = wholeDiskOf(block.get());
        target.partition = partitionNumber(block.get());
        // Keyed by the node that was named, so a disk and its partition have separate keys, such
        // as b8:16 and b8:17.
        target.shareKey = devKey('b', udev_device_get_devnum(block.get()));
        return target;
    }
    return std::nullopt;
}

DeviceTarget volumeTarget(udev* context, std::uint64_t device) {
    UdevDevicePtr block(udev_device_new_from_devnum(context, 'b', device));
    return volumeTargetOf(block.get(), device);
}

// For a caller that already knows these facts; udev is not asked, and nothing checks that they
// belong together.
DeviceTarget blockTarget(std::string dataNode, std::uint64_t device, std::uint64_t disk,
                         std::uint32_t partition) {
    DeviceTarget target;
    target.shareKey = devKey('b', device);
    target.dataNode = std::move(dataNode);
    target.disk = disk;
    target.partition = partition;
    return target;
}

DeviceTarget volumeTargetOf(udev_device* block, std::uint64_t device) {
    DeviceTarget target;
    target.shareKey = devKey('b', device);
    // Without a udev device the target still has its share key, but its data node stays empty, so
    // a read or write through it ends in kErrorNotSupported.
    if (block != nullptr) {
        target.dataNode = text(udev_device_get_devnode(block));
        target.disk = wholeDiskOf(block);
        target.partition = partitionNumber(block);
    }
    return target;
}

namespace {

// Repeats `step` (one pread or pwrite of what is left, at its offset) until
// the whole buffer has moved, past interruptions; a step that moves nothing
// ends it with `atEnd`.
template <typename Step>
PlatformError moveAll(std::size_t length, std::uint32_t& done, PlatformError atEnd, Step step) {
    done = 0;
    // An empty buffer succeeds without a system call. On an error, done keeps what moved before
    // it: if 4096 bytes are asked for and the second step fails after 1000, done is 1000.
    while (done < length) {
        const ssize_t n = step(done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errorFromErrno(errno);
        }
        if (n == 0) {
            return atEnd;
        }
        done += static_cast<std::uint32_t>(n);
    }
    return kSuccess;
}

}  // namespace

PlatformError readAt(int fd, std::int64_t position, std::span<std::uint8_t> buffer,
                     std::uint32_t& done) {
    // The end is a short read without an error.
    return moveAll(buffer.size(), done, kSuccess, [&](std::uint32_t at) {
        // pread leaves the descriptor's own offset alone, so the position an object keeps is the
        // only one that counts.
        return ::pread(fd, buffer.data() + at, buffer.size() - at, position + at);
    });
}

PlatformError writeAt(int fd, std::int64_t position, std::span<const std::uint8_t> buffer,
                      std::uint32_t& done) {
    // A write that moves nothing has to end the loop with an error, or it would try the same bytes
    // for ever.
    return moveAll(buffer.size(), done, kErrorDiskFull, [&](std::uint32_t at) {
        return ::pwrite(fd, buffer.data() + at, buffer.size() - at, position + at);
    });
}

namespace {

PlatformError movePosition(std::int64_t& position, std::int64_t offset, bool fromCurrent) {
    const std::int64_t target = (fromCurrent ? position : 0) + offset;
    // A refused seek leaves the position as it was: from 100, moving by -150 would give -50, so it
    // stays 100. A target past the end is accepted.
    if (target < 0) {
        return kErrorInvalidParameter;
    }
    position = target;
    return kSuccess;
}

// A transfer at a handle's position, which moves on by what moved.
PlatformError readOn(int fd, std::int64_t& position, std::span<std::uint8_t> buffer,
                     std::uint32_t& done) {
    const PlatformError result = readAt(fd, position, buffer, done);
    // Moves on after a failure too, by the part that went through, so the position matches done.
    position += done;
    return result;
}

PlatformError writeOn(int fd, std::int64_t& position, std::span<const std::uint8_t> buffer,
                      std::uint32_t& done) {
    const PlatformError result = writeAt(fd, position, buffer, done);
    position += done;
    return result;
}

int dataOpenFlags(const OpenOptions& options) {
    int flags = O_CLOEXEC;
    // Write access alone also opens read-write, so the descriptor does not stop a read; the check
    // of the right in openData does.
    flags |= (options.access & kAccessWrite) != 0 ? O_RDWR : O_RDONLY;
    if ((options.flags & kFlagNoBuffering) != 0) {
        // Direct transfers generally need the buffer address, offset and length aligned to the
        // device's block size. Nothing here aligns them, so that is up to the caller.
        flags |= O_DIRECT;
    }
    return flags;
}

}  // namespace

// --- DeviceObject -----------------------------------------------------------

DeviceObject::DeviceObject(DeviceTarget target, OpenOptions options, UniqueFd control,
                           ShareClaim claim)
    : target_(std::move(target)),
      options_(options),
      control_(std::move(control)),
      claim_(std::move(claim)) {}

PlatformError DeviceObject::openData(Access right) {
    // Checked before the open descriptor is reused: one descriptor serves reads and writes, and a
    // read that opened it must not let a write through on a read-only handle.
    if ((options_.access & right) == 0) {
        return kErrorAccessDenied;
    }
    if (data_.valid()) {
        return kSuccess;
    }
    if (target_.dataNode.empty()) {
        return kErrorNotSupported;
    }
    const int fd = ::open(target_.dataNode.c_str(), dataOpenFlags(options_));
    if (fd < 0) {
        return errorFromErrno(errno);
    }
    data_.reset(fd);
    if ((options_.flags & kFlagSequentialScan) != 0) {
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    return kSuccess;
}

PlatformError DeviceObject::passThrough(RequestFrame& frame, std::span<std::uint8_t> data) {
    if (!control_.valid()) {
        // An object opened as a query was given no control descriptor and ends here. Both rights
        // are needed, since the node is opened read-write.
        if (options_.access != (kAccessRead | kAccessWrite)) {
            return kErrorAccessDenied;
        }
        if (target_.dataNode.empty()) {
            return kErrorNotSupported;
        }
        // A disk without an sg node: SG_IO on the block node itself.
        const int fd = ::open(target_.dataNode.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            return errorFromErrno(errno);
        }
        // Kept for the requests that follow, and closed with the object.
        control_.reset(fd);
    }
    return passFrameThroughSg(control_.get(), frame, data);
}

PlatformError DeviceObject::deviceNumber(DeviceNumber& out) {
    if (target_.disk == 0) {
        return kErrorNotSupported;
    }
    // sysfs itself rather than udev: a scan asks this of every volume.
    if (!pathExists(blockDevicePath(target_.disk))) {
        return kErrorDevNotExist;
    }
    out.deviceType = kDeviceTypeDisk;
    out.deviceNumber = encodeDeviceNumber(target_.disk);
    out.partitionNumber = target_.partition;
    return kSuccess;
}

PlatformError DeviceObject::driveGeometry() {
    if (target_.disk == 0) {
        return kErrorNotSupported;
    }
    const std::string folder = blockDevicePath(target_.disk);
    if (!pathExists(folder)) {
        return kErrorDevNotExist;
    }
    // A disk without a medium reports a size of 0 sectors.
    const std::string sectors = firstLine(folder + "/size");
    // Only tells whether a medium is there; no geometry is handed back. A size that cannot be read
    // counts as not ready.
    return !sectors.empty() && sectors != "0" ? kSuccess : kErrorNotReady;
}

PlatformError DeviceObject::partitionInfo() {
    if (target_.disk == 0) {
        return kErrorNotSupported;
    }
    if (target_.partition != 0) {
        return kSuccess;  // described by its disk's table
    }
    auto context = newUdev();
    // Looked up afresh by number, so a disk that has gone since the open is noticed here.
    UdevDevicePtr disk(udev_device_new_from_devnum(context.get(), 'b', target_.disk));
    if (!disk) {
        return kErrorDevNotExist;
    }
    return probePartitionTable(disk.get());
}

PlatformError DeviceObject::read(std::span<std::uint8_t> buffer, std::uint32_t& done) {
    // Set before openData, which can fail before the transfer loop gets to clear it.
    done = 0;
    if (const PlatformError opened = openData(kAccessRead); opened != kSuccess) {
        return opened;
    }
    return readOn(data_.get(), position_, buffer, done);
}

PlatformError DeviceObject::write(std::span<const std::uint8_t> buffer, std::uint32_t& done) {
    done = 0;
    if (const PlatformError opened = openData(kAccessWrite); opened != kSuccess) {
        return opened;
    }
    return writeOn(data_.get(), position_, buffer, done);
}

PlatformError DeviceObject::seek(std::int64_t offset, bool fromCurrent) {
    return movePosition(position_, offset, fromCurrent);
}

PlatformError DeviceObject::flush() {
    if (!data_.valid()) {
        return kSuccess;  // nothing was written through this handle
    }
    return ::fdatasync(data_.get()) == 0 ? kSuccess : errorFromErrno(errno);
}

// --- FileObject -------------------------------------------------------------

FileObject::FileObject(std::string path, UniqueFd fd, ShareClaim claim)
    : path_(std::move(path)), fd_(std::move(fd)), claim_(std::move(claim)) {}

PlatformError FileObject::read(std::span<std::uint8_t> buffer, std::uint32_t& done) {
    return readOn(fd_.get(), position_, buffer, done);
}

PlatformError FileObject::write(std::span<const std::uint8_t> buffer, std::uint32_t& done) {
    // No check of the rights here: the kernel refuses a write on a read-only descriptor with
    // EBADF, which becomes kErrorInvalidHandle, where a device object answers kErrorAccessDenied.
    return writeOn(fd_.get(), position_, buffer, done);
}

PlatformError FileObject::seek(std::int64_t offset, bool fromCurrent) {
    return movePosition(position_, offset, fromCurrent);
}

PlatformError FileObject::flush() {
    // When the open had to do without O_DIRECT, this is the step that gets the data out of the
    // page cache.
    return ::fdatasync(fd_.get()) == 0 ? kSuccess : errorFromErrno(errno);
}

PlatformError FileObject::setCompressionOff() {
    int attributes = 0;
    // The flags are read first because setting them replaces the whole set. A file system without
    // such flags usually answers ENOTTY, which becomes kErrorNotSupported.
    if (::ioctl(fd_.get(), FS_IOC_GETFLAGS, &attributes) != 0) {
        return errorFromErrno(errno);
    }
    if ((attributes & FS_COMPR_FL) == 0) {
        return kSuccess;
    }
    attributes &= ~FS_COMPR_FL;
    return ::ioctl(fd_.get(), FS_IOC_SETFLAGS, &attributes) == 0 ? kSuccess : errorFromErrno(errno);
}

// Shrinks by truncating; grows by reserving blocks or, where that is ruled out or fails, by
// writing zeros. The handle's position stays where it was, even if the file now ends before it.
PlatformError FileObject::setFileSize(std::uint64_t bytes) {
    struct stat info {};
    struct statfs fs {};
    if (::fstat(fd_.get(), &info) != 0 || ::fstatfs(fd_.get(), &fs) != 0) {
        return errorFromErrno(errno);
    }
    const auto current = static_cast<std::uint64_t>(info.st_size);
    if (bytes <= current) {
        return bytes == current || ::ftruncate(fd_.get(), static_cast<off_t>(bytes)) == 0
                   ? kSuccess
                   : errorFromErrno(errno);
    }
    const bool fatFamily = fs.f_type == MSDOS_SUPER_MAGIC || fs.f_type == kExfatMagic;
    // Mode 0 reserves real blocks and moves the end of the file, so a lack of space shows now and
    // not in a later write. Growing from 10 MiB to 30 MiB asks for 20 MiB at offset 10 MiB. Any
    // failure falls through to the zeros, which then report an error of their own.
    if (!fatFamily && ::fallocate(fd_.get(), 0, static_cast<off_t>(current),
                                  static_cast<off_t>(bytes - current)) == 0) {
        return kSuccess;
    }
    // Written through a buffered handle of its own: the zeros need no
    // alignment, and they set the initialised length that FAT and exFAT
    // check before they let a write go direct.
    UniqueFd buffered(::open(path_.c_str(), O_WRONLY | O_CLOEXEC));
    if (!buffered.valid()) {
        return errorFromErrno(errno);
    }
    const std::vector<std::uint8_t> zeros(kZeroChunk, 0);
    for (std::uint64_t at = current; at < bytes;) {
        // The last piece may be shorter: growing by 2.5 MiB writes 1 MiB, 1 MiB and 0.5 MiB. If a
        // piece fails, the file keeps the length reached so far.
        const std::size_t chunk =
            static_cast<std::size_t>(std::min<std::uint64_t>(kZeroChunk, bytes - at));
        std::uint32_t done = 0;
        const PlatformError result = writeAt(buffered.get(), static_cast<std::int64_t>(at),
                                             std::span(zeros.data(), chunk), done);
        if (result != kSuccess) {
            return result;
        }
        at += chunk;
    }
    // Comes before the cache is dropped, because POSIX_FADV_DONTNEED leaves pages that are not yet
    // written out.
    if (::fdatasync(buffered.get()) != 0) {
        return errorFromErrno(errno);
    }
    ::posix_fadvise(buffered.get(), 0, 0, POSIX_FADV_DONTNEED);
    return kSuccess;
}

}  // namespace qv::platform::linux_backend
