// SPDX-License-Identifier: Apache-2.0
#include "config/other_ini.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace qv::config {
namespace {

using qv::testing::readBytes;
using qv::testing::writeBytes;

class OtherIniTest : public ::testing::Test {
  protected:
    // Replaces the whole file, so a case in a loop sees none of the keys of the case before it.
    // The caller ends its lines with CRLF itself.
    OtherIni withControl(const std::string& lines) {
        writeBytes(path_, "[Control]\r\n" + lines);
        return OtherIni(store_, path_);
    }
    qv::testing::TempDir dir_;
    // Initialised from dir_, so it has to stay declared after it.
    std::string path_ = dir_.file("Other.ini");
    platform::IniStore store_;
};

TEST_F(OtherIniTest, MissingFileReadsAsDefaults) {
    const OtherIni other(store_, path_);
    EXPECT_EQ(other.userProfile(), "");
    EXPECT_EQ(other.qcProfile(), "");
    EXPECT_EQ(other.qcWork(), 0);
    EXPECT_EQ(other.interfaceValue(), "");
    EXPECT_FALSE(other.interfaceAccepted());
    EXPECT_EQ(other.autoRun(), 0u);
    EXPECT_FALSE(other.autoRunOn());
    EXPECT_EQ(other.autoRunWaitTime(), 0u);
    EXPECT_EQ(other.passwordCheck(), "");
    EXPECT_EQ(other.passwordHash(), "");
    EXPECT_EQ(other.qcWaitTime(), 0);
    EXPECT_EQ(other.locatePort(), 0u);
    EXPECT_FALSE(other.modeBox("MP"));
    EXPECT_FALSE(std::filesystem::exists(path_));  // reading creates nothing
}

TEST_F(OtherIniTest, InterfaceMustBeExactlyZero) {
    struct Case {
        const char* line;
        bool accepted;
    };
    // The value is compared as text, not as a number, so "00" is refused. Key case, blanks around
    // the value and one pair of quotes do not count, but a blank inside the quotes does.
    for (const Case c :
         {Case{"Interface=0", true}, Case{"interface = 0 ", true}, Case{"Interface=\"0\"", true},
          Case{"Interface=00", false}, Case{"Interface=\" 0\"", false}, Case{"Interface=1", false},
          Case{"Interface=", false}, Case{"Other=0", false}}) {
        EXPECT_EQ(withControl(std::string(c.line) + "\r\n").interfaceAccepted(), c.accepted)
            << c.line;
    }
}

TEST_F(OtherIniTest, ControlIntegersKeepTheirMaskedBits) {
    struct Case {
        const char* lines;
        std::uint32_t autoRun;
        bool autoRunOn;
        std::uint32_t wait;
        std::int32_t qcWait;
        std::uint8_t locate;
    };
    // AutoRun keeps its low three bits: 9 becomes 1 and -1 becomes 7. The wait time and LocatePort
    // keep their low byte: 300 - 256 = 44, 257 gives 1, 256 gives 0 and -255 gives 1. A negative
    // QCWaitTime reads as 0 instead of being masked.
    for (const Case c : {
             Case{"AutoRun=1\r\nAutoRunWaitTime=5\r\nQCWaitTime=30\r\nLocatePort=1\r\n", 1, true, 5,
                  30, 1},
             Case{"AutoRun=9\r\nAutoRunWaitTime=300\r\nQCWaitTime=-5\r\nLocatePort=257\r\n", 1,
                  true, 44, 0, 1},
             Case{"AutoRun=2\r\nAutoRunWaitTime=255\r\nQCWaitTime=-2147483648\r\n"
                  "LocatePort=256\r\n",
                  2, false, 255, 0, 0},
             Case{"AutoRun=-1\r\nAutoRunWaitTime=-1\r\nLocatePort=-255\r\n", 7, false, 255, 0, 1},
         }) {
        const OtherIni other = withControl(c.lines);
        EXPECT_EQ(other.autoRun(), c.autoRun) << c.lines;
        // Tested after the mask and against exactly 1: a stored 9 counts as on, while 7 is off
        // although its lowest bit is set.
        EXPECT_EQ(other.autoRunOn(), c.autoRunOn) << c.lines;
        EXPECT_EQ(other.autoRunWaitTime(), c.wait) << c.lines;
        EXPECT_EQ(other.qcWaitTime(), c.qcWait) << c.lines;
        EXPECT_EQ(other.locatePort(), c.locate) << c.lines;
    }
}

TEST_F(OtherIniTest, TextsKeepCaseAndAreCutToTheirBuffers) {
    // Longer than the largest limit checked here, 255, so each of the five texts is really cut.
    const std::string long300(300, 'p');
    writeBytes(path_, "[LastUsed]\r\nUserProfile=" + long300 + "\r\nQCProfile=" + long300 +
                          "\r\n[Control]\r\nPasswordCheck=" + long300 + "\r\nInterface=" + long300 +
                          "\r\nPasswordHash=" + long300 + "\r\n");
    const OtherIni other(store_, path_);
    EXPECT_EQ(other.userProfile(), std::string(47, 'p'));
    EXPECT_EQ(other.qcProfile(), std::string(47, 'p'));
    EXPECT_EQ(other.passwordCheck(), std::string(39, 'p'));
    EXPECT_EQ(other.interfaceValue(), std::string(39, 'p'));
    EXPECT_EQ(other.passwordHash(), std::string(255, 'p'));

    EXPECT_EQ(withControl("PasswordCheck=SeCrEt\r\n").passwordCheck(), "SeCrEt");
}

TEST_F(OtherIniTest, WritesUseTheStoredNames) {
    OtherIni other(store_, path_);
    other.setUserProfile("Line A");
    other.setQcProfile("QC 1");
    other.setQcWork(2);
    other.setModeBox("MP", true);
    other.setModeBox("3.5PATA", false);
    other.setPasswordHash("$argon2id$v=19$x");
    // Sections and keys stand in the order in which they were first written, with CRLF ends and no
    // blank line between sections. Changing the order of the setter calls above changes the
    // expected bytes.
    EXPECT_EQ(readBytes(path_),
              "[LastUsed]\r\nUserProfile=Line A\r\nQCProfile=QC 1\r\nQCWork=2\r\n"
              "[GUI]\r\nMP=1\r\n3.5PATA=0\r\n"
              "[Control]\r\nPasswordHash=$argon2id$v=19$x\r\n");
    EXPECT_EQ(other.userProfile(), "Line A");
    EXPECT_EQ(other.qcWork(), 2);
    // Written as "MP", so the lookup must ignore the case of the key.
    EXPECT_TRUE(other.modeBox("mp"));
    EXPECT_FALSE(other.modeBox("3.5PATA"));
    // The value holds an equals sign of its own, so a line must be split at the first one.
    EXPECT_EQ(other.passwordHash(), "$argon2id$v=19$x");
}

TEST_F(OtherIniTest, ModeBoxAnyNonZeroIsTicked) {
    // The -1 shows that the test is for non-zero, not for greater than zero.
    writeBytes(path_, "[GUI]\r\nSATA=5\r\n2.5PATA=-1\r\nMP=0\r\n");
    const OtherIni other(store_, path_);
    EXPECT_TRUE(other.modeBox("SATA"));
    EXPECT_TRUE(other.modeBox("2.5PATA"));
    EXPECT_FALSE(other.modeBox("MP"));
}

TEST_F(OtherIniTest, PathIsInTheCurrentDirectory) {
    EXPECT_EQ(OtherIni::pathInCurrentDirectory(),
              (std::filesystem::current_path() / "Other.ini").string());
    EXPECT_EQ(OtherIni(store_, path_).path(), path_);
}

}  // namespace
}  // namespace qv::config
