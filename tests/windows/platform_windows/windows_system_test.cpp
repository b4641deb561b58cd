// SPDX-License-Identifier: Apache-2.0
// The Windows forms of the platform services and the back end's file and
// device-tree calls against the system itself (Wine here, Windows on a
// station PC): wide-character paths, the durable replace, the instance
// lock, unbuffered files, sharing, the device tree's answers.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/command_line.h"
#include "platform/durable_file.h"
#include "platform/regular_file.h"
#include "platform/single_instance.h"
#include "platform/terminal.h"
#include "platform/windows/windows_platform.h"
#include "support/temp_dir.h"
#include "volume/aligned_buffer.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;

TEST(WindowsServices, DurableReplaceByWideCharacterPath) {
    testing::TempDir dir;
    const std::string name = "\xE6\xB8\xAC\xE8\xA9\xA6.ini";  // "測試.ini" in UTF-8
    const std::string path = dir.path().string() + "/" + name;
    ASSERT_EQ(replaceFileDurably(path, "[A]\r\nk=1\r\n"), 0);
    ASSERT_EQ(replaceFileDurably(path, "[A]\r\nk=2\r\n"), 0);
    EXPECT_TRUE(fs::exists(dir.path() / L"\u6E2C\u8A66.ini")) << "named by its characters";
    // The replaced file's attributes stay (what "keeps its mode" is here).
    const std::wstring wide = (dir.path() / L"\u6E2C\u8A66.ini").wstring();
    ASSERT_TRUE(::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_HIDDEN));
    ASSERT_NE(::GetFileAttributesW(wide.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
    ASSERT_EQ(replaceFileDurably(path, "[A]\r\nk=2\r\n"), 0);
    EXPECT_NE(::GetFileAttributesW(wide.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
    std::string bytes;
    int error = -1;
    EXPECT_EQ(readWholeFile(path, bytes, error), WholeFileRead::kRead);
    EXPECT_EQ(bytes, "[A]\r\nk=2\r\n");

    // A write killed before the rename leaves the old file and a temp file.
    EXPECT_NE(replaceFileDurably(path, "lost", [](const std::string&) { return false; }), 0);
    EXPECT_EQ(readWholeFile(path, bytes, error), WholeFileRead::kRead);
    EXPECT_EQ(bytes, "[A]\r\nk=2\r\n");
    EXPECT_EQ(removeStaleTempFiles(dir.path().string()), 1);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

    EXPECT_EQ(readWholeFile(dir.path().string() + "/none.ini", bytes, error),
              WholeFileRead::kMissing);
    EXPECT_EQ(readWholeFile(dir.path().string(), bytes, error), WholeFileRead::kFailed);
    std::vector<std::uint8_t> raw;
    EXPECT_EQ(readRegularFile(dir.path().string(), 10, raw), RegularFileRead::kNotRegular);
    EXPECT_EQ(readRegularFile("NUL", 10, raw), RegularFileRead::kNotRegular);
    EXPECT_EQ(readRegularFile(path, 3, raw), RegularFileRead::kRead);
    EXPECT_EQ(raw.size(), 3u);
}

// The test runner starts every case with --gtest_filter naming it; the
// narrow argv given here is not what is read.
TEST(WindowsServices, ArgumentsComeFromTheWideCommandLine) {
    char program[] = "x";
    char other[] = "not-on-the-command-line";
    char* argv[] = {program, other, nullptr};
    const std::vector<std::string> args = utf8Arguments(2, argv);
    EXPECT_EQ(std::count(args.begin(), args.end(), std::string(other)), 0);
    EXPECT_EQ(std::count_if(args.begin(), args.end(),
                            [](const std::string& a) {
                                return a.find("ArgumentsComeFromTheWideCommandLine") !=
                                       std::string::npos;
                            }),
              1);
}

TEST(WindowsServices, SecondInstanceLockIsRefusedAndToldTheHolder) {
    const std::string name = "qv-test-" + std::to_string(::GetCurrentProcessId());
    {
        SingleInstanceLock first(name);
        ASSERT_TRUE(first.acquired()) << refusalText(first);
        SingleInstanceLock second(name);
        EXPECT_FALSE(second.acquired());
        EXPECT_EQ(second.state(), SingleInstanceLock::State::kHeldElsewhere);
        EXPECT_EQ(second.holderPid(), static_cast<pid_t>(::GetCurrentProcessId()));
        EXPECT_EQ(refusalText(second), "a station already runs (process " +
                                           std::to_string(::GetCurrentProcessId()) + ")");
    }
    SingleInstanceLock again(name);
    EXPECT_TRUE(again.acquired()) << "the lock goes with its holder";
}

// Needs a console: windows.console runs it on a pseudo-terminal, where Wine
// gives the process one. Wine takes the mode but shows the sequences as
// text, so what is checked is the station's asking, not the colours.
TEST(WindowsConsole, AConsoleIsAskedForUtf8AndForVirtualTerminalModeByTheHumanView) {
    const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD before = 0;
    if (!::GetConsoleMode(out, &before)) {
        GTEST_SKIP() << "standard output is no console here";
    }
    ASSERT_TRUE(::SetConsoleMode(out, before & ~DWORD{ENABLE_VIRTUAL_TERMINAL_PROCESSING}));
    ASSERT_TRUE(::SetConsoleOutputCP(437));
    prepareConsoleText();  // every command's texts: the code page alone
    EXPECT_EQ(::GetConsoleOutputCP(), UINT{CP_UTF8});
    DWORD plain = 0;
    ASSERT_TRUE(::GetConsoleMode(out, &plain));
    EXPECT_EQ(plain & ENABLE_VIRTUAL_TERMINAL_PROCESSING, 0u);
    EXPECT_TRUE(standardOutputIsTerminal());
    DWORD after = 0;
    ASSERT_TRUE(::GetConsoleMode(out, &after));
    EXPECT_NE(after & ENABLE_VIRTUAL_TERMINAL_PROCESSING, 0u);
    EXPECT_EQ(::GetConsoleOutputCP(), UINT{CP_UTF8});
    EXPECT_GT(standardOutputColumns(), 0);
}

class WindowsBackend : public ::testing::Test {
  protected:
    windows_backend::WindowsPlatform platform_;
    testing::TempDir dir_;
};

TEST_F(WindowsBackend, UnbufferedFileTransfersAndSharing) {
    const std::string path = dir_.file("qc.bin");
    const OpenOptions create{.access = kAccessRead | kAccessWrite,
                             .share = kShareNone,
                             .flags = kFlagNoBuffering,
                             .disposition = Disposition::kCreateAlways};
    OpenResult file = platform_.open(path, create);
    ASSERT_TRUE(file.object) << file.error;
    EXPECT_EQ(file.object->setFileSize(8192), kSuccess);
    volume::AlignedBuffer buffer(4096);
    std::fill(buffer.bytes().begin(), buffer.bytes().end(), std::uint8_t{0x5A});
    std::uint32_t done = 0;
    ASSERT_EQ(file.object->write(buffer.bytes(), done), kSuccess);
    EXPECT_EQ(done, 4096u);
    EXPECT_EQ(file.object->flush(), kSuccess);

    // Held with share 0: every other open is a sharing violation.
    const OpenOptions read{.access = kAccessRead,
                           .share = kShareRead | kShareWrite,
                           .flags = kFlagNone,
                           .disposition = Disposition::kOpenExisting};
    EXPECT_EQ(platform_.open(path, read).error, kErrorSharingViolation);

    ASSERT_EQ(file.object->seek(0, false), kSuccess);
    volume::AlignedBuffer back(4096);
    ASSERT_EQ(file.object->read(back.bytes(), done), kSuccess);
    EXPECT_EQ(done, 4096u);
    EXPECT_TRUE(std::equal(back.bytes().begin(), back.bytes().end(), buffer.bytes().begin()));
    file.object.reset();
    EXPECT_EQ(fs::file_size(path), 8192u) << "the size given before the timed writes";

    EXPECT_EQ(platform_.deleteFile(path), kSuccess);
    EXPECT_EQ(platform_.deleteFile(path), kErrorFileNotFound);
    EXPECT_EQ(platform_.open(path, read).error, kErrorFileNotFound);
    EXPECT_EQ(platform_.open(dir_.file("none/qc.bin"), read).error, kErrorPathNotFound);
    EXPECT_EQ(platform_.open("", read).error, kErrorPathNotFound);
}

TEST_F(WindowsBackend, DeviceTreeAndVolumesAnswer) {
    std::vector<DiskInterface> disks;
    EXPECT_EQ(platform_.listDiskInterfaces(disks), kSuccess);
    for (const DiskInterface& disk : disks) {
        EXPECT_EQ(disk.parentId.rfind("USB\\", 0), 0u) << disk.parentId;
    }
    const std::vector<std::string> roots = platform_.volumeRoots();
    ASSERT_NE(std::find(roots.begin(), roots.end(), "C:"), roots.end());
    VolumeInformation info;
    EXPECT_EQ(platform_.volumeInformation("C:", info), kSuccess);
    EXPECT_FALSE(info.fileSystemName.empty());

    std::string hub;
    int port = 0;
    EXPECT_FALSE(platform_.locateHubPort("USB\\VID_0000&PID_0000\\NONE", hub, port));
    EXPECT_FALSE(platform_.hubPathOpens("PCIROOT(9)#PCI(9999)#USBROOT(0)"));
    EXPECT_EQ(platform_.requestEject("USB\\VID_0000&PID_0000\\NONE"), kErrorNoSuchDevice);
    EXPECT_EQ(platform_.backendName(), "windows");
}

}  // namespace
}  // namespace qv::platform
