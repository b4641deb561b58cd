// SPDX-License-Identifier: Apache-2.0
#include "platform/linux/mount_table.h"

#include <fcntl.h>
#include <libmount.h>
#include <linux/magic.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <cstdio>
#include <memory>

#include "platform/linux/udev_handles.h"

namespace qv::platform::linux_backend {

namespace {

// Reads /proc/self/mountinfo whole into a string, has libmount parse that text from memory, and
// gives each mounted file system an entry with its block device number. Text and parsing are
// separate steps, so a caller can keep the text to compare with a later one. The watch shares
// nothing with them: it holds its own descriptor on the file and counts the changes poll()
// reports.
struct MountDeleter {
    void operator()(libmnt_table* p) const { mnt_unref_table(p); }
    void operator()(libmnt_iter* p) const { mnt_free_iter(p); }
};

// btrfs and some others report an anonymous device number in mountinfo;
// the source then names the block device.
std::uint64_t blockDeviceOf(libmnt_fs* fs) {
    const dev_t number = mnt_fs_get_devno(fs);
    // Major 0 is the kernel's range for file systems without a device of their own: 8:17 is
    // returned at once, 0:45 goes on to the source path.
    if (major(number) != 0) {
        return number;
    }
    const char* source = mnt_fs_get_srcpath(fs);
    struct stat info {};
    if (source != nullptr && ::stat(source, &info) == 0 && S_ISBLK(info.st_mode)) {
        // st_rdev is the device the node stands for; st_dev would be the file system that holds
        // the node.
        return info.st_rdev;
    }
    return 0;
}

}  // namespace

std::string readMountInfoText() {
    std::string info;
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen("/proc/self/mountinfo", "re"),
                                               &std::fclose);
    if (!file) {
        return info;
    }
    char chunk[8192];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
        info.append(chunk, got);
    }
    return info;
}

std::vector<MountEntry> parseMountInfo(const std::string& info) {
    std::vector<MountEntry> mounts;
    if (info.empty()) {
        return mounts;
    }
    // The stream reads straight from info's buffer, which mode "r" never writes to, so the
    // const_cast holds.
    std::unique_ptr<FILE, int (*)(FILE*)> stream(
        ::fmemopen(const_cast<char*>(info.data()), info.size(), "r"), &std::fclose);
    std::unique_ptr<libmnt_table, MountDeleter> table(mnt_new_table());
    std::unique_ptr<libmnt_iter, MountDeleter> iter(mnt_new_iter(MNT_ITER_FORWARD));
    if (!stream || !table || !iter ||
        mnt_table_parse_stream(table.get(), stream.get(), "/proc/self/mountinfo") != 0) {
        return mounts;
    }
    libmnt_fs* fs = nullptr;
    while (mnt_table_next_fs(table.get(), iter.get(), &fs) == 0) {
        MountEntry entry;
        entry.target = text(mnt_fs_get_target(fs));
        entry.source = text(mnt_fs_get_source(fs));
        entry.fsType = text(mnt_fs_get_fstype(fs));
        entry.device = blockDeviceOf(fs);
        mounts.push_back(std::move(entry));
    }
    return mounts;
}

std::vector<MountEntry> readMountTable() {
    return parseMountInfo(readMountInfoText());
}

MountTableWatch::MountTableWatch() : file_(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC)) {
    // Only procfs marks its file; a copy standing in for it (a test bench)
    // would never show a change.
    struct statfs system {};
    if (file_.valid() &&
        (::fstatfs(file_.get(), &system) != 0 || system.f_type != PROC_SUPER_MAGIC)) {
        file_.reset();
    }
}

std::optional<std::uint64_t> MountTableWatch::generation() {
    // The poll takes the mark away and the count records it, so both happen under one lock;
    // otherwise a second thread could find the mark gone and return the old count.
    std::lock_guard lock(mutex_);
    if (!file_.valid()) {
        return std::nullopt;
    }
    pollfd ready{file_.get(), POLLPRI, 0};
    const int answered = ::poll(&ready, 1, 0);
    if (answered < 0 || (ready.revents & POLLNVAL) != 0) {
        return std::nullopt;
    }
    // The mark is cleared by the poll that sees it.
    if (answered == 1 && (ready.revents & (POLLPRI | POLLERR)) != 0) {
        // Several changes between two calls leave one mark: from 4, three mounts give 5. Compare
        // the numbers for equality only.
        ++generation_;
    }
    return generation_;
}

}  // namespace qv::platform::linux_backend
