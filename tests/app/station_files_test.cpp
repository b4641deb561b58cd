// SPDX-License-Identifier: Apache-2.0
// The station's files when the world is unkind: a station killed at any
// moment that it replaces one of its files, and a working directory on a
// disk that is full or read-only. In every case no serial number is handed
// out twice, and the stored totals count exactly the rows of the result
// table.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "assembly/station_assembly.h"
#include "platform/ini_store.h"
#include "support/command_output.h"
#include "support/scratch_mount.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

class QuietView final : public qv::pages::MainWindowView {
  public:
    void showMessageBox(const std::string&, const std::string&) override {}
    bool askYesNo(const std::string&, const std::string&) override { return true; }
    std::optional<std::string> askBarcode(int, const std::string&) override { return {}; }
    void abortBarcodeDialog() override {}
    std::optional<std::string> askPassword() override { return {}; }
    void openErrorList(const std::string&) override {}
};

// Hands the queued notifications to the window; returns the red lines.
std::vector<std::string> pump(qv::assembly::StationAssembly& station) {
    std::vector<std::string> alerts;
    while (auto n = station.queue().tryPop()) {
        if (const auto* line = std::get_if<qv::station::MessageLine>(&n->payload);
            line != nullptr && line->kind == qv::station::LineKind::kAlert) {
            alerts.push_back(line->text);
        }
        station.window().handle(*n);
    }
    return alerts;
}

qv::assembly::StationOptions fastSimulatedRun() {
    qv::assembly::StationOptions options;
    options.simDefault = true;
    options.timeScale = 50;
    return options;
}

// The assembly as the headless front end starts it, eight slots scanned.
void startOnEightSlots(qv::assembly::StationAssembly& station, qv::pages::MainWindowView& view) {
    station.startPages(view);
    station.engine().waitForScan();
    pump(station);
    station.window().executionPage().chooseSlotCount(3);
    station.engine().waitForScan();
    pump(station);
}

// The child: one headless run on all eight slots, SIGKILL at the rename
// numbered `killAt` (never when 0). Exits 0 when the run got through.
[[noreturn]] void runStationChild(const fs::path& dir, int killAt) {
    fs::current_path(dir);
    std::string error;
    auto station = qv::assembly::StationAssembly::create(fastSimulatedRun(), error);
    if (!station) {
        std::_Exit(90);
    }
    static std::atomic<int> renames{0};
    station->ini().setBeforeRenameHook([killAt](const std::string&) {
        if (++renames == killAt) {
            ::raise(SIGKILL);
        }
        return true;
    });
    QuietView view;
    startOnEightSlots(*station, view);
    station->window().executionPage().pressStart();
    pump(*station);
    station->engine().waitForRun();
    pump(*station);
    station->close(true);
    pump(*station);
    station.reset();
    std::_Exit(0);
}

enum class ChildEnd { kCompleted, kKilled, kOther };

