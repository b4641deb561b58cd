// SPDX-License-Identifier: Apache-2.0
#include "platform/single_instance.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "support/temp_dir.h"

namespace qv::platform {
namespace {

// Takes single-instance locks with a temporary folder as XDG_RUNTIME_DIR, so the lock files land
// where the tests can look at them. SetUp remembers the old value of the variable and TearDown
// puts it back, or unsets it if there was none. Two lock objects in one process play the two
// stations, so a lock must refuse a second holder within a process too.
class SingleInstance : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const char* old = std::getenv("XDG_RUNTIME_DIR")) {
            saved_ = old;
        }
        ::setenv("XDG_RUNTIME_DIR", dir_.path().c_str(), 1);
    }
    void TearDown() override {
        if (saved_) {
            ::setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
        } else {
            ::unsetenv("XDG_RUNTIME_DIR");
        }
    }
    qv::testing::TempDir dir_;
    std::optional<std::string> saved_;
};

TEST_F(SingleInstance, SecondHolderRefusedUntilFirstEnds) {
    auto first = std::make_unique<SingleInstanceLock>("Quorvane MP Tool.exe");
    EXPECT_TRUE(first->acquired());
    {
        SingleInstanceLock second("Quorvane MP Tool.exe");
        EXPECT_FALSE(second.acquired());
        // Another name is another lock, free while the first is held.
        SingleInstanceLock other("Another Tool");
        EXPECT_TRUE(other.acquired());
    }
    // Destroying the holder is what frees the lock; the name can be taken again at once.
    first.reset();
    SingleInstanceLock again("Quorvane MP Tool.exe");
    EXPECT_TRUE(again.acquired());
}

TEST_F(SingleInstance, RefusalSaysWhoHoldsTheLockOrWhyItCannotBeTaken) {
    SingleInstanceLock first("Quorvane MP Tool.exe");
    ASSERT_TRUE(first.acquired());
    SingleInstanceLock second("Quorvane MP Tool.exe");
    EXPECT_EQ(second.state(), SingleInstanceLock::State::kHeldElsewhere);
    // Both holders live in this process, so the holder's id is the test's own.
    EXPECT_EQ(second.holderPid(), ::getpid());
    EXPECT_EQ(refusalText(second),
              "a station already runs (process " + std::to_string(::getpid()) + ")");

    // A lock file that is a directory cannot be opened for writing.
    std::filesystem::create_directory(dir_.file("qv250-Blocked.lock"));
    SingleInstanceLock blocked("Blocked");
    EXPECT_EQ(blocked.state(), SingleInstanceLock::State::kUnavailable);
    EXPECT_EQ(refusalText(blocked), "cannot take the single-instance lock " +
                                        dir_.file("qv250-Blocked.lock") + ": Is a directory");
}

TEST_F(SingleInstance, NameCannotLeaveTheRuntimeFolder) {
    SingleInstanceLock lock("../../etc/x y");
    EXPECT_TRUE(lock.acquired());
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
        EXPECT_TRUE(entry.is_regular_file());
        EXPECT_EQ(entry.path().filename().string().find('/'), std::string::npos);
        // Just one regular file in the folder shows that the slashes and dots of the name led to
        // no subfolder or parent.
        ++files;
    }
    EXPECT_EQ(files, 1);
    // The changed name has to come out the same each time, or a second holder would lock a
    // different file.
    SingleInstanceLock same("../../etc/x y");
    EXPECT_FALSE(same.acquired());
}

TEST_F(SingleInstance, FallsBackToTmpWithoutRuntimeFolder) {
    ::setenv("XDG_RUNTIME_DIR", dir_.file("missing").c_str(), 1);
    // The variable now names a folder that was never made, yet the lock must still be taken and
    // must still refuse a second holder.
    SingleInstanceLock first("qv250 fallback test");
    EXPECT_TRUE(first.acquired());
    SingleInstanceLock second("qv250 fallback test");
    EXPECT_FALSE(second.acquired());
}

}  // namespace
}  // namespace qv::platform
