// SPDX-License-Identifier: Apache-2.0
// A new station from the program alone: init, the profile commands and the
// statuses and words a new user meets, on the real executable.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/single_instance.h"
#include "support/command_output.h"
#include "support/scratch_mount.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Runs the built executable through a shell and judges it by its exit status, its two output
// streams and the files it leaves behind. GoogleTest makes a new fixture for each test, so each
// starts with its own temp_ folder, which is both the working directory and the XDG_RUNTIME_DIR of
// the commands. Tests usually make a station with init first, then run further commands on it or
// edit its files by hand between runs. Relative paths in the arguments, such as s or demo,
// therefore resolve inside temp_.
class StationSetup : public ::testing::Test {
  protected:
    // stdout and stderr apart: the reason of a failure belongs on stderr.
    struct Result {
        // A Result that was never filled cannot pass for success, since success is 0.
        int status = -1;
        std::string out;
        std::string err;
    };
    // The arguments go into the shell line unquoted, so one string can hold several of them, and a
    // caller must put its own quotes around a name with blanks. The error file is truncated by the
    // redirection of the next run, which is why its text is read into the Result here.
    Result run(const std::string& args) {
        const std::string errFile = temp_.file("stderr.txt");
        const qv::testing::CommandOutput r = qv::testing::runCommandLine(
            "cd '" + temp_.path().string() + "' && XDG_RUNTIME_DIR='" + temp_.path().string() +
            "' " + QV_MP_BINARY + " " + args + " 2>'" + errFile + "'");
        return {r.status, r.out, read(errFile)};
    }
    // A file that cannot be opened reads as an empty string, so a missing file shows up as a
    // failed comparison and not as an exception. Binary mode keeps the \r\n line ends that the
    // tests compare.
    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The stream is a temporary that closes at the end of the statement, so the text is in the
    // file before the next command runs. The parent folder must exist already, because opening a
    // stream creates none.
    void write(const fs::path& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    // Only joins the path; nothing is created.
    fs::path dir(const std::string& name) const { return temp_.path() / name; }

    qv::testing::TempDir temp_;
};

TEST_F(StationSetup, InitMakesAWholeStationAndLeavesAStationAlone) {
    // Neither new nor new/station exists yet, so init has to create the parent folder too.
    const Result made = run("init --workdir new/station");
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    const fs::path station = dir("new/station");
    for (const char* folder : {"Profile", "QC Profile", "Log", "FW"}) {
        EXPECT_TRUE(fs::is_directory(station / folder)) << folder;
    }
    const std::string other = read(station / "Other.ini");
    // Where a section and a key stand in one string, the key must be the first line under that
    // section, with \r\n line ends.
    for (const char* key : {"[Control]\r\nInterface=0\r\n", "QCWaitTime=0\r\n", "LocatePort=0\r\n",
                            "[LastUsed]\r\n", "[GUI]\r\nMP=1\r\n", "[Record]\r\nPASS=0\r\n"}) {
        EXPECT_NE(other.find(key), std::string::npos) << key;
    }
    EXPECT_NE(read(station / "ErrorList.html").find("Error Code List"), std::string::npos);
    // The new station opens: a scan gets past the Interface check.
    const Result scan = run("--workdir new/station --sim-default --headless scan");
    EXPECT_EQ(scan.status, 0) << scan.out << scan.err;

    // A second init, demo or not, touches nothing.
    write(station / "Other.ini", "[Control]\r\nInterface=0\r\n[Record]\r\nPASS=7\r\n");
    // PASS=7 differs from the PASS=0 that init writes, so a rewritten file would show. The two
    // forms also cover the option before and after the command, with a blank and with an equals
    // sign.
    for (const char* args : {"--workdir new/station init", "init --demo --workdir=new/station"}) {
        const Result again = run(args);
        EXPECT_EQ(again.status, 2) << args;
        EXPECT_NE(again.err.find("holds a station already"), std::string::npos) << again.err;
    }
    EXPECT_EQ(read(station / "Other.ini"), "[Control]\r\nInterface=0\r\n[Record]\r\nPASS=7\r\n");
    // The refused --demo run must not leave a part of its work behind either.
    EXPECT_FALSE(fs::exists(station / "Profile/Demo.ini"));

    // Profiles copied in before the station was made stay as they are.
    fs::create_directories(dir("early/Profile"));
    write(dir("early/Profile/Demo.ini"), "[Setting]\r\nVID=ABCD\r\n");
    const Result early = run("init --demo --workdir early");
    EXPECT_EQ(early.status, 0) << early.err;
    EXPECT_NE(early.out.find("Profile/Demo.ini was there already"), std::string::npos) << early.out;
    EXPECT_EQ(read(dir("early/Profile/Demo.ini")), "[Setting]\r\nVID=ABCD\r\n");
    // Only the file that existed is skipped: its QC counterpart is still created in the same run.
    EXPECT_TRUE(fs::exists(dir("early/QC Profile/Demo.ini")));
}

TEST_F(StationSetup, DemoStationRunsAtOnceAndItsProfilePassesTheCheck) {
    const Result made = run("init --demo --workdir demo");
    ASSERT_EQ(made.status, 0) << made.err;
    // The printed command holds the absolute path in single quotes, although init was given the
    // relative name demo.
    EXPECT_NE(made.out.find("--sim '" + dir("demo").string() + "/sim-station.ini' --headless run"),
              std::string::npos)
        << made.out;
    const Result check = run("--workdir demo profile check Demo");
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    const Result r =
        run("--workdir demo --sim demo/sim-station.ini --time-scale 10 --headless run");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // The \n inside the expected text requires the counters on the line directly after FINISHED.
    EXPECT_NE(r.out.find("FINISHED\nCOUNTERS 8 0 8 0"), std::string::npos) << r.out;
    // Firmware and setting written and verified, the disks QC-tested (at a
    // time scale the simulated disks keep their speed at).
    EXPECT_NE(r.out.find("STATUS 1 Verify Chip PASS"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("CAPTION 8 PASS"), std::string::npos) << r.out;
    EXPECT_TRUE(r.err.empty()) << r.err;
}

TEST_F(StationSetup, ProfileCheckListsEveryProblemWithStartsTextsAndWritesNothing) {
    ASSERT_EQ(run("init --workdir s").status, 0);
    ASSERT_EQ(run("--workdir s profile new Good").status, 0);
    EXPECT_EQ(run("--workdir s profile check Good").status, 0);
    // The name is accepted with or without its extension and leads to the same file.
    EXPECT_EQ(run("--workdir s profile check Good.ini").status, 0);
    EXPECT_EQ(run("--workdir s profile new Good").status, 2);  // never overwritten

    const fs::path broken = dir("s/Profile/Broken.ini");
    // Several faults at once, to show that the check goes on after the first one. Reversion=0100
    // lacks the dot of *.**, VID=1D6 has three digits where PID has four, and FW_path names a file
    // that this test never creates.
    write(broken,
          "[Setting]\r\nVID=1D6\r\nPID=0250\r\nReversion=0100\r\nFW_path=\\FW\\none.bin\r\n"
          "[GUI]\r\nLocal_FW=1\r\nSetup=1\r\nSN=3\r\nLogFile=0\r\nLog_Format=2\r\n"
          "ChipOperation=1\r\nVerifyChip=1\r\nSN_RANGE=4\r\nBarcode_String_Check=01\r\n");
    const std::string before = read(broken);
    // Contents and write time are both kept, because a rewrite with identical bytes would change
    // only the time.
    const auto stamp = fs::last_write_time(broken);
    const Result r = run("--workdir=s profile check Broken --slots 8");
    EXPECT_EQ(r.status, 2) << r.out;
    for (const char* problem :
         {"  Reversion Should Be *.**\n", "  VID String Wrong\n", "  No Verify Item Selected\n",
          "  No Enough Serial Number Range Left\n", "  Fail to open firmware file\n"}) {
        EXPECT_NE(r.out.find(problem), std::string::npos) << problem << "\n" << r.out;
    }
    // The loop proves that the five listed problems are present; the count of 5 proves that no
    // further one was reported.
    EXPECT_NE(r.err.find("profile Broken: 5 problems"), std::string::npos) << r.err;
    EXPECT_EQ(read(broken), before);
    EXPECT_EQ(fs::last_write_time(broken), stamp);

    // --from copies a profile as it stands; show prints what the engine reads.
    ASSERT_EQ(run("--workdir s profile new Copy --from s/Profile/Broken.ini").status, 0);
    // The copy equals the source byte for byte, faults included, so new does not refuse a profile
    // that check would fail.
    EXPECT_EQ(read(dir("s/Profile/Copy.ini")), before);
    const Result show = run("--workdir s profile show Copy");
    EXPECT_EQ(show.status, 0);
    // The file has \r\n line ends, but show prints plain \n.
    EXPECT_NE(show.out.find("[Setting]\nVID=1D6\n"), std::string::npos) << show.out;
    ASSERT_EQ(run("--workdir s profile new Line --qc").status, 0);
    EXPECT_NE(run("--workdir s profile show Line --qc").out.find("[QC_SETTING]\nSATA_LABEL=QCSATA"),
              std::string::npos);

    EXPECT_EQ(run("--workdir s profile check Missing").status, 2);
    // A name that is refused gives 64, while a well-formed name without a profile gives 2 as in
    // the line before.
    EXPECT_EQ(run("--workdir s profile new ../escape").status, 64);
    EXPECT_FALSE(fs::exists(dir("s/escape.ini")));
    // Names Other.ini could not keep are refused; blanks inside and other
    // scripts are names like any other.
    for (const std::string& name : {std::string("'Line 3 '"), std::string("' Line3'")}) {
        EXPECT_EQ(run("--workdir s profile new " + name).status, 64) << name;
    }
    for (const std::string& name :
         {std::string("'Line 3'"), std::string("'\xE7\xB7\x9A\xE9\xAB\x94\xE4\xB8\x89'")}) {
        EXPECT_EQ(run("--workdir s profile new " + name).status, 0) << name;
        EXPECT_EQ(run("--workdir s profile check " + name).status, 0) << name;
    }
    // The first path has the trailing blank of the refused name and must not exist; the second
    // belongs to the accepted name.
    EXPECT_FALSE(fs::exists(dir("s/Profile/Line 3 .ini")));
    EXPECT_TRUE(fs::exists(dir("s/Profile/Line 3.ini")));
    EXPECT_EQ(run("--workdir s profile new X --from s/nothing.ini").status, 64);
}

// profile new writes into the station's folders, so a running station (its
// instance lock) refuses it; check and show only read and stay usable.
TEST_F(StationSetup, ProfileNewWaitsForNoStationWhileCheckAndShowRead) {
    ASSERT_EQ(run("init --workdir s").status, 0);
    ASSERT_EQ(run("--workdir s profile new Good").status, 0);
    const char* before = std::getenv("XDG_RUNTIME_DIR");
    // The text is copied because a later setenv may invalidate what getenv returned. After that,
    // the pointer serves only to tell whether the variable was set at all.
    const std::string saved = before ? before : "";
    ::setenv("XDG_RUNTIME_DIR", temp_.path().c_str(), 1);
    {
        // The test process itself plays the running station. Its XDG_RUNTIME_DIR was just set to
        // the folder that run() passes to the program, so both sides look for the lock in the same
        // place. The lock lasts until the end of this block.
        const qv::platform::SingleInstanceLock running("Quorvane MP Tool.exe");
        ASSERT_TRUE(running.acquired());
        const Result refused = run("--workdir s profile new Other");
        EXPECT_EQ(refused.status, 1) << refused.out << refused.err;
        EXPECT_NE(refused.err.find("qv250-mp: a station already runs (process "), std::string::npos)
            << refused.err;
        EXPECT_FALSE(fs::exists(dir("s/Profile/Other.ini")));
        EXPECT_EQ(run("--workdir s profile check Good").status, 0);
        EXPECT_EQ(run("--workdir s profile show Good").status, 0);
    }
    // The environment belongs to the whole test process, so later tests would otherwise inherit a
    // folder that goes away with this fixture.
    if (before) {
        ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    } else {
        ::unsetenv("XDG_RUNTIME_DIR");
    }
    // The command that was refused above succeeds once the lock object is destroyed, so the lock
    // was the reason for the refusal.
    EXPECT_EQ(run("--workdir s profile new Other").status, 0);
}

TEST_F(StationSetup, EveryFailureHasItsStatusAndItsReasonOnStandardError) {
    ASSERT_EQ(run("init --workdir s").status, 0);
    // One command line with the exit status and a part of the stderr text expected for it.
    struct Case {
        const char* args;
        int status;
        const char* reason;
    };
    // Station s was made without --demo, so no profile is selected and run ends with 2. The same
    // command with --bogus ends with 64, so options are judged before the profile. The last case
    // uses the temporary folder itself, which holds no Other.ini and so fails the Interface check.
    const Case cases[] = {
        {"--workdir missing --sim-default --headless scan", 1, "cannot use working directory"},
        {"--workdir s --sim none.ini --headless scan", 1, "none.ini: cannot be read"},
        {"--workdir s --sim-default --headless run", 2, "run: No Profile Selected"},
        {"--workdir s --sim-default --headless run --bogus", 64, "unknown run option --bogus"},
        {"--workdir . --sim-default --headless scan", 1, "Wrong _Interface_ value in Other.ini"},
    };
    for (const Case& c : cases) {
        const Result r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.out << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << c.args << "\n" << r.err;
    }
}

TEST_F(StationSetup, ResetRecordThatCannotWriteOtherIniFailsWithStatus4) {
    std::string why;
    // A separate small file system of 1 MiB can be switched to read-only as a whole. That stops
    // writes even by root, which permission bits would not.
    const auto disk = qv::test_support::ScratchMount::make(1024 * 1024, why);
    if (!disk) {
        GTEST_SKIP() << "cannot mount a scratch disk: " << why;
    }
    const fs::path station = disk->path() / "station";
    ASSERT_EQ(run("init --workdir '" + station.string() + "'").status, 0);
    // Counters other than zero, so that a reset which did reach the file could be told from one
    // that failed.
    write(station / "Other.ini", "[Control]\r\nInterface=0\r\n[Record]\r\nPASS=5\r\nFAIL=1\r\n");
    // Read-only just for the one command: the setup before it needs to write, and the mount is
    // made writable again straight after it.
    ASSERT_TRUE(disk->setReadOnly(true));
    const Result r =
        run("--workdir '" + station.string() + "' --sim-default --headless reset-record");
    ASSERT_TRUE(disk->setReadOnly(false));
    EXPECT_EQ(r.status, 4) << r.out << r.err;
    // The failure is expected twice, as a MSG line on stdout and with the program and command name
    // on stderr.
    EXPECT_NE(r.out.find("MSG 1 Fail to write Other.ini: Read-only file system"), std::string::npos)
        << r.out;
    EXPECT_NE(r.err.find("qv250-mp: reset-record: Fail to write Other.ini: Read-only file system"),
              std::string::npos)
        << r.err;
    // The failed reset must leave the old counter in place, not an emptied or half-written file.
    EXPECT_NE(read(station / "Other.ini").find("PASS=5"), std::string::npos);
}

// The first start of a demo station writes the chip's keys into its profile
// at close; on a read-only folder that save fails, and so does the command.
TEST_F(StationSetup, ASaveAtCloseThatFailsExitsWithStatus4) {
    std::string why;
    const auto disk = qv::test_support::ScratchMount::make(1024 * 1024, why);
    if (!disk) {
        GTEST_SKIP() << "cannot mount a scratch disk: " << why;
    }
    const fs::path station = disk->path() / "station";
    ASSERT_EQ(run("init --demo --workdir '" + station.string() + "'").status, 0);
    ASSERT_TRUE(disk->setReadOnly(true));
    const Result r = run("--workdir '" + station.string() + "' --sim-default --headless scan");
    ASSERT_TRUE(disk->setReadOnly(false));
    EXPECT_EQ(r.status, 4) << r.out << r.err;
    EXPECT_NE(r.out.find("MSG 1 Fail to write Profile/Demo.ini: Read-only file system"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.err.find("qv250-mp: Fail to write Profile/Demo.ini: Read-only file system"),
              std::string::npos)
        << r.err;
    // Once the keys are kept, the same command saves nothing and succeeds.
    EXPECT_EQ(run("--workdir '" + station.string() + "' --sim-default --headless scan").status, 0);
    ASSERT_TRUE(disk->setReadOnly(true));
    // With the disk read-only again, status 0 shows that nothing was left to save; an attempted
    // write would have ended with 4 as before.
    const Result again = run("--workdir '" + station.string() + "' --sim-default --headless scan");
    ASSERT_TRUE(disk->setReadOnly(false));
    EXPECT_EQ(again.status, 0) << again.out << again.err;
}

TEST_F(StationSetup, EveryCommandHasItsUsage) {
    for (const char* command :
         {"scan", "run", "erase-all", "relink-all", "safe-removal-all", "clean-port", "dump",
          "reset-record", "report", "set-password", "init", "profile"}) {
        // No station and no --workdir is given, so the help must answer before one is looked for.
        const Result r = run(std::string("--headless ") + command + " --help");
        EXPECT_EQ(r.status, 0) << command;
        // rfind with position 0 can match only at the very start, so this checks that the output
        // begins with the usage line.
        EXPECT_EQ(r.out.rfind("Usage: qv250-mp", 0), 0u) << command << "\n" << r.out;
        EXPECT_NE(r.out.find(command), std::string::npos) << command;
    }
    EXPECT_EQ(run("run --help").status, 0);
    EXPECT_EQ(run("-V").out, run("--version").out);
}

}  // namespace
