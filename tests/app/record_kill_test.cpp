// SPDX-License-Identifier: Apache-2.0
// The real station killed with SIGKILL at each write of a finished slot's
// record (QV250_KILL_AT), then started again with another command: the start
// completes what the kill left, so the totals equal the table's rows and its
// slot index lines, no serial appears twice, and no temporary file is left.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/chip_profile.h"
#include "support/command_output.h"
#include "support/scratch_mount.h"

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A line "qv250-mp: run: N slot record(s) is/are lost: " or "... wait(s) in
// Journal": parsed by hand, as g++ 12's <regex> does not build cleanly under
// ASan.
bool saysWhatBecameOfRecords(const std::string& out) {
    const std::string lead = "\nqv250-mp: run: ";
    for (std::size_t at = out.find(lead); at != std::string::npos; at = out.find(lead, at + 1)) {
        std::size_t i = at + lead.size();
        const std::size_t digits = i;
        while (i < out.size() && std::isdigit(static_cast<unsigned char>(out[i])) != 0) {
            ++i;
        }
        if (i == digits) {
            continue;
        }
        const std::string rest = out.substr(i, 40);
        for (const char* tail :
             {" slot record is lost: ", " slot records are lost: ", " slot record waits in Journal",
              " slot records wait in Journal"}) {
            if (rest.rfind(tail, 0) == 0) {
                return true;
            }
        }
    }
    return false;
}

std::vector<std::string> crLfLines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(bytes.substr(start, end - start));
    }
    return lines;
}

class StationRecords : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '_');
        dir_ = fs::temp_directory_path() /
               ("qv-record-kill-" + name + "-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "Profile");
        fs::create_directories(dir_ / "QC Profile");
        write("Other.ini", qv::testing::kChipOtherIni);
        write("Profile/Chip.ini", qv::testing::kChipProfileIni);
    }
    void TearDown() override { fs::remove_all(dir_); }

    void write(const std::string& name, const std::string& text) {
        std::ofstream(dir_ / name, std::ios::binary) << text;
    }
    qv::testing::CommandOutput station(const std::string& env, const std::string& command) {
        return qv::testing::runCommandLine(
            env + " XDG_RUNTIME_DIR='" + dir_.string() + "' " + QV_MP_BINARY + " --workdir '" +
            dir_.string() + "' --sim-default --time-scale 50 --headless " + command + " 2>&1");
    }
    // Rows of the one table, after checking what every start promises.
    int expectWholeRecords(bool serialsCounted = true) {
        std::vector<std::string> tables;
        for (const auto& entry : fs::directory_iterator(dir_ / "Log")) {
            if (entry.path().extension() == ".log") {
                tables.push_back(entry.path().string());
            }
        }
        EXPECT_EQ(tables.size(), 1u);
        if (tables.size() != 1) {
            return -1;
        }
        const std::vector<std::string> lines = crLfLines(readFile(tables[0]));
        const int rows = static_cast<int>(lines.size()) - 1;
        std::set<std::string> serials;
        for (int n = 1; n <= rows; ++n) {
            std::vector<std::string> f;
            std::stringstream cells(lines[n]);
            for (std::string cell; std::getline(cells, cell, '\t');) {
                f.push_back(cell);
            }
            EXPECT_EQ(f.size(), 35u) << lines[n];
            EXPECT_TRUE(f.size() > 6 && (serials.insert(f[6]).second || !serialsCounted))
                << "serial twice: " << lines[n];
        }
        EXPECT_EQ(crLfLines(readFile(tables[0] + ".slots")).size(), static_cast<std::size_t>(rows));
        const std::string other = readFile(dir_ / "Other.ini");
        const auto total = [&](const std::string& key) {
            const std::size_t at = other.find("\r\n" + key + "=");
            return at == std::string::npos ? 0 : std::stoi(other.substr(at + key.size() + 3));
        };
        EXPECT_EQ(total("PASS") + total("FAIL"), rows) << other;
        for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
            const std::string name = entry.path().filename().string();
            EXPECT_EQ(name.find(".tmp"), std::string::npos) << entry.path();
            EXPECT_NE(entry.path().extension(), ".slot") << "left in the journal";
        }
        return rows;
    }

    fs::path dir_;
};

class RecordKill : public StationRecords, public ::testing::WithParamInterface<const char*> {};

