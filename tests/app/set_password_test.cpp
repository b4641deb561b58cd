// SPDX-License-Identifier: Apache-2.0
// set-password takes the instance lock like every other command: on a
// running station it must neither touch Other.ini nor the station's
// temporary files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/single_instance.h"
#include "support/command_output.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Runs the real set-password command on a temporary station folder and checks its exit status and
// the bytes it leaves behind. The helper builds the shell line: the password goes in through
// standard input, and XDG_RUNTIME_DIR names the folder where the instance lock is looked for. A
// test that holds the lock must therefore use the same runtime folder as the command.
std::string setPassword(const fs::path& runtime, const fs::path& dir) {
    return "printf 'secret\\n' | XDG_RUNTIME_DIR='" + runtime.string() +
           "' " QV_MP_BINARY " --workdir '" + dir.string() + "' set-password 2>&1";
}

TEST(SetPassword, WaitsForNoStationAndThenWrites) {
    const qv::testing::TempDir runtime;
    const qv::testing::TempDir station;
    const fs::path dir = station.path();
    const std::string other = "[Control]\r\nInterface=0\r\n";
    qv::testing::writeBytes((dir / "Other.ini").string(), other);
    // A write of the running station, between its temp file and its rename.
    const fs::path pending = dir / ".Other.ini.tmp123";
    qv::testing::writeBytes(pending.string(), "pending");

    const char* before = std::getenv("XDG_RUNTIME_DIR");
    // Copied, as the pointer from getenv may not stay valid once setenv changes the variable.
    const std::string saved = before ? before : "";
    ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    {
        // Taken after XDG_RUNTIME_DIR is set, so that this process and the child meet on the same
        // lock. The end of the block releases it, which the second run needs.
        const qv::platform::SingleInstanceLock running("Quorvane MP Tool.exe");
        ASSERT_TRUE(running.acquired());
        const auto r = qv::testing::runCommandLine(setPassword(runtime.path(), dir));
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE(r.out.find("a station already runs"), std::string::npos) << r.out;
        EXPECT_EQ(qv::testing::readBytes((dir / "Other.ini").string()), other);
        // Removing this file would make the rename of the station that owns it fail.
        EXPECT_TRUE(fs::exists(pending));
    }
    // A variable that was not set is removed again, not left empty, so later tests in this process
    // see the environment unchanged.
    if (before) {
        ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    } else {
        ::unsetenv("XDG_RUNTIME_DIR");
    }

    const auto r = qv::testing::runCommandLine(setPassword(runtime.path(), dir));
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(qv::testing::readBytes((dir / "Other.ini").string()).find("PasswordHash="),
              std::string::npos);
    // With the lock free, no running station can own the temporary file, so it is a leftover and
    // this run clears it.
    EXPECT_FALSE(fs::exists(pending));
}

// A slot record waiting in the journal is the next station start's to
// complete, with the line's link: set-password leaves it as it is.
TEST(SetPassword, LeavesTheJournalToTheNextStationStart) {
    const qv::testing::TempDir runtime;
    const qv::testing::TempDir station;
    const fs::path dir = station.path();
    qv::testing::writeBytes((dir / "Other.ini").string(), "[Control]\r\nInterface=0\r\n");
    fs::create_directory(dir / "Journal");
    const fs::path waiting = dir / "Journal" / "00000000000000000001.slot";
    qv::testing::writeBytes(waiting.string(), "a record the last run could not complete");
    const auto r = qv::testing::runCommandLine(setPassword(runtime.path(), dir));
    EXPECT_EQ(r.status, 0) << r.out;
    // Status 0 alone would not show a record that was completed or dropped, so the bytes are
    // compared.
    EXPECT_EQ(qv::testing::readBytes(waiting.string()), "a record the last run could not complete");
}

TEST(SetPassword, AnOtherIniItMayNotWriteExitsAsAFailedWrite) {
    const qv::testing::TempDir runtime;
    const qv::testing::TempDir station;
    const fs::path dir = station.path();
    const std::string other = "[Control]\r\nInterface=0\r\n";
    qv::testing::writeBytes((dir / "Other.ini").string(), other);
    // The folder stays writable, so replacing the file by a rename would still be possible; the
    // command has to heed the file's own permissions.
    fs::permissions(dir / "Other.ini",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const auto r = qv::testing::runCommandLine(setPassword(runtime.path(), dir));
    EXPECT_EQ(r.status, 4) << r.out;
    EXPECT_NE(r.out.find("could not write"), std::string::npos) << r.out;
    EXPECT_EQ(qv::testing::readBytes((dir / "Other.ini").string()), other);
}

}  // namespace
