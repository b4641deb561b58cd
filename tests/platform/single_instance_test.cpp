#include "platform/single_instance.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "platform/temp_dir.h"

namespace qv::platform {
namespace {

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
        SingleInstanceLock other("Another Tool");
        EXPECT_TRUE(other.acquired());
    }
    first.reset();
    SingleInstanceLock again("Quorvane MP Tool.exe");
    EXPECT_TRUE(again.acquired());
}

TEST_F(SingleInstance, NameCannotLeaveTheRuntimeFolder) {
    SingleInstanceLock lock("../../etc/x y");
    EXPECT_TRUE(lock.acquired());
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
        EXPECT_TRUE(entry.is_regular_file());
        EXPECT_EQ(entry.path().filename().string().find('/'), std::string::npos);
        ++files;
    }
    EXPECT_EQ(files, 1);
    SingleInstanceLock same("../../etc/x y");
    EXPECT_FALSE(same.acquired());
}

TEST_F(SingleInstance, FallsBackToTmpWithoutRuntimeFolder) {
    ::setenv("XDG_RUNTIME_DIR", dir_.file("missing").c_str(), 1);
    SingleInstanceLock first("qv250 fallback test");
    EXPECT_TRUE(first.acquired());
    SingleInstanceLock second("qv250 fallback test");
    EXPECT_FALSE(second.acquired());
}

}  // namespace
}  // namespace qv::platform