ChildEnd runKilledStation(const fs::path& dir, int killAt) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        runStationChild(dir, killAt);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) {
        return ChildEnd::kOther;
    }
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) {
        return ChildEnd::kKilled;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ChildEnd::kCompleted : ChildEnd::kOther;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The value of `key` in a [Record]-style "KEY=number" line, 0 when missing.
int storedTotal(const std::string& otherIni, const std::string& key) {
    const std::size_t at = otherIni.find("\n" + key + "=");
    return at == std::string::npos ? 0 : std::atoi(otherIni.c_str() + at + key.size() + 2);
}

// The result tables in Log/, without the slot index written beside each.
std::vector<fs::path> tableFiles(const fs::path& dir) {
    std::vector<fs::path> tables;
    for (const auto& entry : fs::directory_iterator(dir / "Log")) {
        if (entry.path().extension() != ".slots") {
            tables.push_back(entry.path());
        }
    }
    return tables;
}

// The Serial Number column of every row of every table in Log/.
std::vector<std::string> tableSerials(const fs::path& dir) {
    std::vector<std::string> serials;
    if (!fs::is_directory(dir / "Log")) {
        return serials;
    }
    for (const fs::path& path : tableFiles(dir)) {
        std::istringstream table(readFile(path));
        std::string line;
        std::getline(table, line);  // the header
        while (std::getline(table, line)) {
            std::vector<std::string> fields;
            std::istringstream row(line);
            for (std::string field; std::getline(row, field, '\t');) {
                fields.push_back(field);
            }
            EXPECT_EQ(fields.size(), 35u) << line;
            if (fields.size() > 6) {
                serials.push_back(fields[6]);
            }
        }
    }
    return serials;
}

// The real executable: one headless run on the built-in station. Its
// runtime folder (the single-instance lock) is `runtime`, or `dir`.
std::string runBinary(const fs::path& dir, int& status, const fs::path& runtime = {}) {
    const std::string command = "XDG_RUNTIME_DIR='" + (runtime.empty() ? dir : runtime).string() +
                                "' " QV_MP_BINARY " --workdir '" + dir.string() +
                                "' --sim-default --time-scale 50 --headless run 2>&1";
    const qv::testing::CommandOutput r = qv::testing::runCommandLine(command);
    status = r.status;
    return r.out;
}

void makeStation(const fs::path& dir) {
    fs::remove_all(dir);
    fs::create_directories(dir / "Profile");
    writeFile(dir / "Other.ini",
              "[Control]\r\nInterface=0\r\n[LastUsed]\r\nUserProfile=Chip\r\n"
              "[GUI]\r\nMP=1\r\nSATA=0\r\n");
    // Setting-only update with an increasing decimal serial, result table.
    writeFile(dir / "Profile/Chip.ini",
              "[Setting]\r\nVID=1D6B\r\nPID=0250\r\nReversion=1.00\r\nProduct_String=T\r\n"
              "[GUI]\r\nSetup=0\r\nSN=3\r\nSPIsize=2\r\nLogFile=0\r\nUSB_Type=1\r\n"
              "Log_Format=2\r\nDriver_Power=0\r\nChipOperation=1\r\nVerifyChip=1\r\n"
              "VerifyChip_VID=1\r\nVerifyChip_SN=1\r\nSN_RANGE=100\r\n"
              "Barcode_String_Check=0099\r\n");
}

// The checks every case ends with.
void expectEachSerialOnceAndEveryRowCounted(const fs::path& dir, std::size_t rows) {
    const std::vector<std::string> serials = tableSerials(dir);
    const std::set<std::string> distinct(serials.begin(), serials.end());
    EXPECT_EQ(distinct.size(), serials.size()) << ::testing::PrintToString(serials);
    EXPECT_GE(serials.size(), rows);
    const std::string other = readFile(dir / "Other.ini");
    EXPECT_EQ(storedTotal(other, "PASS") + storedTotal(other, "FAIL"),
              static_cast<int>(serials.size()))
        << other;
}

// A killed station is a child process driven as the headless front end
// drives it; its file writes stop it with SIGKILL at the n-th rename, n = 1,
// 2, ... until a run gets through untouched. The restart is the real
// executable.
TEST(StationCrash, KilledAtEveryFileReplaceNeverRepeatsASerialAndCountsEveryRow) {
    const fs::path dir = fs::temp_directory_path() / ("qv-crash-" + std::to_string(::getpid()));
    bool completed = false;
    int killed = 0;
    for (int killAt = 1; killAt <= 60 && !completed; ++killAt) {
        SCOPED_TRACE("killed at rename " + std::to_string(killAt));
        makeStation(dir);
        const ChildEnd end = runKilledStation(dir, killAt);
        ASSERT_NE(end, ChildEnd::kOther);
        completed = end == ChildEnd::kCompleted;
        killed += end == ChildEnd::kKilled ? 1 : 0;

        int status = -1;
        const std::string out = runBinary(dir, status);
        ASSERT_EQ(status, 0) << out;
        expectEachSerialOnceAndEveryRowCounted(dir, 8);
    }
    fs::remove_all(dir);
    EXPECT_TRUE(completed) << "no run got through without a kill";
    // The start-up, the START's saves, eight rows and the close.
    EXPECT_GE(killed, 10);
}

TEST(StationStart, RefusedWhileEraseAllRunsWithNoSerialUsedUp) {
    const qv::testing::TempDir root;
    const fs::path dir = root.path() / "station";
    makeStation(dir);
    const fs::path previous = fs::current_path();
    fs::current_path(dir);
    std::string error;
    // Erase All takes 1.5 s at this scale, so it still runs when START comes
    // on a loaded machine (at the fast scale it could end first).
    qv::assembly::StationOptions options = fastSimulatedRun();
    options.timeScale = 2;
    auto station = qv::assembly::StationAssembly::create(options, error);
    ASSERT_TRUE(station) << error;
    QuietView view;
    startOnEightSlots(*station, view);

    station->window().eraseAll();
    ASSERT_TRUE(station->engine().eraseInProgress());
    station->window().executionPage().pressStart();
    EXPECT_EQ(station->engine().runsStarted(), 0u);
    EXPECT_EQ(pump(*station), std::vector<std::string>{"START refused: Erase All is in progress"});
    EXPECT_FALSE(station->window().executionPage().running());
    // A scan would put its tiles over the erase workers' "Now Erasing".
    station->window().executionPage().pressScan();
    EXPECT_EQ(pump(*station), std::vector<std::string>{"Scan refused: Erase All is in progress"});
    EXPECT_EQ(station->mpPage().values().serialText, "0099");
    EXPECT_EQ(station->mpPage().values().serialRange, 100);
    const std::string profile = readFile(dir / "Profile/Chip.ini");
    EXPECT_NE(profile.find("Barcode_String_Check=0099\r\n"), std::string::npos) << profile;
    EXPECT_NE(profile.find("SN_RANGE=100\r\n"), std::string::npos) << profile;

    station->engine().waitForErase();
    station->close(true);
    station.reset();
    fs::current_path(previous);
}

TEST(StationStart, TheWindowsSlotCountIsKeptForTheNextStart) {
    const qv::testing::TempDir root;
    const fs::path dir = root.path() / "station";
    makeStation(dir);
    const fs::path previous = fs::current_path();
    fs::current_path(dir);
    QuietView view;
    for (const bool window : {true, false}) {
        std::string error;
        auto station = qv::assembly::StationAssembly::create(fastSimulatedRun(), error);
        ASSERT_TRUE(station) << error;
        station->startPages(view);
        station->engine().waitForScan();
        pump(*station);
        // The first start meets a station that never kept one: "One".
        EXPECT_EQ(station->window().executionPage().slotCount(), window ? 1 : 4);
        station->window().executionPage().chooseSlotCount(window ? 2 : 3);
        station->engine().waitForScan();
        pump(*station);
        station->close(true, window);  // a command line's --slots is not kept
    }
    EXPECT_NE(readFile(dir / "Other.ini").find("SlotCount=4\r\n"), std::string::npos);
    fs::current_path(previous);
}

TEST(StationDisk, FullOrReadOnlyDiskRefusesStartBeforeAnySerialIsUsed) {
    std::string why;
    const auto disk = qv::test_support::ScratchMount::make(1024 * 1024, why);
    if (!disk) {
        GTEST_SKIP() << "cannot mount a scratch disk: " << why;
    }
    const qv::testing::TempDir runtime;
    const fs::path dir = disk->path() / "station";
    makeStation(dir);
    int status = -1;
    std::string out = runBinary(dir, status, runtime.path());
    ASSERT_EQ(status, 0) << out;
    const std::string table = readFile(tableFiles(dir).at(0));
    const std::string profile = readFile(dir / "Profile/Chip.ini");
    ASSERT_NE(profile.find("Barcode_String_Check=0107"), std::string::npos) << profile;

    struct Case {
        const char* what;
        std::function<bool()> spoil;
        std::function<bool()> mend;
        const char* reason;
    };
    const Case cases[] = {
        {"full", [&] { return disk->fill("filler") > 0; },
         [&] { return fs::remove(disk->file("filler")); }, "No space left on device"},
        {"read-only", [&] { return disk->setReadOnly(true); },
         [&] { return disk->setReadOnly(false); }, "Read-only file system"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.spoil());
        out = runBinary(dir, status, runtime.path());
        EXPECT_EQ(status, 2) << out;
        EXPECT_NE(out.find(std::string("MSG 1 Fail to write Profile/Chip.ini: ") + c.reason),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find("MSG 1 START refused: the serial numbers of this run could not be "
                           "saved"),
                  std::string::npos)
            << out;
        EXPECT_EQ(out.find("CAPTION"), std::string::npos) << out;
        ASSERT_TRUE(c.mend());
        EXPECT_EQ(readFile(dir / "Profile/Chip.ini"), profile);
        EXPECT_EQ(readFile(tableFiles(dir).at(0)), table);
    }

    out = runBinary(dir, status, runtime.path());
    ASSERT_EQ(status, 0) << out;
    expectEachSerialOnceAndEveryRowCounted(dir, 16);
}

}  // namespace
