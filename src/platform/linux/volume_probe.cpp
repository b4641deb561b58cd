// SPDX-License-Identifier: Apache-2.0
#include "platform/linux/volume_probe.h"

#include <blkid.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <memory>

#include "platform/linux/error_map.h"
#include "platform/linux/sysfs_files.h"

namespace qv::platform::linux_backend {

namespace {

struct ProbeDeleter {
    void operator()(blkid_struct_probe* p) const { blkid_free_probe(p); }
};
using ProbePtr = std::unique_ptr<blkid_struct_probe, ProbeDeleter>;

// A missing value and an empty one both come back as "", which is why the caller tests the type
// for emptiness instead of a return code.
std::string lookup(blkid_probe probe, const char* name) {
    const char* value = nullptr;
    std::size_t length = 0;
    if (blkid_probe_lookup_value(probe, name, &value, &length) != 0 || value == nullptr) {
        return "";
    }
    // blkid counts the terminating zero.
    std::string result(value, length);
    while (!result.empty() && result.back() == '\0') {
        result.pop_back();
    }
    return result;
}

// udev stores labels with \xHH escapes in ID_FS_LABEL_ENC.
std::string decodeUdevText(const std::string& encoded) {
    std::string out;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        // For "A\x20B" the match at index 1 yields 0x20, a space, and i moves to 4 so that the
        // loop goes on with "B" at 5. The digit checks keep std::stoi from throwing, and an
        // incomplete escape at the end is copied as it stands.
        if (encoded[i] == '\\' && i + 3 < encoded.size() && encoded[i + 1] == 'x' &&
            std::isxdigit(static_cast<unsigned char>(encoded[i + 2])) &&
            std::isxdigit(static_cast<unsigned char>(encoded[i + 3]))) {
            out.push_back(static_cast<char>(std::stoi(encoded.substr(i + 2, 2), nullptr, 16)));
            i += 3;
        } else {
            out.push_back(encoded[i]);
        }
    }
    return out;
}

// Without a type it returns false before writing anything, so out keeps what the caller had in it.
bool fromUdev(udev_device* device, FileSystemFacts& out) {
    const std::string type = property(device, "ID_FS_TYPE");
    if (type.empty()) {
        return false;
    }
    out.type = type;
    out.version = property(device, "ID_FS_VERSION");
    const std::string encoded = property(device, "ID_FS_LABEL_ENC");
    out.label = encoded.empty() ? property(device, "ID_FS_LABEL") : decodeUdevText(encoded);
    return true;
}

std::string swapCase(const std::string& name) {
    std::string swapped = name;
    for (char& c : swapped) {
        const auto u = static_cast<unsigned char>(c);
        if (std::islower(u)) {
            c = static_cast<char>(std::toupper(u));
        } else if (std::isupper(u)) {
            c = static_cast<char>(std::tolower(u));
        }
    }
    return swapped;
}

}  // namespace

PlatformError probeFileSystem(udev_device* device, FileSystemFacts& out) {
    const char* node = udev_device_get_devnode(device);
    if (node == nullptr) {
        return kErrorFileNotFound;
    }
    // Cleared first, so that a failure which sets no errno shows up as 0 and is reported as access
    // denied, not as some older error.
    errno = 0;
    ProbePtr probe(blkid_new_probe_from_filename(node));
    const int openError = errno;
    if (probe) {
        blkid_probe_enable_superblocks(probe.get(), 1);
        blkid_probe_set_superblocks_flags(
            probe.get(), BLKID_SUBLKS_LABEL | BLKID_SUBLKS_TYPE | BLKID_SUBLKS_VERSION);
        // Only 0 counts as an answer. No signature, or several that contradict each other, leads
        // on to udev's properties.
        if (blkid_do_safeprobe(probe.get()) == 0) {
            out.type = lookup(probe.get(), "TYPE");
            out.version = lookup(probe.get(), "VERSION");
            out.label = lookup(probe.get(), "LABEL");
            if (!out.type.empty()) {
                return kSuccess;
            }
        }
    }
    if (fromUdev(device, out)) {
        return kSuccess;
    }
    if (!probe) {
        return openError != 0 ? errorFromErrno(openError) : kErrorAccessDenied;
    }
    // The probe may have stored a version or label without a type, so the facts are emptied before
    // "no file system" is reported.
    out = {};
    return kSuccess;  // read, and no file system on it
}

std::string fileSystemDisplayName(const FileSystemFacts& facts) {
    if (facts.type == "vfat" || facts.type == "msdos") {
        return facts.version == "FAT32" ? "FAT32" : "FAT";
    }
    if (facts.type == "exfat") {
        return "exFAT";
    }
    if (facts.type == "ntfs" || facts.type == "ntfs3") {
        return "NTFS";
    }
    return facts.type;
}

bool searchesCaseSensitively(const std::string& root, const std::string& type) {
    if (type == "vfat" || type == "msdos" || type == "exfat") {
        return false;
    }
    // The first name that contains letters and can be read decides. For "DCIM" the other spelling
    // is "dcim": if it is missing, or is a different inode, case matters; if both lead to the same
    // device and inode, it does not.
    for (const std::string& name : directoryEntries(root)) {
        const std::string other = swapCase(name);
        if (other == name) {
            continue;
        }
        struct stat mine {};
        struct stat theirs {};
        if (::stat((root + "/" + name).c_str(), &mine) != 0) {
            continue;
        }
        if (::stat((root + "/" + other).c_str(), &theirs) != 0) {
            return true;
        }
        return !(mine.st_dev == theirs.st_dev && mine.st_ino == theirs.st_ino);
    }
    // An empty root, or one whose names have no letters, gives no evidence and counts as
    // case-sensitive.
    return true;
}

PlatformError probePartitionTable(udev_device* disk) {
    const char* node = udev_device_get_devnode(disk);
    if (node == nullptr) {
        return kErrorFileNotFound;
    }
    errno = 0;
    ProbePtr probe(blkid_new_probe_from_filename(node));
    if (!probe) {
        // Saved before the property lookup, which could overwrite errno.
        const int openError = errno;
        if (!property(disk, "ID_PART_TABLE_TYPE").empty()) {
            return kSuccess;
        }
        return openError != 0 ? errorFromErrno(openError) : kErrorAccessDenied;
    }
    blkid_probe_enable_superblocks(probe.get(), 0);
    blkid_probe_enable_partitions(probe.get(), 1);
    // A positive result means nothing was found and is no error, so it passes here and the
    // partition list below decides.
    if (blkid_do_fullprobe(probe.get()) < 0) {
        return kErrorIoDevice;
    }
    blkid_partlist list = blkid_probe_get_partitions(probe.get());
    if (list != nullptr && blkid_partlist_get_table(list) != nullptr) {
        return kSuccess;
    }
    return kErrorNotSupported;
}

}  // namespace qv::platform::linux_backend
