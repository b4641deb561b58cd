// SPDX-License-Identifier: Apache-2.0
#pragma once
// The platforms bench_measure_vs_fio measures through: the Linux back end (or,
// without it, plain POSIX files opened with the same primitives), and a folder
// standing as the volume of one "disk", for which the volume lookup is
// answered here.
#include <fcntl.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace bench {

using qv::platform::PlatformError;

// Carries a speed measurement's file calls to the kernel and answers, for a folder and one disk
// path, the questions that pair a disk with its volume. FolderVolume passes each open to the inner
// platform and wraps the object opened for the disk path in IdentifiedObject, while openVolume
// hands out a VolumeIdentity for the folder. Both report the same disk number, and that shared
// number is what links them. Where PosixFiles is the inner platform, transfers end in PosixFile,
// which turns errno into platform codes through the mapping below. An errno without a case of its
// own, EIO for one, becomes kErrorIoDevice.
inline PlatformError mapErrno(int e) {
    switch (e) {
        case ENOENT:
            return qv::platform::kErrorFileNotFound;
        case EACCES:
        case EPERM:
            return qv::platform::kErrorAccessDenied;
        case EROFS:
            return qv::platform::kErrorWriteProtect;
        case ENOSPC:
            return qv::platform::kErrorDiskFull;
        case EINVAL:
            return qv::platform::kErrorInvalidParameter;
        default:
            return qv::platform::kErrorIoDevice;
    }
}

// Base that refuses each of these operations, so a derived class overrides just what it can
// answer. A call that reaches one of these defaults returns kErrorNotSupported and leaves its
// output arguments untouched, so callers must check the code before reading them.
class UnsupportedObject : public qv::platform::OpenObject {
  public:
    PlatformError passThrough(qv::platform::RequestFrame&, std::span<std::uint8_t>) override {
        return qv::platform::kErrorNotSupported;
    }
    PlatformError deviceNumber(qv::platform::DeviceNumber&) override {
        return qv::platform::kErrorNotSupported;
    }
    PlatformError driveGeometry() override { return qv::platform::kErrorNotSupported; }
    PlatformError partitionInfo() override { return qv::platform::kErrorNotSupported; }
    PlatformError read(std::span<std::uint8_t>, std::uint32_t&) override {
        return qv::platform::kErrorNotSupported;
    }
    PlatformError write(std::span<const std::uint8_t>, std::uint32_t&) override {
        return qv::platform::kErrorNotSupported;
    }
    PlatformError seek(std::int64_t, bool) override { return qv::platform::kErrorNotSupported; }
    PlatformError flush() override { return qv::platform::kErrorNotSupported; }
    PlatformError setCompressionOff() override { return qv::platform::kErrorNotSupported; }
};

// Without the Linux back end in the build: the same primitives it uses
// (O_DIRECT open, read, write, lseek, fdatasync, fallocate), opened here.
class PosixFile final : public UnsupportedObject {
  public:
    // Takes ownership of a descriptor that is already open, since the destructor closes it. Nobody
    // else may close it, and it must not be shared with a second PosixFile.
    explicit PosixFile(int fd) : fd_(fd) {}
    ~PosixFile() override { ::close(fd_); }
    PlatformError read(std::span<std::uint8_t> buffer, std::uint32_t& done) override {
        // The buffer goes to the kernel as it is. On a file opened with O_DIRECT the caller must
        // therefore supply an address, length and file offset aligned as the file system demands,
        // or the call fails with EINVAL and comes back as kErrorInvalidParameter.
        const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
        // End of file gives n = 0, which is success with done = 0, and a short read is success as
        // well. Callers have to compare done with what they asked for. On failure n is -1, and the
        // test keeps that from turning into a huge unsigned count.
        done = n > 0 ? static_cast<std::uint32_t>(n) : 0;
        return n < 0 ? mapErrno(errno) : qv::platform::kSuccess;
    }
    PlatformError write(std::span<const std::uint8_t> buffer, std::uint32_t& done) override {
        const ssize_t n = ::write(fd_, buffer.data(), buffer.size());
        // A partial write counts as success here too: 4096 bytes taken out of 1 MiB give done =
        // 4096 and kSuccess, and the rest is left to the caller.
        done = n > 0 ? static_cast<std::uint32_t>(n) : 0;
        return n < 0 ? mapErrno(errno) : qv::platform::kSuccess;
    }
    PlatformError seek(std::int64_t offset, bool fromCurrent) override {
        // Only the sign of the result matters, because the new position is not handed back. A
        // relative move that would end before the start of the file fails with EINVAL.
        return ::lseek(fd_, offset, fromCurrent ? SEEK_CUR : SEEK_SET) < 0 ? mapErrno(errno)
                                                                           : qv::platform::kSuccess;
    }
    PlatformError flush() override {
        // Waits until the data, and the metadata needed to read it back, have reached the device.
        // Timing a write without this step would leave out whatever still sits in a cache.
        return ::fdatasync(fd_) != 0 ? mapErrno(errno) : qv::platform::kSuccess;
    }
    PlatformError setFileSize(std::uint64_t bytes) override {
        // posix_fallocate returns the error number and does not set errno, hence mapErrno(e) where
        // the other methods use errno. It reserves real blocks, so a full disk shows up here as
        // kErrorDiskFull and not in the middle of later writes. A size of 0 is refused with
        // EINVAL.
        const int e = ::posix_fallocate(fd_, 0, static_cast<off_t>(bytes));
        return e != 0 ? mapErrno(e) : qv::platform::kSuccess;
    }

