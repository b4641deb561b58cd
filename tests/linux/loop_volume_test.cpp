// SPDX-License-Identifier: Apache-2.0
// Real volumes: ext4 images on loop devices, mounted. Needs root and a
// kernel that lets this process attach loop devices and mount ext4; the
// tests skip with the reason otherwise.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/linux_platform.h"
#include "platform/linux/mount_table.h"
#include "volume/aligned_buffer.h"
#include "volume/volume_access.h"

namespace qv::platform::linux_backend {
namespace {

// Runs `command` through a shell started without the preload list: under
// the bench it holds umockdev's library and any sanitizer runtime, and the
// latter breaks an uninstrumented shell. `output` gets its standard output
// when given. true when it exited with 0.
bool runShell(const std::string& command, std::string* output) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        // 11 is the length of "LD_PRELOAD=", so just that variable is dropped and the rest of the
        // environment is passed on.
        if (std::string_view(*e).substr(0, 11) != "LD_PRELOAD=") {
            env.emplace_back(*e);
        }
    }
    // These pointers lead into the strings of `env`, which must stay unchanged until the spawn.
    // posix_spawn finds the end of the list by the null pointer.
    std::vector<char*> envp;
    for (std::string& e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    // The redirection is appended to the text, so in a command made of several parts it would
    // apply to the last one only. Error output is dropped in both cases.
    std::string script = command + (output != nullptr ? " 2>/dev/null" : " >/dev/null 2>&1");
    char shell[] = "/bin/sh";
    char flag[] = "-c";
    std::array<char*, 4> argv{shell, flag, script.data(), nullptr};

    int out[2];
    // Close-on-exec keeps both pipe ends out of the shell. The copy that dup2 puts on standard
    // output does not inherit the flag, so that one stays open.
    if (::pipe2(out, O_CLOEXEC) != 0) {
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, shell, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string text;
    std::array<char, 256> chunk{};
    ssize_t n = 0;
    // Our write end is closed by now, so read returns 0 once the last writer has ended. Reading
    // comes before waitpid because a child with much output would block on a full pipe and never
    // exit.
    while (spawned == 0 && (n = ::read(out[0], chunk.data(), chunk.size())) > 0) {
        text.append(chunk.data(), static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    int status = 0;
    // Without a spawned child there is nothing to wait for; the test order skips waitpid then.
    if (spawned != 0 || ::waitpid(pid, &status, 0) != pid) {
        return false;
    }
    // Commands end their output with a newline; without it the text can be put straight into
    // another command, as make() does with the device name.
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    if (output != nullptr) {
        *output = text;
    }
    // A shell killed by a signal counts as a failure too.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool run(const std::string& command) {
    return runShell(command, nullptr);
}

// The exit status is dropped: a failed command shows only in its text, so the caller has to check
// what it got.
std::string output(const std::string& command) {
    std::string text;
    runShell(command, &text);
    return text;
}

// An ext4 image in a temporary folder, attached to a loop device. Each resource is noted in its
// member once it is obtained, so after a make() that stopped halfway the destructor undoes just
// what was done. Meant for one make() per object.
class LoopVolume {
  public:
    // "" on success, else why the bench cannot be built here.
    std::string make(const std::string& label, bool mounted) {
        if (::geteuid() != 0) {
            return "not running as root";
        }
        char dir[] = "/tmp/qv-loop-XXXXXX";
        if (::mkdtemp(dir) == nullptr) {
            return "no temporary folder";
        }
        // Stored only after mkdtemp has succeeded and filled in the name, because the destructor
        // deletes this folder with its content.
        dir_ = dir;
        image_ = dir_ + "/disk.img";
        mountPoint_ = dir_ + "/mnt";
        // truncate makes a sparse 64 MiB file, and -F lets mkfs.ext4 work on a plain file. The
        // label stands in single quotes, so it may hold spaces but no single quote.
        if (!run("truncate -s 64M " + image_) ||
            !run("mkfs.ext4 -q -F -L '" + label + "' " + image_)) {
            return "mkfs.ext4 is not available";
        }
        device_ = output("losetup -f --show " + image_);
        // output() gives no status, so the name itself is the proof of success. Clearing it on
        // failure keeps the destructor from detaching something that was never attached.
        if (device_.rfind("/dev/loop", 0) != 0) {
            device_.clear();
            return "losetup cannot attach a loop device here";
        }
        if (::mkdir(mountPoint_.c_str(), 0755) != 0) {
            return "no mount point";
        }
        if (mounted && !mount()) {
            return "ext4 cannot be mounted here";
        }
        return "";
    }

    bool mount() {
        if (!run("mount -t ext4 " + device_ + " " + mountPoint_)) {
            return false;
        }
        // Set after a successful mount only; a value here tells the destructor that there is
        // something to unmount.
        mountedAt_ = mountPoint_;
        return true;
    }

    bool unmount() {
        // On failure mountedAt_ is kept, so the destructor tries again.
        if (!run("umount " + mountedAt_)) {
            return false;
        }
        mountedAt_.clear();
        return true;
    }

    // The order matters: the file system is unmounted before its device is detached, and the
    // folder goes last, so rm does not delete through a live mount.
    ~LoopVolume() {
        if (!mountedAt_.empty()) {
            run("umount " + mountedAt_);
        }
        if (!device_.empty()) {
            run("losetup -d " + device_);
        }
        if (!dir_.empty()) {
            run("rm -rf " + dir_);
        }
    }

    const std::string& device() const { return device_; }
    const std::string& mountPoint() const { return mountPoint_; }

  private:
    std::string dir_;
    std::string image_;
    std::string mountPoint_;
    std::string mountedAt_;
    std::string device_;
};

constexpr OpenOptions kQuery{};
constexpr OpenOptions kShared{.access = kAccessRead | kAccessWrite,
                              .share = kShareRead | kShareWrite};
constexpr OpenOptions kExclusive{.access = kAccessRead | kAccessWrite, .share = kShareNone};
constexpr OpenOptions kCreate{.access = kAccessRead | kAccessWrite,
                              .share = kShareNone,
                              .disposition = Disposition::kCreateAlways};
constexpr OpenOptions kDirect{.access = kAccessRead | kAccessWrite,
                              .share = kShareNone,
                              .flags = kFlagNoBuffering | kFlagSequentialScan};
// 1 MiB, a multiple of the usual logical block sizes, as unbuffered transfers need.
constexpr std::size_t kBlock = 1 << 20;

// A macro because GTEST_SKIP returns from the function it stands in; in a helper function it would
// leave the helper and the test would go on. The do-while makes it a single statement.
#define MAKE_OR_SKIP(volume, ...)                                        \
    do {                                                                 \
        const std::string whyNot = (volume).make(__VA_ARGS__);           \
        if (!whyNot.empty()) {                                           \
            GTEST_SKIP() << "loop-mounted ext4 unavailable: " << whyNot; \
        }                                                                \
    } while (false)

TEST(LoopVolume, FoundByItsDiskWithLabelAndFileSystem) {
    // Declared before the platform, so the platform is destroyed first and holds no handle when
    // the volume is unmounted and detached.
    LoopVolume volume;
    MAKE_OR_SKIP(volume, "QV Ext4", true);
    LinuxPlatform platform;

    std::string root;
    ASSERT_EQ(volume::findVolumeRoot(platform, volume.device(), root), volume::kVolumeFound);
    EXPECT_EQ(root, volume.mountPoint());

    VolumeInformation info;
    ASSERT_EQ(platform.volumeInformation(root, info), 0u);
    EXPECT_EQ(info.label, "QV Ext4");
    EXPECT_EQ(info.fileSystemName, "ext4");
    EXPECT_EQ(info.fileSystemFlags & kFsCaseSensitiveSearch, kFsCaseSensitiveSearch);

    // A bare file system, no partition table.
    auto disk = platform.open(volume.device(), kShared);
    ASSERT_TRUE(disk.object);
    // Here a nonzero result is the expected one: asking for partition data has to fail on this
    // disk.
    EXPECT_NE(disk.object->partitionInfo(), 0u);
    // Exclusive opens of a disk with a mounted volume still succeed.
    disk.object.reset();
    EXPECT_TRUE(platform.open(volume.device(), kExclusive).object);
}

// The volume list is kept between asks while the kernel reports no mount
// change: each mount and unmount must still show at the next ask.
TEST(LoopVolume, VolumeListFollowsEachMountAndUnmount) {
    LoopVolume volume;
    // Attached but not mounted, so the test can take the generation and the list before its own
    // first mount.
    MAKE_OR_SKIP(volume, "QV Watch", false);
    LinuxPlatform platform;
    MountTableWatch watch;
    const std::optional<std::uint64_t> before = watch.generation();
    ASSERT_TRUE(before) << "procfs does not mark its mount table here";
    auto listed = [&] {
        const std::vector<std::string> roots = platform.volumeRoots();
        return std::find(roots.begin(), roots.end(), volume.mountPoint()) != roots.end();
    };

    // This ask also matters for what follows: the platform has now built a list without the
    // volume, and the next ask must not return it again.
    EXPECT_FALSE(listed());
    ASSERT_TRUE(volume.mount());
    const std::optional<std::uint64_t> mounted = watch.generation();
    ASSERT_TRUE(mounted);
    // Greater, not exactly one more: other mounts on the machine may raise the generation as well.
    EXPECT_GT(*mounted, *before);
    EXPECT_TRUE(listed());
    std::string root;
    EXPECT_EQ(volume::findVolumeRoot(platform, volume.device(), root), volume::kVolumeFound);

    ASSERT_TRUE(volume.unmount());
    // A missing generation becomes 0, which is never greater than the earlier value, so it fails
    // the check.
    EXPECT_GT(watch.generation().value_or(0), *mounted);
    EXPECT_FALSE(listed());
    EXPECT_EQ(volume::findVolumeRoot(platform, volume.device(), root), volume::kVolumeNotFound);
}

TEST(LoopVolume, ExclusiveOpenFailsWhileAnotherHolderHasTheDiskExclusively) {
    LoopVolume volume;
    MAKE_OR_SKIP(volume, "QV Held", false);
    LinuxPlatform platform;
    // On a block device O_EXCL without O_CREAT claims the device, and a second such claim fails
    // with EBUSY while this one is held.
    const int holder = ::open(volume.device().c_str(), O_RDONLY | O_EXCL);
    ASSERT_GE(holder, 0);
    // Probes whether EBUSY reaches this process at all; the platform's answer below can only be
    // judged if it does.
    const int second = ::open(volume.device().c_str(), O_RDONLY | O_EXCL | O_NONBLOCK);
    // Saved at once, since later calls may overwrite errno.
    const int error = errno;
    if (second >= 0 || error != EBUSY) {
        ::close(holder);
        GTEST_SKIP() << "open() in this process does not report EBUSY (a preloaded library "
                        "hides it); run with --gtest_filter=LoopVolume.*";
    }
    EXPECT_EQ(platform.open(volume.device(), kExclusive).error, kErrorSharingViolation);
    ::close(holder);
    // The same open succeeds once the holder has closed, so the refusal above came from the
    // holder.
    EXPECT_TRUE(platform.open(volume.device(), kExclusive).object);
}

TEST(LoopVolume, MountAndUnmountAreVolumeNotices) {
    LoopVolume volume;
    MAKE_OR_SKIP(volume, "QV Notice", false);
    LinuxPlatform platform;
    // Other tests may mount volumes at the same time: only ours count.
    std::vector<bool> ours;
    platform.setVolumeNoticeHandler([&](const VolumeNotice& n) {
        if (n.root == volume.mountPoint()) {
            ours.push_back(n.arrival);
        }
    });
    const int fd = platform.volumeNoticeDescriptor();
    ASSERT_GE(fd, 0);
    // Waits until `count` notices of our volume have come in since the start of the test. It gives
    // up after 50 rounds of at most 100 ms polling, about 5 seconds; notices of other volumes use
    // up rounds too.
    auto waitFor = [&](std::size_t count) {
        for (int i = 0; i < 50 && ours.size() < count; ++i) {
            pollfd ready{fd, POLLIN, 0};
            if (::poll(&ready, 1, 100) == 1) {
                platform.pollVolumeNotices();
            }
        }
    };

    ASSERT_TRUE(volume.mount());
    // The mount must be noticed before the unmount starts, or both changes could fall between two
    // looks at the mount table and leave no notice.
    waitFor(1);
    ASSERT_TRUE(volume.unmount());
    waitFor(2);
    EXPECT_EQ(ours, (std::vector<bool>{true, false}));
}

TEST(LoopVolume, ScratchFileIsSizedWrittenAndReadUnbuffered) {
    LoopVolume volume;
    MAKE_OR_SKIP(volume, "QV Direct", true);
    LinuxPlatform platform;
    const std::string path = volume.mountPoint() + "/test.temp";

    // The handle is a temporary and closes at the end of this statement, before the second open,
    // which also allows no sharing.
    ASSERT_TRUE(platform.open(path, kCreate).object);
    auto file = platform.open(path, kDirect);
    ASSERT_TRUE(file.object) << file.error;
    // Sized before any write: 4 * 1 MiB = 4194304 bytes, which stat must report already.
    ASSERT_EQ(file.object->setFileSize(4 * kBlock), 0u);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_size, static_cast<off_t>(4 * kBlock));

    volume::AlignedBuffer out(kBlock);
    volume::AlignedBuffer in(kBlock);
    ASSERT_FALSE(out.empty() || in.empty());
    // The bytes run 3, 4 and so on to 255, then wrap to 0, so a block of zeros or of one repeated
    // value cannot pass the comparison.
    std::iota(out.bytes().begin(), out.bytes().end(), std::uint8_t{3});
    // No seek between the writes: the handle's position moves on by 1 MiB each time, and the four
    // blocks fill the file exactly.
    for (int i = 0; i < 4; ++i) {
        std::uint32_t done = 0;
        ASSERT_EQ(file.object->write(out.bytes(), done), 0u);
        EXPECT_EQ(done, kBlock);
    }
    ASSERT_EQ(file.object->flush(), 0u);
    // Back to the start of the last block, at 3145728, so the read ends exactly at the end of the
    // file.
    ASSERT_EQ(file.object->seek(3 * kBlock, false), 0u);
    std::uint32_t done = 0;
    ASSERT_EQ(file.object->read(in.bytes(), done), 0u);
    EXPECT_EQ(done, kBlock);
    EXPECT_TRUE(std::equal(in.bytes().begin(), in.bytes().end(), out.bytes().begin()));
    // The handle bypasses the cache: an unaligned buffer is refused.
    ASSERT_EQ(file.object->seek(0, false), 0u);
    // Position 0 and a length of 4096 are fine for unbuffered reading; the buffer address, one
    // byte off, is what gets refused.
    EXPECT_EQ(file.object->read(in.bytes().subspan(1, 4096), done), kErrorInvalidParameter);
    // Closed before the file is deleted.
    file.object.reset();

    EXPECT_EQ(platform.deleteFile(path), 0u);
    EXPECT_NE(::access(path.c_str(), F_OK), 0);
    // A second delete must report the missing file, not succeed again.
    EXPECT_EQ(platform.deleteFile(path), kErrorFileNotFound);

    // The raw disk, through its node, unbuffered too.
    const OpenOptions raw{.access = kAccessRead | kAccessWrite,
                          .share = kShareRead | kShareWrite,
                          .flags = kFlagNoBuffering | kFlagSequentialScan};
    // The volume is still mounted on this disk, so the test only reads from it.
    auto disk = platform.open(volume.device(), raw);
    ASSERT_TRUE(disk.object);
    ASSERT_EQ(disk.object->seek(2 * kBlock, false), 0u);
    // Checks the byte count, not the content: what ext4 keeps at 2 MiB is its own affair.
    ASSERT_EQ(disk.object->read(in.bytes(), done), 0u);
    EXPECT_EQ(done, kBlock);
    EXPECT_EQ(disk.object->read(in.bytes().subspan(1, 4096), done), kErrorInvalidParameter);
}

}  // namespace
}  // namespace qv::platform::linux_backend
