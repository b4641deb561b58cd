// SPDX-License-Identifier: Apache-2.0
// Released profiles on a real server: stored with the release command,
// compared at every START of a line station, refused, followed or required
// as Other.ini says, and named in every result row.
#include <gtest/gtest.h>

#include <fstream>

#include "line_db/line_server.h"
#include "line_db/line_station.h"
#include "platform/sha256.h"
#include "support/command_output.h"

namespace qv::linedb {
namespace {

using testing::LineServer;
using testing::LineStation;
using testing::StationOutput;

// Each test stores a release through the command line, changes the station's files, runs the
// station and checks the result in three places: the printed text, the rows on the server and the
// files left in the station's folder. The helpers edit the ini files as plain text, so the program
// under test reads them just as it would on a bench. The fixture starts one server named after the
// running test and puts a station in its folder. The order matters throughout: a release holds the
// files as they were when the command ran, so edits made afterwards are what the next run has to
// notice.
std::string testName() {
    return ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

// One of the line commands in the station's folder; `input` goes to stdin.
StationOutput lineCommand(const LineStation& station, const std::string& args,
                          const std::string& input = "") {
    StationOutput r;
    // The result is assigned through a reference to the base class, so only the CommandOutput part
    // of `r` is filled. The input passes through printf's %b, which turns a backslash and n into a
    // real newline. With no input, stdin ends at once, so a command that asks for something cannot
    // wait on a terminal. Both `input` and the folder stand in single quotes and must not contain
    // one; `args` is unquoted, so the shell splits it into words. Errors are folded into the same
    // text by 2>&1.
    static_cast<qv::testing::CommandOutput&>(r) = qv::testing::runCommandLine(
        "printf '%b' '" + input + "' | '" + QV_MP_BINARY + "' --workdir '" +
        station.dir().string() + "' " + args + " 2>&1");
    return r;
}

// Adds keys to Other.ini's [Database] section.
void databaseKeys(const LineStation& station, const std::string& lines) {
    std::string other = station.read("Other.ini");
    // The insert position is just behind the section header, so the new keys become the first
    // lines of the section. The header must already be in the file with its CRLF ending, because
    // the text is searched for exactly that.
    const std::size_t at = other.find("[Database]\r\n") + std::string("[Database]\r\n").size();
    other.insert(at, lines);
    station.write("Other.ini", other);
}

// Only the first occurrence is replaced, so `from` has to be long enough to hit the right key. The
// ASSERT leaves this helper and not the calling test: the file then stays as it was and the test
// goes on, already marked as failed.
void replaceInFile(const LineStation& station, const std::string& name, const std::string& from,
                   const std::string& to) {
    std::string text = station.read(name);
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from << " not in " << name;
    text.replace(at, from.size(), to);
    station.write(name, text);
}

class Releases : public ::testing::Test {
  protected:
    // The station is built inside the server's folder, so server_ has to be declared before
    // station_. Members are initialised in declaration order and destroyed in reverse, so the
    // station also goes first.
    Releases() : server_(testName()), station_(server_.folder(), "st1") {}
    // The condition is pasted into the SQL as it stands; "true" therefore counts the whole results
    // table.
    long long rows(const std::string& where) const {
        return server_.count(("SELECT count(*) FROM results WHERE " + where).c_str());
    }
    LineServer server_;
    LineStation station_;
};

TEST_F(Releases, StoredListedAndShown) {
    station_.write("QC Profile/Fast.ini", "[QC_SETTING]\r\nSATA=S1\r\nSATA_Read_Min=30\r\n");
    // The release command is given only the profile name. It takes the QC profile from the
    // QCProfile key of Other.ini, so the key must be there before the first release.
    replaceInFile(station_, "Other.ini", "[LastUsed]\r\nUserProfile=Chip\r\n",
                  "[LastUsed]\r\nUserProfile=Chip\r\nQCProfile=Fast\r\n");
    const StationOutput first = lineCommand(station_, "release Chip --note 'first build'");
    ASSERT_EQ(first.status, 0) << first.out;
    EXPECT_TRUE(first.has("Release 1 of profile Chip stored (QC profile Fast")) << first.out;
    replaceInFile(station_, "Profile/Chip.ini", "PID=0250", "PID=0251");
    ASSERT_EQ(lineCommand(station_, "release Chip").status, 0);

    const StationOutput list = lineCommand(station_, "releases Chip");
    ASSERT_EQ(list.status, 0) << list.out;
    // The newer release has to be printed above the older one, so its number must be found at a
    // smaller offset.
    EXPECT_LT(list.out.find("     2  "), list.out.find("     1  ")) << list.out;
    EXPECT_TRUE(list.has("first build")) << list.out;

    const StationOutput shown = lineCommand(station_, "release --show 1");
    ASSERT_EQ(shown.status, 0) << shown.out;
    EXPECT_TRUE(shown.has("Release 1 of profile Chip")) << shown.out;
    // The profile file already says PID=0251 here. Seeing 0250 shows that the text comes from the
    // stored release and not from the station's current file.
    EXPECT_TRUE(shown.has("  PID=0250\n")) << shown.out;
    EXPECT_TRUE(shown.has("  SATA_Read_Min=30\n")) << shown.out;
    EXPECT_TRUE(shown.has("Note: first build")) << shown.out;
    // The serial counter's keys are not the release's.
    EXPECT_FALSE(shown.has("SN_RANGE")) << shown.out;
    EXPECT_FALSE(shown.has("Barcode_String_Check")) << shown.out;

    // Status 2 answers a well-formed command that names a release or profile that does not exist.
    // Status 64, in the loop below, answers a command line that is itself wrong: a missing
    // argument, a number that is none, a path in place of a profile name, or a URL with a
    // password.
    EXPECT_EQ(lineCommand(station_, "release --show 9").status, 2);
    EXPECT_EQ(lineCommand(station_, "release Nothing").status, 2);
    for (const char* wrong :
         {"release", "releases", "trace", "release --show x", "release ../Profile/Chip",
          "release Chip --note", "line-view --listen nowhere", "line-view --service 'a b'",
          "line-view --url postgresql://u:pw@h/db"}) {
        EXPECT_EQ(lineCommand(station_, wrong).status, 64) << wrong;
    }
}

TEST_F(Releases, AskThePasswordAsTheConfigurePagesDo) {
    const qv::testing::CommandOutput set = qv::testing::runCommandLine(
        "printf 'secret\\n' | '" + std::string(QV_MP_BINARY) + "' --workdir '" +
        station_.dir().string() + "' --headless set-password 2>&1");
    ASSERT_EQ(set.status, 0) << set.out;
    // The C++ literal holds a backslash and an n; lineCommand's printf makes the newline that ends
    // the password line.
    const StationOutput wrong = lineCommand(station_, "release Chip", "wrong\\n");
    EXPECT_EQ(wrong.status, 2);
    EXPECT_TRUE(wrong.has("the station password was not given")) << wrong.out;
    const StationOutput right = lineCommand(station_, "release Chip", "secret\\n");
    EXPECT_EQ(right.status, 0) << right.out;
    // One row after two attempts shows that the attempt with the wrong password stored nothing.
    EXPECT_EQ(server_.count("SELECT count(*) FROM releases"), 1);
}

TEST_F(Releases, AStationThatDiffersIsRefusedAndTakesNoSerial) {
    ASSERT_EQ(lineCommand(station_, "release Chip").status, 0);
    const StationOutput same = station_.run();
    EXPECT_TRUE(same.has("FINISHED")) << same.out;
    // A complete run of this station adds eight result rows. The tests here use that number to
    // tell a finished run from one that was refused.
    EXPECT_EQ(rows("release = 1"), 8);

    replaceInFile(station_, "Profile/Chip.ini", "VID=1D6B", "VID=1D6C");
    // The count is taken after the good run and before the refused one, so an equal count
    // afterwards proves that the refusal came before a serial was reserved.
    const long long reserved = server_.count("SELECT count(*) FROM serial_reservations");
    const StationOutput differs = station_.run();
    EXPECT_TRUE(differs.has("MSG 1 Profile Chip differs from release 1: VID 1D6C, release 1D6B\n"))
        << differs.out;
    EXPECT_EQ(differs.status, 2);  // the run did not start
    EXPECT_EQ(rows("true"), 8);
    EXPECT_EQ(server_.count("SELECT count(*) FROM serial_reservations"), reserved);
    // Without FollowRelease the station's own file must stay as the operator left it, even though
    // it is the reason for the refusal.
    EXPECT_NE(station_.read("Profile/Chip.ini").find("VID=1D6C"), std::string::npos);
}

TEST_F(Releases, FollowReleaseWritesTheReleaseFirst) {
    ASSERT_EQ(lineCommand(station_, "release Chip").status, 0);
    replaceInFile(station_, "Profile/Chip.ini", "VID=1D6B", "VID=1D6C");
    // The key is added after the profile was changed, so the next run meets a real difference and
    // has something to write back.
    databaseKeys(station_, "FollowRelease=1\r\n");
    const StationOutput out = station_.run();
    EXPECT_TRUE(out.has("MSG 0 Release 1 of profile Chip written into this station's files"))
        << out.out;
    EXPECT_TRUE(out.has("FINISHED")) << out.out;
    EXPECT_NE(station_.read("Profile/Chip.ini").find("VID=1D6B"), std::string::npos);
    // The run programmed the release, and its rows say so.
    EXPECT_EQ(rows("release = 1 AND vid = '1D6B'"), 8);
    // The station's own serial counter stays in its file.
    EXPECT_NE(station_.read("Profile/Chip.ini").find("SN_RANGE=99992"), std::string::npos)
        << station_.read("Profile/Chip.ini");
}

TEST_F(Releases, TheQcProfileIsComparedAndFollowed) {
    station_.write("QC Profile/Fast.ini", "[QC_SETTING]\r\nSATA_Read_Min=30\r\n");
    replaceInFile(station_, "Other.ini", "UserProfile=Chip\r\n",
                  "UserProfile=Chip\r\nQCProfile=Fast\r\n");
    ASSERT_EQ(lineCommand(station_, "release Chip").status, 0);
    // Only a limit inside the same QC profile changes, from 30 to 20. The profile's name still
    // matches, so the difference has to be found in the keys.
    station_.write("QC Profile/Fast.ini", "[QC_SETTING]\r\nSATA_Read_Min=20\r\n");
    const StationOutput lower = station_.run();
    EXPECT_TRUE(lower.has("differs from release 1: QC SATA_Read_Min 20, release 30")) << lower.out;

    // Another QC profile, followed: the release's is written and chosen.
    std::filesystem::remove(station_.dir() / "QC Profile/Fast.ini");
    station_.write("QC Profile/Slow.ini", "[QC_SETTING]\r\nSATA_Read_Min=5\r\n");
    replaceInFile(station_, "Other.ini", "QCProfile=Fast", "QCProfile=Slow");
    const StationOutput other = station_.run();
    EXPECT_TRUE(other.has("differs from release 1: QC profile Slow, release Fast")) << other.out;
    databaseKeys(station_, "FollowRelease=1\r\n");
    const StationOutput followed = station_.run();
    EXPECT_TRUE(followed.has("FINISHED")) << followed.out;
    EXPECT_NE(station_.read("QC Profile/Fast.ini").find("SATA_Read_Min=30"), std::string::npos);
    EXPECT_NE(station_.read("Other.ini").find("QCProfile=Fast"), std::string::npos)
        << station_.read("Other.ini");
    // Three runs were started but only the last finished. Eight rows mean that the two refused
    // runs recorded nothing under the release.
    EXPECT_EQ(rows("release = 1"), 8);
}

TEST_F(Releases, RequireReleaseRefusesAProfileWithout) {
    databaseKeys(station_, "RequireRelease=1\r\n");
    const StationOutput refused = station_.run();
    EXPECT_TRUE(refused.has("MSG 1 START refused: profile Chip has no release on the line\n"))
        << refused.out;
    // The refusal comes before any row is written; the same station then runs normally once a
    // release exists.
    EXPECT_EQ(rows("true"), 0);
    ASSERT_EQ(lineCommand(station_, "release Chip").status, 0);
    EXPECT_TRUE(station_.run().has("FINISHED"));
    EXPECT_EQ(rows("release = 1"), 8);
}

TEST_F(Releases, WithoutKeysOrReleasesRowsCarryNone) {
    EXPECT_TRUE(station_.run().has("FINISHED"));
    // A row programmed without a release holds NULL in the column, not 0, so queries must test it
    // with IS NULL.
    EXPECT_EQ(rows("release IS NULL"), 8);
}

TEST_F(Releases, TheFirmwareTravelsWithItsChecksum) {
    std::string firmware(8192, '\0');
    for (std::size_t i = 0; i < firmware.size(); ++i) {
        // Since 7 is odd, each stretch of 256 bytes holds every byte value once, zeros and quotes
        // included. The 8192 bytes repeat that 32 times, so a firmware column that stopped at a
        // zero byte or mangled an escape would show up.
        firmware[i] = static_cast<char>(i * 7);
    }
    station_.write("fw.bin", firmware);
    // The firmware joins the release only through the profile's keys, so Setup, Local_FW and
    // FW_path are set before the release is stored. The backslash path is resolved inside the
    // station's folder, where fw.bin was written.
    replaceInFile(station_, "Profile/Chip.ini", "Setup=0", "Setup=1\r\nLocal_FW=1");
    replaceInFile(station_, "Profile/Chip.ini", "Product_String=T",
                  "Product_String=T\r\nFW_path=\\fw.bin");
    ASSERT_EQ(lineCommand(station_, "release Chip").status, 0);
    // The checksum and the length are checked together: the first is compared at a run, while the
    // second shows that the bytes themselves were stored.
    EXPECT_EQ(server_.count(("SELECT count(*) FROM releases WHERE firmware_sha256 = '" +
                             platform::sha256Hex(firmware) + "' AND length(firmware) = 8192")
                                .c_str()),
              1);

    std::string changed = firmware;
    // Byte 100 was 700 modulo 256, which is 188, so writing 'x' (120) really changes the checksum
    // while the size stays the same.
    changed[100] = 'x';
    station_.write("fw.bin", changed);
    const StationOutput differs = station_.run();
    // The message shortens each checksum to its first 12 hex digits, the station's first and then
    // the release's.
    EXPECT_TRUE(differs.has("MSG 1 Profile Chip differs from release 1: firmware SHA-256 " +
                            platform::sha256Hex(changed).substr(0, 12) + ", release " +
                            platform::sha256Hex(firmware).substr(0, 12)))
        << differs.out;
    databaseKeys(station_, "FollowRelease=1\r\n");
    station_.run();
    // The whole file is compared, so a followed release must restore the firmware byte for byte.
    EXPECT_EQ(station_.read("fw.bin"), firmware);
}

}  // namespace
}  // namespace qv::linedb