  private:
    int fd_;
};

// Opens and deletes real files, and answers the questions about disks, hubs and volumes with
// nothing found or not supported. A volume lookup through this class alone gets no roots to try,
// which is why FolderVolume is put around it.
class PosixFiles final : public qv::platform::Platform {
  public:
    PlatformError listDiskInterfaces(std::vector<qv::platform::DiskInterface>& out) override {
        out.clear();
        return qv::platform::kSuccess;
    }
    bool locateHubPort(const std::string&, std::string&, int&) override { return false; }
    bool hubPathOpens(const std::string&) override { return false; }
    qv::platform::OpenResult open(const std::string& path,
                                  const qv::platform::OpenOptions& options) override {
        // Without write access the mode stays O_RDONLY, which is 0 on Linux and so needs no flag
        // of its own. Read and write together give O_RDWR, write alone O_WRONLY.
        int flags = O_CLOEXEC;
        if ((options.access & qv::platform::kAccessWrite) != 0) {
            flags |= (options.access & qv::platform::kAccessRead) != 0 ? O_RDWR : O_WRONLY;
        }
        if ((options.flags & qv::platform::kFlagNoBuffering) != 0) {
            // Bypasses the page cache, so a timed transfer reaches the medium and not memory. Some
            // file systems refuse the flag, and the open then fails with the mapped error.
            flags |= O_DIRECT;
        }
        if (options.disposition == qv::platform::Disposition::kCreateAlways) {
            // An existing file is emptied and a missing one created. Any other disposition adds no
            // flag, so the file must already exist.
            flags |= O_CREAT | O_TRUNC;
        }
        // The 0644 mode takes effect only when the call creates the file, and the umask is applied
        // to it.
        const int fd = ::open(path.c_str(), flags, 0644);
        if (fd < 0) {
            // The object is null whenever the code is an error; FolderVolume::open tests the
            // object before wrapping it.
            return {mapErrno(errno), nullptr};
        }
        return {qv::platform::kSuccess, std::make_unique<PosixFile>(fd)};
    }
    std::vector<std::string> volumeRoots() override { return {}; }
    qv::platform::OpenResult openVolume(const std::string&,
                                        const qv::platform::OpenOptions&) override {
        return {qv::platform::kErrorNotSupported, nullptr};
    }
    PlatformError volumeInformation(const std::string&, qv::platform::VolumeInformation&) override {
        return qv::platform::kErrorNotSupported;
    }
    PlatformError deleteFile(const std::string& path) override {
        return ::unlink(path.c_str()) != 0 ? mapErrno(errno) : qv::platform::kSuccess;
    }
    PlatformError requestEject(const std::string&) override {
        return qv::platform::kErrorNotSupported;
    }
    bool noInstallPending() override { return true; }
    void setVolumeNoticeHandler(std::function<void(const qv::platform::VolumeNotice&)>) override {}
    std::string backendName() const override { return "posix files (bench)"; }
};

// Forwards everything to the object it wraps but its identity, which the
// volume lookup asks and a plain file cannot answer.
class IdentifiedObject final : public qv::platform::OpenObject {
  public:
    IdentifiedObject(std::unique_ptr<qv::platform::OpenObject> inner, std::uint32_t number)
        : inner_(std::move(inner)), number_(number) {}
    PlatformError passThrough(qv::platform::RequestFrame& f, std::span<std::uint8_t> d) override {
        return inner_->passThrough(f, d);
    }
    PlatformError deviceNumber(qv::platform::DeviceNumber& out) override {
        // The last value is 0 for the disk itself and 1 in VolumeIdentity, while the number in the
        // middle is the same for both.
        out = {qv::platform::kDeviceTypeDisk, number_, 0};
        return qv::platform::kSuccess;
    }
    // Answered without asking the wrapped object, because a PosixFile would return
    // kErrorNotSupported for this and for partitionInfo.
    PlatformError driveGeometry() override { return qv::platform::kSuccess; }
    PlatformError partitionInfo() override { return qv::platform::kSuccess; }
    PlatformError read(std::span<std::uint8_t> b, std::uint32_t& done) override {
        return inner_->read(b, done);
    }
    PlatformError write(std::span<const std::uint8_t> b, std::uint32_t& done) override {
        return inner_->write(b, done);
    }
    PlatformError seek(std::int64_t offset, bool fromCurrent) override {
        return inner_->seek(offset, fromCurrent);
    }
    PlatformError flush() override { return inner_->flush(); }
    PlatformError setCompressionOff() override { return inner_->setCompressionOff(); }
    PlatformError setFileSize(std::uint64_t bytes) override { return inner_->setFileSize(bytes); }

