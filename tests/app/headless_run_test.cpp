// SPDX-License-Identifier: Apache-2.0
// The headless front end as an operator script uses it: the real executable
// on the built-in simulated station, in a fresh working directory.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/chip_profile.h"
#include "support/command_output.h"

namespace {

namespace fs = std::filesystem;

// Adds counting to the captured output and exit status it inherits, and holds no data of its own.
struct Result : qv::testing::CommandOutput {
    // Slots whose box caption ended as PASS.
    int passed() const {
        int n = 0;
        // The newline in the needle means a longer caption that merely starts with PASS does not
        // count. It also means terminal output, where lines end in "\r\n", is never counted here.
        // The sum is of lines, so a slot captioned PASS twice would count twice.
        for (int slot = 1; slot <= 8; ++slot) {
            n += count("CAPTION " + std::to_string(slot) + " PASS\n");
        }
        return n;
    }
    // The search resumes one character after each hit, so overlapping matches count: "\t\t" is
    // found twice in a run of three tabs.
    int count(const std::string& needle) const {
        int n = 0;
        for (std::size_t at = out.find(needle); at != std::string::npos;
             at = out.find(needle, at + 1)) {
            ++n;
        }
        return n;
    }
};

class HeadlessRun : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id too: suites of other builds on the same machine run
        // the same tests at the same time.
        dir_ = fs::temp_directory_path() /
               ("qv-headless-" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
                std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "Profile");
        fs::create_directories(dir_ / "QC Profile");
        write("Other.ini", qv::testing::kChipOtherIni);
        write("Profile/Chip.ini", qv::testing::kChipProfileIni);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Binary mode keeps the "\r\n" endings exactly as given. The temporary stream closes at the
    // end of the statement, so the text is on file before a process is started. The folder must
    // exist already, since only the file is created.
    void write(const std::string& name, const std::string& text) {
        std::ofstream(dir_ / name, std::ios::binary) << text;
    }
    // A missing file reads as empty. The tests then edit the text with replace() at a find()
    // result, which throws std::out_of_range on npos, so a station without its intended fault is
    // never run.
    static std::string readSource(const std::string& name) {
        std::ifstream in(fs::path(QV_SOURCE_DIR) / name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // A missing file gives an empty string, so a check that some text is present fails instead of
    // throwing.
    std::string read(const std::string& name) {
        std::ifstream in(dir_ / name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Runs a shell command line, its output captured with stderr.
    static Result capture(const std::string& commandLine) {
        Result r;
        // The redirection is put at the end and so belongs to the last command of the line: in "cd
        // x && tool args" it is the tool's stderr that is captured.
        static_cast<qv::testing::CommandOutput&>(r) =
            qv::testing::runCommandLine(commandLine + " 2>&1");
        return r;
    }

    // The arguments pass through the shell, so callers quote paths themselves and can give an
    // empty argument as ''.
    Result run(const std::string& args) {
        return capture(env() + QV_MP_BINARY + " --workdir '" + dir_.string() + "' " + args);
    }

    // Runs the executable on a pseudo-terminal of `columns` columns, with
    // the environment changed by `environment` ("NAME=value", or "NAME" to
    // remove it); returns what the terminal received.
    Result onTerminal(const std::vector<std::string>& args,
                      const std::vector<std::string>& environment, int columns) {
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            env.emplace_back(*e);
        }
        // The "=" is part of the compared prefix, so dropping TERM leaves a variable such as
        // TERMINFO alone.
        auto drop = [&env](const std::string& name) {
            std::erase_if(env, [&](const std::string& e) { return e.rfind(name + "=", 0) == 0; });
        };
        for (std::string change : environment) {
            const std::size_t eq = change.find('=');
            // Without "=", substr takes the whole text as the name and the variable is only
            // removed. With it, the old entry goes first, so the name never stands in the
            // environment twice.
            drop(change.substr(0, eq));
            if (eq != std::string::npos) {
                env.push_back(change);
            }
        }
        // Done after the caller's changes, so the runtime folder is this test's whatever the
        // caller passed.
        drop("XDG_RUNTIME_DIR");
        env.push_back("XDG_RUNTIME_DIR=" + dir_.string());
        std::vector<std::string> argv = {QV_MP_BINARY, "--workdir", dir_.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        // These pointers lead into the strings of argv and env, so neither vector may change from
        // here until execve has used them.
        std::vector<char*> argp;
        std::vector<char*> envp;
        for (std::string& a : argv) {
            argp.push_back(a.data());
        }
        for (std::string& e : env) {
            envp.push_back(e.data());
        }
        // execve finds the end of both arrays by a null pointer.
        argp.push_back(nullptr);
        envp.push_back(nullptr);

        Result r;
        struct winsize size {};
        size.ws_row = 30;
        size.ws_col = static_cast<unsigned short>(columns);
        int master = -1;
        // The child gets the terminal as stdin, stdout and stderr, with its width set before the
        // program can ask for it. Everything that allocates was done before the fork, leaving the
        // child only execve, or _exit(127) if that fails.
        const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
        if (pid == 0) {
            ::execve(argp[0], argp.data(), envp.data());
            ::_exit(127);
        }
        if (pid < 0) {
            return r;
        }
        std::array<char, 4096> buffer{};
        // The output is drained before waitpid: a child that fills the terminal's buffer blocks
        // until someone reads, and waiting first could then last forever.
        for (;;) {
            const ssize_t n = ::read(master, buffer.data(), buffer.size());
            if (n <= 0) {
                break;  // EIO once the child has closed the terminal
            }
            r.out.append(buffer.data(), static_cast<std::size_t>(n));
        }
        ::close(master);
        int raw = 0;
        ::waitpid(pid, &raw, 0);
        // A child ended by a signal has no exit code and is reported as -1, which no expected
        // status equals.
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        return r;
    }

    // Each test's processes have their own runtime folder, so tests run in
    // parallel never meet each other's single-instance lock.
    std::string env() const { return "XDG_RUNTIME_DIR='" + dir_.string() + "' "; }

    // Serves as --workdir and as the runtime folder holding the instance lock, so deleting it
    // clears both.
    fs::path dir_;
};

// "2026-12-18T17:47:46.583Z": digits where the template has 'd'.
bool isIsoUtcTime(const std::string& text) {
    const std::string shape = "dddd-dd-ddTdd:dd:dd.dddZ";
    if (text.size() != shape.size()) {
        return false;
    }
    // The equal sizes make text[i] valid for each index. Only the shape is checked, not the
    // ranges: "9999-99-99T99:99:99.999Z" passes.
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (shape[i] == 'd' ? !digit : text[i] != shape[i]) {
            return false;
        }
    }
    return true;
}

// Ends in "--headless " so that a caller appends the command word and its options directly.
constexpr const char* kFast = "--sim-default --time-scale 50 --headless ";

TEST_F(HeadlessRun, ChipRunOnEightSlotsPassesAndPersistsTheSerialAdvance) {
    const Result r = run(std::string(kFast) + "run --modes MP");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.passed(), 8) << r.out;
    EXPECT_NE(r.out.find("FINISHED\nCOUNTERS 8 0 8 0"), std::string::npos) << r.out;
    // The page saved its profile at exit: eight serials handed out.
    const std::string profile = read("Profile/Chip.ini");
    // Eight serials from 0099 on leave 99 + 8 = 107 as the next one, still padded to four digits,
    // and the range falls from 100 to 92.
    EXPECT_NE(profile.find("Barcode_String_Check=0107"), std::string::npos) << profile;
    EXPECT_NE(profile.find("SN_RANGE=92"), std::string::npos) << profile;
    // A --modes override is not written back.
    EXPECT_NE(read("Other.ini").find("SATA=0"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(dir_ / "Log"));

    // A second process in the same folder, with slot 1 alone taking part. The first counter goes
    // on from the stored total, 8 + 1 = 9, while the third starts afresh and shows this run's
    // single pass.
    const Result again = run(std::string(kFast) + "run --modes MP --slots 2 --deselect 2");
    ASSERT_EQ(again.status, 0) << again.out;
    EXPECT_EQ(again.passed(), 1) << again.out;
    EXPECT_NE(again.out.find("COUNTERS 9 0 1 0"), std::string::npos) << again.out;
}

TEST_F(HeadlessRun, ChipsKeepTheirFlashBetweenRunsWithASimStateFolder) {
    write("one.ini", "[Station]\nHubs=1\n[Bridge1]\nHub=1\nPort=2\n");
    // Started from Profile/: a relative folder is taken from the current
    // directory, not from --workdir.
    const auto fromProfile = [&](const std::string& args) {
        return capture("cd '" + dir_.string() + "/Profile' && " + env() + QV_MP_BINARY +
                       " --workdir '" + dir_.string() + "' " + args);
    };
    for (const std::string station :
         {"--sim-default --sim-state st", "--sim ../one.ini --sim-state st-one"}) {
        SCOPED_TRACE(station);
        // The folder name is the last word of the options, "st" or "st-one".
        const std::string folder = station.substr(station.rfind(' ') + 1);
        const Result first =
            fromProfile(station + " --time-scale 50 --headless run --modes MP --slots 1");
        ASSERT_EQ(first.status, 0) << first.out;
        EXPECT_TRUE(fs::exists(dir_ / "Profile" / folder / "station-state"));

        // A separate process scans, so the identifiers 1D6B and 0250, written by the first run
        // from Chip.ini, can only come from the saved folder.
        const Result kept = fromProfile(station + " --headless scan");
        ASSERT_EQ(kept.status, 0) << kept.out;
        EXPECT_NE(kept.out.find("CHIPINFO\t1D6B\t0250\t"), std::string::npos) << kept.out;
    }

    // The counter-check: without --sim-state the same built-in station starts with blank chips.
    const Result fresh = run(std::string(kFast) + "scan");
    EXPECT_NE(fresh.out.find("CHIPINFO\tBLANK"), std::string::npos) << fresh.out;

    // A state that does not fit the station refuses the start.
    std::ofstream(dir_ / "Profile" / "st" / "station-state") << "garbage\n";
    // Relies on the "st" folder made by the first pass of the loop above, whose state file has
    // just been overwritten.
    const Result refused = fromProfile("--sim-default --sim-state st --headless scan");
    EXPECT_EQ(refused.status, 1) << refused.out;
    EXPECT_NE(refused.out.find("is not a saved simulated station"), std::string::npos)
        << refused.out;
}

// Three kinds of refusal keep separate statuses: 64 for a command line that is not accepted, 2 for
// a run that does not start, and 1 for a station that does not start.
TEST_F(HeadlessRun, RefusalsAndUsageHaveTheirStatus) {
    EXPECT_EQ(run("--headless bogus").status, 64);
    EXPECT_EQ(run(std::string(kFast) + "run --slots 3").status, 64);
    // 1e-300 is a valid double above zero, so a plain "greater than zero" test in the parser would
    // let it through.
    EXPECT_EQ(run("--sim-default --time-scale 1e-300 --headless scan").status, 64);
    EXPECT_EQ(run("--sim-default --headless --format xml scan").status, 64);

    // No mode box ticked in Other.ini and none given.
    write("Other.ini", "[Control]\r\nInterface=0\r\n[LastUsed]\r\nUserProfile=Chip\r\n");
    const Result noMode = run(std::string(kFast) + "run");
    EXPECT_EQ(noMode.status, 2) << noMode.out;
    EXPECT_NE(noMode.out.find("MSG 1 Choose At Least One Operation"), std::string::npos)
        << noMode.out;

    write("Other.ini", "[Control]\r\nInterface=1\r\n");
    const Result wrong = run(std::string(kFast) + "scan");
    EXPECT_EQ(wrong.status, 1);
    EXPECT_NE(wrong.out.find("BOX Wrong _Interface_ value in Other.ini"), std::string::npos);
}

// Output that never arrived must not exit as a success (/dev/full refuses
// every write with ENOSPC); the format of what is written is the same.
TEST_F(HeadlessRun, AStandardOutputThatTakesNothingExitsAsAFailedWrite) {
    if (!fs::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    // The station's commands, and those that only print (usage, version,
    // report, profile, trace): each says it once.
    const std::string station = kFast;
    for (const std::string& command :
         {station + "scan", station + "--format json scan", station + "run --modes MP --slots 1",
          station + "--format json dump 0", std::string("--help"), std::string("run --help"),
          std::string("--version"), std::string("--headless report"),
          std::string("profile show Chip"), std::string("profile check Chip"),
          std::string("trace 2500000001")}) {
        SCOPED_TRACE(command);
        // stderr to the pipe, stdout to the full device.
        const qv::testing::CommandOutput r =
            qv::testing::runCommandLine(env() + QV_MP_BINARY + " --workdir '" + dir_.string() +
                                        "' " + command + " 2>&1 >/dev/full");
        EXPECT_EQ(r.status, 4) << r.out;
        EXPECT_EQ(r.out, "qv250-mp: could not write standard output: No space left on device\n");
    }
    // Nothing else changed: the same command to a file that takes it succeeds.
    const Result fine = run(std::string(kFast) + "--format json scan");
    EXPECT_EQ(fine.status, 0) << fine.out;
}

TEST_F(HeadlessRun, SecondInstanceSaysWhoRunsWhateverItsInterface) {
    // The running instance's lock, in this test's runtime folder, with the
    // process id a running station writes into it.
    const std::string lockPath = (dir_ / "qv250-Quorvane_MP_Tool.exe.lock").string();
    // Close-on-exec keeps the descriptor out of the processes started below, so close(fd) really
    // gives the lock up.
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    // flock belongs to the open file description, so the executable, which opens the file itself,
    // conflicts with this lock although this test started it.
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    // The lock file is still empty here, which is why the expected message names no process.
    const Result noPid = run(std::string(kFast) + "scan");
    ASSERT_EQ(::write(fd, "4242\n", 5), 5);
    write("Other.ini", "[Control]\r\nInterface=1\r\n");
    // Interface=1 alone would bring the box about the wrong interface. The exact comparison below
    // shows that the lock is looked at first and nothing else is printed.
    const Result wrong = run(std::string(kFast) + "scan");
    ::close(fd);
    EXPECT_EQ(noPid.status, 1);
    EXPECT_EQ(noPid.out, "qv250-mp: a station already runs\n");
    EXPECT_EQ(wrong.status, 1);
    EXPECT_EQ(wrong.out, "qv250-mp: a station already runs (process 4242)\n");

    // The lock file cannot be made at all: said so, not "already runs".
    fs::remove(lockPath);
    // A directory under the lock's name makes opening it for writing fail with EISDIR, even for a
    // user whom file permissions would not stop.
    fs::create_directory(lockPath);
    const Result blocked = run(std::string(kFast) + "scan");
    EXPECT_EQ(blocked.status, 1);
    EXPECT_EQ(blocked.out,
              "qv250-mp: cannot take the single-instance lock " + lockPath + ": Is a directory\n");
}

TEST_F(HeadlessRun, BarcodeRunNeedsABarcodePerReadySlot) {
    // A barcode for a profile of another serial type is refused, not ignored:
    // no device is programmed and no serial is used up.
    const std::string increasing = read("Profile/Chip.ini");
    const Result otherType = run(std::string(kFast) + "run --modes MP --slots 2 --barcode 1=AB12");
    EXPECT_EQ(otherType.status, 2) << otherType.out;
    EXPECT_NE(otherType.out.find("MSG 1 --barcode needs the serial type \"Barcode Reader\"; "
                                 "profile Chip has \"User Define + Increase (Decimal)\"\n"
                                 "FINISHED\n"),
              std::string::npos)
        << otherType.out;
    EXPECT_EQ(otherType.count("CAPTION "), 0) << otherType.out;
    EXPECT_EQ(read("Profile/Chip.ini"), increasing);

    std::string profile = read("Profile/Chip.ini");
    profile.replace(profile.find("SN=3"), 4, "SN=0");
    profile.replace(profile.find("Barcode_String_Check=0099"), 25, "Barcode_String_Check=AB**");
    write("Profile/Chip.ini", profile);

    const Result missing = run(std::string(kFast) + "run --modes MP --slots 2 --barcode 1=AB12");
    EXPECT_EQ(missing.status, 2) << missing.out;
    EXPECT_NE(missing.out.find("BOX No barcode given for device 02\nMSG 1 The run did not "
                               "start: no barcode taken for device 02\nFINISHED\n"),
              std::string::npos)
        << missing.out;

    const Result refused =
        run(std::string(kFast) + "run --modes MP --slots 2 --barcode 1=AB12 --barcode 2=ab12");
    EXPECT_EQ(refused.status, 2) << refused.out;
    EXPECT_NE(refused.out.find("BOX Product Code Check Fail!"), std::string::npos);

    // The barcode box takes hexadecimal digits only: anything else is
    // refused as the box would leave it, whatever the pattern's wildcards.
    const Result filtered =
        run(std::string(kFast) + "run --modes MP --slots 2 --barcode 1=AB-1 --barcode 2=AB34");
    EXPECT_EQ(filtered.status, 2) << filtered.out;
    EXPECT_NE(filtered.out.find("BOX Barcode length is wrong!"), std::string::npos);

    // One barcode is one device's serial: never two devices of a run.
    const Result twice =
        run(std::string(kFast) + "run --modes MP --slots 2 --barcode 1=AB12 --barcode 2=AB12");
    EXPECT_EQ(twice.status, 2) << twice.out;
    EXPECT_NE(twice.out.find("MSG 1 Barcode AB12 is already given to device 01\n"),
              std::string::npos)
        << twice.out;

    const Result ok =
        run(std::string(kFast) + "run --modes MP --slots 2 --barcode 1=AB12 --barcode 2=AB34");
    EXPECT_EQ(ok.status, 0) << ok.out;
    EXPECT_EQ(ok.passed(), 2) << ok.out;

    // Recorded PASS: the window asks; a script is refused, never prompted.
    const Result again =
        run(std::string(kFast) + "run --modes MP --slots 2 --barcode 1=AB56 --barcode 2=AB34");
    EXPECT_EQ(again.status, 2) << again.out;
    EXPECT_NE(again.out.find("MSG 1 Barcode AB34 is recorded PASS and is not programmed again\n"
                             "MSG 1 The run did not start: no barcode taken for device 02\n"),
              std::string::npos)
        << again.out;
}

TEST_F(HeadlessRun, ARefusedRunSaysWhyAndFinishes) {
    write("empty-station.ini", "[Station]\nHubs=1\nHub1Ports=4\n");
    struct Case {
        const char* name;
        std::string args;
        const char* reason;
    };
    // The empty --modes must win over the MP=1 stored in Other.ini, or the first case would start
    // a run. The last case brings its own station, one with a hub but no bridge, and therefore
    // does not use kFast.
    const Case cases[] = {
        {"no mode box", std::string(kFast) + "run --modes ''", "Choose At Least One Operation"},
        {"every slot deselected", std::string(kFast) + "run --modes MP --slots 2 --deselect 1,2",
         "No device selected"},
        {"no device",
         "--sim '" + (dir_ / "empty-station.ini").string() + "' --headless run --modes MP",
         "No device selected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = run(c.args);
        EXPECT_EQ(r.status, 2) << r.out;
        // The last reason is compared with the first FINISHED, so no reason may come after the end
        // of the run, not even a repeated one.
        const std::size_t reason = r.out.rfind("MSG 1 " + std::string(c.reason));
        const std::size_t finished = r.out.find("FINISHED\n");
        ASSERT_NE(reason, std::string::npos) << r.out;
        ASSERT_NE(finished, std::string::npos) << r.out;
        EXPECT_LT(reason, finished) << r.out;
        EXPECT_EQ(r.count("FINISHED\n"), 1) << r.out;
    }
}

TEST_F(HeadlessRun, MaintenanceActsOnEveryReadySlotAndAFailedSlotExits3) {
    // Bridge 2's erase never ends, bridge 3 refuses every eject.
    std::string station = readSource("docs/sim-default-station.ini");
    // The ten characters replaced are the section header and its newline. The fault goes right
    // below the header so that it belongs to that bridge.
    station.replace(station.find("[Bridge2]\n"), 10, "[Bridge2]\nFaults=busy-forever\n");
    station.replace(station.find("[Bridge3]\n"), 10, "[Bridge3]\nFaults=eject-refuse=3\n");
    fs::create_directories(dir_ / "sim");
    write("sim/station.ini", station);
    // A relative --sim path is named from where the command is typed, not
    // from --workdir.
    const auto maintenance = [&](const std::string& command, const std::string& format = "lines") {
        return capture("cd '" + (dir_ / "sim").string() + "' && " + env() + QV_MP_BINARY +
                       " --workdir .. --sim station.ini --time-scale 1000 --format " + format +
                       " --headless " + command);
    };
    // One slot of eight runs into its timeout: seven finish, and the single failure is enough for
    // status 3.
    const Result erase = maintenance("erase-all");
    EXPECT_EQ(erase.status, 3) << erase.out;
    EXPECT_EQ(erase.count(" Erase Done\n"), 7) << erase.out;
    EXPECT_EQ(erase.count("STATUS 2 Erase Time Out\n"), 1) << erase.out;

    // Slots 1 to 4 include the faulty slot 2, which leaves three that finish. Slot 5 must not even
    // begin.
    const Result four = maintenance("erase-all --slots 4");
    EXPECT_EQ(four.status, 3) << four.out;
    EXPECT_EQ(four.count(" Erase Done\n"), 3) << four.out;
    EXPECT_EQ(four.count("STATUS 5 Now Erasing"), 0) << four.out;

    // Neither fault touches re-linking, and each command is a new process, so the erase failures
    // above leave no trace in this status.
    const Result relink = maintenance("relink-all");
    EXPECT_EQ(relink.status, 0) << relink.out;
    EXPECT_EQ(relink.count(" Re-Link\n"), 8) << relink.out;

    // The matched text opens the list with slot 3, so slot 2, whose fault concerns erasing only,
    // is not listed before it.
    const Result removal = maintenance("safe-removal-all", "json");
    EXPECT_EQ(removal.status, 3) << removal.out;
    EXPECT_NE(removal.out.find("\"failed\":[{\"slot\":3,\"reason\":\"Not removed\""),
              std::string::npos)
        << removal.out;
}

TEST_F(HeadlessRun, CleanPortStoresTheNewBindings) {
    write("Other.ini", "[Control]\r\nInterface=0\r\nLocatePort=1\r\n");
    ASSERT_EQ(run(std::string(kFast) + "scan").status, 0);
    std::string ini = read("Other.ini");
    // The line ending in the pattern keeps Port01=1 from matching a longer number such as
    // Port01=10. Asserting here also guards the replacements below, which throw if the text is
    // absent.
    ASSERT_NE(ini.find("Port01=1\r\n"), std::string::npos) << ini;
    ASSERT_NE(ini.find("Port02=2\r\n"), std::string::npos) << ini;
    // Slots 1 and 2 bound the other way round, as a re-cabled line would be.
    ini.replace(ini.find("Port01=1"), 8, "Port01=2");
    ini.replace(ini.find("Port02=2"), 8, "Port02=1");
    // The scan has ended by now, so its own save of Other.ini cannot overwrite the swapped
    // bindings.
    write("Other.ini", ini);
    ASSERT_EQ(run(std::string(kFast) + "clean-port").status, 0);
    ini = read("Other.ini");
    EXPECT_NE(ini.find("Port01=1\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Port02=2\r\n"), std::string::npos) << ini;
}

TEST_F(HeadlessRun, OnATerminalTheLiveSlotViewIsTheDefault) {
    const std::vector<std::string> args = {"--sim-default", "--time-scale", "50", "--headless",
                                           "run",           "--modes",      "MP"};
    // NO_COLOR is removed because a value inherited from the developer's shell would turn the
    // expected colours off.
    const Result live = onTerminal(args, {"TERM=xterm-256color", "NO_COLOR"}, 72);
    ASSERT_EQ(live.status, 0) << live.out;
    EXPECT_EQ(live.count("STATUS "), 0) << "no protocol lines";
    // The bytes are "erase line", the slot number, then PASS between the codes for green and
    // reset.
    EXPECT_NE(live.out.find("\x1b[2K 8 \x1b[32mPASS\x1b[0m"), std::string::npos) << live.out;
    EXPECT_NE(live.out.find("8 PASS, 0 FAIL in "), std::string::npos) << live.out;
    EXPECT_NE(live.out.find("Result table: " + (dir_ / "Log").string() + "/"), std::string::npos)
        << live.out;
    // Every board line fits the terminal's width, so redraws never wrap.
    for (std::size_t at = live.out.find("\x1b[2K"); at != std::string::npos;
         at = live.out.find("\x1b[2K", at + 1)) {
        // The erase code is four bytes long, so the text starts at at + 4 and runs to the newline.
        // If no newline follows, the length is huge and substr stops at the end of the output.
        std::string line = live.out.substr(at + 4, live.out.find('\n', at) - at - 4);
        // Colour codes and the carriage return take up no column and are removed before measuring.
        for (const char* code : {"\x1b[32m", "\x1b[31m", "\x1b[0m", "\r"}) {
            for (std::size_t c = line.find(code); c != std::string::npos; c = line.find(code)) {
                line.erase(c, std::string(code).size());
            }
        }
        // Strictly less, so at most 71 characters: the last column stays free.
        EXPECT_LT(line.size(), 72u) << line;
    }

    const Result noColour = onTerminal(args, {"TERM=xterm", "NO_COLOR=1"}, 80);
    ASSERT_EQ(noColour.status, 0) << noColour.out;
    EXPECT_NE(noColour.out.find("\x1b[2K"), std::string::npos);
    // "\x1b[3" begins the red and green codes but not the erase code "\x1b[2K", so redrawing stays
    // allowed while colour is not.
    EXPECT_EQ(noColour.out.find("\x1b[3"), std::string::npos) << noColour.out;

    const Result dumb = onTerminal(args, {"TERM=dumb"}, 80);
    ASSERT_EQ(dumb.status, 0) << dumb.out;
    // A dumb terminal gets no escape byte at all, neither for colour nor for redrawing.
    EXPECT_EQ(dumb.out.find('\x1b'), std::string::npos) << dumb.out;
    EXPECT_NE(dumb.out.find(" 8 PASS       "), std::string::npos) << dumb.out;
    EXPECT_NE(dumb.out.find("8 PASS, 0 FAIL in "), std::string::npos) << dumb.out;

    // Asked for by name, the protocol stays the protocol on a terminal.
    const Result lines = onTerminal({"--sim-default", "--time-scale", "50", "--format", "lines",
                                     "--headless", "run", "--modes", "MP"},
                                    {"TERM=xterm"}, 80);
    // The terminal turns each "\n" into "\r\n", so the caption is counted here with that ending
    // and not through passed().
    EXPECT_EQ(lines.count("CAPTION 8 PASS\r\n"), 1) << lines.out;
}

TEST_F(HeadlessRun, JsonLinesForARunNameItsFailedSlots) {
    const Result r = run("--sim-default --time-scale 50 --format json --headless run --modes MP");
    ASSERT_EQ(r.status, 0) << r.out;
    std::istringstream lines(r.out);
    std::vector<nlohmann::json> objects;
    for (std::string line; std::getline(lines, line);) {
        objects.push_back(nlohmann::json::parse(line, nullptr, false));
        ASSERT_FALSE(objects.back().is_discarded()) << line;
        for (const char* key : {"type", "slot", "kind", "text", "time"}) {
            EXPECT_TRUE(objects.back().contains(key)) << line;
        }
        EXPECT_TRUE(isIsoUtcTime(objects.back()["time"].get<std::string>())) << line;
    }
    ASSERT_FALSE(objects.empty());
    const nlohmann::json& summary = objects.back();
    EXPECT_EQ(summary["type"], "summary");
    EXPECT_EQ(summary["pass"], 8);
    EXPECT_EQ(summary["fail"], 0);
    EXPECT_EQ(summary["exit"], 0);
    int passCaptions = 0;
    for (const nlohmann::json& o : objects) {
        if (o["type"] == "caption" && o["text"] == "PASS") {
            EXPECT_TRUE(o["slot"].is_number());
            ++passCaptions;
        }
    }
    EXPECT_EQ(passCaptions, 8);

    // A slot whose setting cannot be written: named in the summary with its
    // last status and the codes its result table row holds.
    std::string station = readSource("docs/sim-default-station.ini");
    station.replace(station.find("[Bridge2]\n"), 10,
                    "[Bridge2]\nFaults=fail=writeFlash:1-100:31\n");
    write("failing-station.ini", station);
    const Result failed = run("--sim '" + (dir_ / "failing-station.ini").string() +
                              "' --time-scale 50 --format json --headless run --modes MP");
    EXPECT_EQ(failed.status, 3) << failed.out;
    // The reason also reaches standard error (merged here), after the lines.
    const std::size_t summaryAt = failed.out.rfind("{\"type\":\"summary\"");
    ASSERT_NE(summaryAt, std::string::npos) << failed.out;
    const std::string last =
        failed.out.substr(summaryAt, failed.out.find('\n', summaryAt) - summaryAt);
    EXPECT_NE(failed.out.find("\nqv250-mp: run: 1 of 8 slots failed; slot 2: Fail: Chip Update\n",
                              summaryAt),
              std::string::npos)
        << failed.out;
    const nlohmann::json failedSummary = nlohmann::json::parse(last, nullptr, false);
    ASSERT_FALSE(failedSummary.is_discarded()) << last;
    EXPECT_EQ(failedSummary["pass"], 7);
    EXPECT_EQ(failedSummary["fail"], 1);
    ASSERT_EQ(failedSummary["failed"].size(), 1u) << last;
    EXPECT_EQ(failedSummary["failed"][0]["slot"], 2);
    EXPECT_EQ(failedSummary["failed"][0]["reason"], "Fail: Chip Update");
    EXPECT_EQ(failedSummary["failed"][0]["errorCode"], 113);
    EXPECT_EQ(failedSummary["failed"][0]["systemErrorCode"], 31);
    const std::string table = failedSummary["records"][0].get<std::string>();
    EXPECT_NE(read(fs::path(table).lexically_relative(dir_).string()).find("\tFAIL\t"),
              std::string::npos);
}

TEST_F(HeadlessRun, StartUpRemovesTheTempFilesOfKilledSettingsWrites) {
    // What a kill between writing and renaming leaves behind.
    write(".Other.ini.tmp4242", "[Control]\r\nInterface=");
    // The leftovers share one form: a leading dot, the settings file's name, ".tmp" and digits.
    // They lie in the working directory and in both profile folders, so a clean-up of a single
    // folder would fail.
    write("Profile/.Chip.ini.tmp77", "[GUI]\r\nSN=");
    write("QC Profile/.Q.ini.tmp1", "");
    // Ends like a leftover but lacks the leading dot and the ".ini", so it must survive.
    write("Profile/notes.tmp1", "an operator's file");
    const Result r = run(std::string(kFast) + "scan");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_FALSE(fs::exists(dir_ / ".Other.ini.tmp4242"));
    EXPECT_FALSE(fs::exists(dir_ / "Profile/.Chip.ini.tmp77"));
    EXPECT_FALSE(fs::exists(dir_ / "QC Profile/.Q.ini.tmp1"));
    EXPECT_TRUE(fs::exists(dir_ / "Profile/notes.tmp1"));
}

TEST_F(HeadlessRun, DumpPrintsTheDebugLinesOfTheFirstReadyDevice) {
    const Result r = run(std::string(kFast) + "dump 1000");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("004096\t\t1000\t\tFF\tFF"), std::string::npos) << r.out;
    EXPECT_EQ(r.count("\t\t"), 256 * 3);

    // No device: no lines of an untouched buffer passed off as flash.
    write("empty-station.ini", "[Station]\nHubs=1\nHub1Ports=4\n");
    const Result none =
        run("--sim '" + (dir_ / "empty-station.ini").string() + "' --headless dump 0");
    EXPECT_EQ(none.status, 2) << none.out;
    EXPECT_NE(none.out.find("MSG 1 dump: no ready device\n"), std::string::npos) << none.out;
    EXPECT_NE(none.out.find("\nqv250-mp: dump: no ready device\n"), std::string::npos) << none.out;
    EXPECT_EQ(none.count("\n000"), 0) << none.out;  // dump lines begin with the offset

    // Nor do the maintenance commands pass for done with nothing to act on.
    for (const std::string command : {"erase-all", "relink-all", "safe-removal-all"}) {
        const Result idle =
            run("--sim '" + (dir_ / "empty-station.ini").string() + "' --headless " + command);
        EXPECT_EQ(idle.status, 2) << idle.out;
        EXPECT_NE(idle.out.find("MSG 1 " + command + ": no ready device\n"), std::string::npos)
            << idle.out;
    }
}

TEST_F(HeadlessRun, InterruptOrTerminateDuringARunIsStop) {
    write("QC Profile/Q.ini",
          "[QC_SETTING]\r\nSATA_LABEL=QCSATA\r\nSATA_Read_Min=1\r\nSATA_Read_Size=64\r\n"
          "SATA_Write_Min=1\r\nSATA_Write_Size=64\r\n");
    write("Other.ini",
          "[Control]\r\nInterface=0\r\n[LastUsed]\r\nUserProfile=Chip\r\nQCProfile=Q\r\n");
    for (const std::string signal : {"INT", "TERM"}) {
        SCOPED_TRACE(signal);
        fs::remove_all(dir_ / "Log");
        // Eight disk phases take turns for several seconds; the signal goes
        // out once the run has started, while most slots still wait for their
        // turn. The script prints how many milliseconds the station took from
        // the signal to its exit.
        const std::string out = (dir_ / ("out-" + signal + ".txt")).string();
        const std::string command = env() + QV_MP_BINARY + " --workdir '" + dir_.string() +
                                    "' --sim-default --headless run --modes MP,SATA > '" + out +
                                    "'";
        const std::string script =
            command + " & p=$!; i=0; while ! grep -q 'Item : QC Test' '" + out +
            "' && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done; t=$(date +%s%N); kill -" +
            signal +
            " $p; wait $p; s=$?; echo \"took $(( ($(date +%s%N) - t) / 1000000 ))\"; "
            "cat '" +
            out + "'; exit $s";
        write("run.sh", script + "\n");
        const Result r = capture("sh '" + (dir_ / "run.sh").string() + "'");
        EXPECT_EQ(r.status, 3) << r.out;
        EXPECT_NE(r.out.find("FINISHED"), std::string::npos) << r.out;
        EXPECT_GE(r.count("CAPTION"), 8);
        // The stop is an event, not a poll; the bound only catches a station
        // that ran on to the end or hung.
        const std::size_t took = r.out.find("took ");
        ASSERT_NE(took, std::string::npos) << r.out;
        EXPECT_LT(std::stol(r.out.substr(took + 5)), 20000) << r.out;
        std::string log;
        for (const fs::directory_entry& entry : fs::directory_iterator(dir_ / "Log")) {
            if (entry.path().extension() != ".slots") {  // the table, not its slot index
                log = read("Log/" + entry.path().filename().string());
            }
        }
        EXPECT_NE(log.find("User Stop"), std::string::npos);
    }
}

}  // namespace