TEST_P(RecordKill, TheNextStartCompletesTheRecordsOfTheKilledRun) {
    const std::string point = GetParam();
    const auto killed = station("QV250_KILL_AT=" + point + ":2", "run --slots 4");
    // The shell reports a child killed by SIGKILL as 128 + 9.
    ASSERT_TRUE(killed.status == -1 || killed.status == 137) << "not killed: " << killed.out;

    // Any command that takes the lock completes the records first.
    const auto scan = station("", "scan");
    ASSERT_EQ(scan.status, 0) << scan.out;
    EXPECT_EQ(expectWholeRecords(), point == "journal" ? 1 : 2);
    // And says so: the killed run's second slot is on the record now.
    EXPECT_EQ(
        scan.out.find("MSG 0 1 slot record left in Journal is completed\n") != std::string::npos,
        point != "journal")
        << scan.out;

    const auto next = station("", "run --slots 4");
    ASSERT_EQ(next.status, 0) << next.out;
    EXPECT_EQ(expectWholeRecords(), (point == "journal" ? 1 : 2) + 4);
}

// On a disk that fills up, a run that could not keep its records says so
// and exits 4; the start after the disk has room completes them.
TEST_F(StationRecords, AFullDiskEndsTheRunWithStatus4AndTheNextStartCompletesIt) {
    std::string why;
    const auto disk = qv::test_support::ScratchMount::make(2 * 1024 * 1024, why);
    if (!disk) {
        GTEST_SKIP() << "cannot mount a scratch disk: " << why;
    }
    for (const char* name : {"Other.ini", "Profile/Chip.ini"}) {
        fs::create_directories((disk->path() / name).parent_path());
        fs::copy_file(dir_ / name, disk->path() / name);
    }
    fs::create_directories(disk->path() / "QC Profile");
    fs::remove_all(dir_);
    dir_ = disk->path();
    // A serial the run does not count on (no advance to write at START).
    std::string profile = readFile(dir_ / "Profile/Chip.ini");
    profile.replace(profile.find("SN=3"), 4, "SN=1");
    write("Profile/Chip.ini", profile);
    ASSERT_EQ(station("", "run --slots 4").status, 0);
    bool saidSo = false;
    for (int attempt = 0; attempt < 4 && !saidSo; ++attempt) {
        disk->fill("filler" + std::to_string(attempt));
        const auto full = station("", "run --slots 4");
        if (full.status == 4) {
            saidSo = full.out.find(" slot record") != std::string::npos &&
                     full.out.find(": No space left on device") != std::string::npos;
            EXPECT_TRUE(saidSo) << full.out;
            // The one line on standard error says what became of the records.
            EXPECT_TRUE(saysWhatBecameOfRecords(full.out)) << full.out;
        } else {
            // The journal's reserve kept this run's records, and it says so.
            EXPECT_TRUE(full.status == 0 || full.status == 3) << full.out;
            EXPECT_NE(full.out.find("the journal had set aside"), std::string::npos) << full.out;
        }
    }
    EXPECT_TRUE(saidSo);
    for (int attempt = 0; attempt < 4; ++attempt) {
        fs::remove(disk->path() / ("filler" + std::to_string(attempt)));
    }
    ASSERT_EQ(station("", "scan").status, 0);
    EXPECT_GE(expectWholeRecords(false), 8);
    dir_ = fs::temp_directory_path() / "qv-record-kill-unused";
}

// The instance lock is the user's: a station of another user (or another
// machine) on the same folder is held off by the folder's own lock, before
// it touches the serial counter or the tables.
TEST_F(StationRecords, ASecondStationOnTheFolderIsRefusedWhateverItsUser) {
    fs::create_directories(dir_ / "Journal");
    const std::string lockPath = (dir_ / "Journal/station.lock").string();
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ASSERT_EQ(::write(fd, "4242\n", 5), 5);
    const std::string profile = readFile(dir_ / "Profile/Chip.ini");
    // Its own instance lock (in this test's runtime folder) is free.
    const auto refused = station("", "run --slots 4");
    ::close(fd);
    EXPECT_EQ(refused.status, 1) << refused.out;
    EXPECT_EQ(refused.out,
              "qv250-mp: a station already runs in this working directory (process 4242)\n");
    EXPECT_EQ(readFile(dir_ / "Profile/Chip.ini"), profile);
    EXPECT_FALSE(fs::exists(dir_ / "Log"));

    const auto alone = station("", "run --slots 4");
    EXPECT_EQ(alone.status, 0) << alone.out;
    EXPECT_EQ(expectWholeRecords(), 4);
}

INSTANTIATE_TEST_SUITE_P(WritePoints, RecordKill,
                         ::testing::Values("journal", "row", "index", "totals", "retire"));

}  // namespace