  private:
    std::unique_ptr<qv::platform::OpenObject> inner_;
    std::uint32_t number_;
};

// What openVolume returns for the folder: an identity with no descriptor behind it. Reads, writes,
// seeks and flushes on it fail as unsupported; data moves through files opened by path instead.
class VolumeIdentity final : public UnsupportedObject {
  public:
    explicit VolumeIdentity(std::uint32_t number) : number_(number) {}
    PlatformError deviceNumber(qv::platform::DeviceNumber& out) override {
        out = {qv::platform::kDeviceTypeDisk, number_, 1};
        return qv::platform::kSuccess;
    }
    PlatformError driveGeometry() override { return qv::platform::kSuccess; }

  private:
    std::uint32_t number_;
};

// A folder standing as the volume of one "disk" (a file or a block device):
// opens and deletes go to the inner platform; the lookup is answered here.
class FolderVolume final : public qv::platform::Platform {
  public:
    FolderVolume(qv::platform::Platform& inner, std::string rawPath, std::string folder)
        : inner_(inner), rawPath_(std::move(rawPath)), folder_(std::move(folder)) {}

    PlatformError listDiskInterfaces(std::vector<qv::platform::DiskInterface>& out) override {
        out = {{rawPath_, "bench"}};
        return qv::platform::kSuccess;
    }
    bool locateHubPort(const std::string&, std::string&, int&) override { return false; }
    bool hubPathOpens(const std::string&) override { return false; }
    qv::platform::OpenResult open(const std::string& path,
                                  const qv::platform::OpenOptions& options) override {
        qv::platform::OpenResult opened = inner_.open(path, options);
        // The path is compared as text, so another spelling of the same file is not recognised and
        // stays unwrapped. Files inside the folder, such as a scratch file, also pass through as
        // the inner platform opened them. A failed open has no object and keeps its error code.
        if (opened.object && path == rawPath_) {
            opened.object = std::make_unique<IdentifiedObject>(std::move(opened.object), kNumber);
        }
        return opened;
    }
    std::vector<std::string> volumeRoots() override { return {folder_}; }
    qv::platform::OpenResult openVolume(const std::string& root,
                                        const qv::platform::OpenOptions&) override {
        if (root != folder_) {
            return {qv::platform::kErrorFileNotFound, nullptr};
        }
        return {qv::platform::kSuccess, std::make_unique<VolumeIdentity>(kNumber)};
    }
    PlatformError volumeInformation(const std::string& root,
                                    qv::platform::VolumeInformation& out) override {
        struct statfs info {};
        // The root is compared first, so statfs runs for no other path, and a foreign root and a
        // failed statfs give the same error.
        if (root != folder_ || ::statfs(root.c_str(), &info) != 0) {
            return qv::platform::kErrorPathNotFound;
        }
        out.label.clear();
        out.fileSystemFlags = qv::platform::kFsCaseSensitiveSearch;
        // The type and signedness of f_type differ between architectures. Without the cast, a
        // value with its top bit set, such as 0x9123683E, could be negative on a 32-bit system and
        // match no case.
        switch (static_cast<unsigned long>(info.f_type)) {
            // ext2 and ext3 use the same magic number, so they are reported under this name too.
            case 0xEF53:
                out.fileSystemName = "ext4";
                break;
            case 0x58465342:
                out.fileSystemName = "xfs";
                break;
            case 0x9123683E:
                out.fileSystemName = "btrfs";
                break;
            case 0x01021994:
                out.fileSystemName = "tmpfs";
                break;
            default:
                out.fileSystemName = "other";
        }
        return qv::platform::kSuccess;
    }
    PlatformError deleteFile(const std::string& path) override { return inner_.deleteFile(path); }
    PlatformError requestEject(const std::string&) override {
        return qv::platform::kErrorNotSupported;
    }
    bool noInstallPending() override { return true; }
    void setVolumeNoticeHandler(std::function<void(const qv::platform::VolumeNotice&)>) override {}
    std::string backendName() const override { return inner_.backendName() + " + bench folder"; }

  private:
    static constexpr std::uint32_t kNumber = 0xB0;
    // Held by reference and not owned: the inner platform must outlive this object.
    qv::platform::Platform& inner_;
    std::string rawPath_;
    std::string folder_;
};

}  // namespace bench
