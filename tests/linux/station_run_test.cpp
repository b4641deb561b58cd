// SPDX-License-Identifier: Apache-2.0
// Whole station runs on the fake tree: engine start, the scan thread, an MP
// run with a worker and a log thread per slot, all through the Linux back
// end; then the headless executable on the same tree.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "chip/setting_image.h"
#include "linux/linux_station.h"
#include "linux/serialized_platform.h"
#include "run/station_engine.h"
#include "station/notifications.h"
#include "station/station_context.h"
#include "support/chip_profile.h"
#include "support/run_station.h"
#include "support/text_count.h"

namespace qv::tests {
namespace {

using qv::testing::countOf;

namespace fs = std::filesystem;
using qv::testing::PacedManualClock;
using qv::testing::RecordingSink;
using qv::testing::WorkDir;

// The station's queue, with a hook that sees every notification on the
// posting thread before it is queued (set before the run starts).
class HookedQueue final : public station::NotificationSink {
  public:
    // The hook runs to its end before the poster goes on, so a test can change the bench at an
    // exact point of a job. Workers may post at the same time and nothing locks here, so a hook
    // must guard whatever it shares between slots.
    void post(station::Notification n) override {
        if (hook) {
            hook(n);
        }
        queue.post(std::move(n));
    }
    std::function<void(const station::Notification&)> hook;
    station::NotificationQueue queue;
};

// Reads from a copy of the flash, so the result stays valid while the bridge goes on. The address
// plus the length must lie within the flash; nothing checks it here.
std::vector<std::uint8_t> flashOf(const FakeBridge& bridge, std::uint32_t address,
                                  std::size_t length) {
    const std::vector<std::uint8_t> flash = bridge.state->flashCopy();
    const auto begin = flash.begin() + address;
    return {begin, begin + static_cast<std::ptrdiff_t>(length)};
}

// Runs a whole station in the test process. A test plugs its bridges, calls startStation(), finds
// their slots with slotOf(), empties the queue with drainLines(), and then starts runMp() and
// reads the new lines. The scan and the run have threads of their own, so the context is read only
// after the matching wait has returned.
class StationRun : public LinuxStationTest {
  protected:
    // Engine start, a scan through the engine, the found slots ticked.
    void startStation() {
        // The result is dropped: the call is made for its effect, before backend() is used.
        station();
        // The context gets the wrapper and not the bare back end, so calls from all the station's
        // threads take turns.
        serialized = std::make_unique<SerializedPlatform>(backend());
        context = std::make_unique<station::StationContext>(
            platform::Services{*serialized, runClock, trace, ini}, sink);
        station::engineStart(*context);
        engine = std::make_unique<run::StationEngine>(*context);
        // A failed ASSERT leaves only this function and the test goes on; its own slotOf() checks
        // then stop it.
        ASSERT_TRUE(engine->requestScan(false));
        engine->waitForScan();
        for (station::DeviceSlot& slot : context->slots) {
            slot.selected.store(station::hasDevice(slot) ? 1 : 0);
        }
    }

    // Matches by the bridge's first sg node, so it is useful only after a scan. It returns -1 if
    // the bridge got no slot, and callers must check that before they use it as an index.
    int slotOf(const FakeBridge& bridge) const {
        for (int s = 0; s < station::kSlotCount; ++s) {
            if (context->slots[s].paths[0].devicePath == bridge.sgNodes[0]) {
                return s;
            }
        }
        return -1;
    }

    // Copies the requests of an MP-only run, starts it and waits for its end.
    bool runMp(const station::RunRequest& settings) {
        // Both requests have to be in place before startRun(). The wait follows even a refused
        // start, which the caller sees as false.
        engine->copyQcRequest(qv::testing::qcBlock(station::kModeMp));
        engine->copyRunRequest(settings);
        const bool started = engine->startRun();
        engine->waitForRun();
        return started;
    }

    // Draining empties the queue, so each call returns only what was posted since the last one.
    // Tests call it once before the run to drop the lines of the scan.
    std::vector<std::string> drainLines() {
        std::vector<std::string> lines;
        for (const station::Notification& n : sink.queue.drain()) {
            lines.push_back(RecordingSink::describe(n));
        }
        return lines;
    }

    static std::vector<std::string> slotLines(const std::vector<std::string>& lines, int slot) {
        std::vector<std::string> out;
        // The space after the number keeps slot 1 from matching slot 10: "STATUS 1 " is no prefix
        // of "STATUS 10 ". Searching backwards from position 0 is a plain prefix test.
        const std::string mark = " " + std::to_string(slot) + " ";
        for (const std::string& line : lines) {
            if (line.rfind("STATUS" + mark, 0) == 0 || line.rfind("CAPTION" + mark, 0) == 0) {
                out.push_back(line);
            }
        }
        return out;
    }

    // The log is named after the clock's day, with zeros filled in: 31 January 2024 gives
    // 20240131.log. The day is taken at the time of the call, so it must still be the day of the
    // run.
    std::string runLog() {
        const platform::CalendarTime t = runClock.localTime();
        return qv::testing::readBytes(
            (work.path() / "Log" / platform::formatText("%04d%02d%02d.log", t.year, t.month, t.day))
                .string());
    }

    static station::RunRequest mpSettings(platform::IniStore& ini, std::int32_t setupType) {
        return qv::testing::mpSettings(
            ini, {.setupType = setupType,
                  .verifyItems = station::kVerifyVid | station::kVerifyPid |
                                 station::kVerifySerial | station::kVerifySetting});
    }

    WorkDir work;
    PacedManualClock runClock{{2024, 1, 31, 1, 0, 0, 0}};
    HookedQueue sink;
    // The order matters for teardown, which goes from the last member to the first: the engine
    // uses the context, and the context uses the wrapper, the sink and the clock.
    std::unique_ptr<SerializedPlatform> serialized;
    std::unique_ptr<station::StationContext> context;
    std::unique_ptr<run::StationEngine> engine;
};

// The parameter is the setup type; the firmware area of the flash is compared only for type 1.
class StationMpRun : public StationRun, public ::testing::WithParamInterface<std::int32_t> {};

TEST_P(StationMpRun, EverySlotPassesWithItsSettingBlockInTheFlash) {
    const std::int32_t setupType = GetParam();
    // One bridge fell back to USB 2.0 on the USB 3 hub's high-speed twin.
    const std::vector<const FakeBridge*> bridges{
        &plugMounted({.hub = Hub::kUsb3SuperSpeed, .port = 1}),
        &plugMounted({.hub = Hub::kUsb3HighSpeed, .port = 2}),
        &plugMounted({.hub = Hub::kUsb2, .port = 3}),
    };
    startStation();
    std::vector<int> slots;
    for (const FakeBridge* bridge : bridges) {
        slots.push_back(slotOf(*bridge));
        ASSERT_GE(slots.back(), 0) << bridge->usbId << " has no slot";
    }
    EXPECT_EQ(station::readySlotCount(*context), 3);
    drainLines();

    const station::RunRequest settings = mpSettings(ini, setupType);
    ASSERT_TRUE(runMp(settings));
    const std::vector<std::string> lines = drainLines();

    std::vector<std::string> serials;
    for (std::size_t b = 0; b < bridges.size(); ++b) {
        const int s = slots[b];
        SCOPED_TRACE(bridges[b]->usbId);
        const std::vector<std::string> own = slotLines(lines, s);
        // Guards the size() - 2 below, which would wrap around on a shorter list.
        ASSERT_GE(own.size(), 2u);
        EXPECT_EQ(own[own.size() - 2], "STATUS " + std::to_string(s) + " Chip Done");
        EXPECT_EQ(own.back(), "CAPTION " + std::to_string(s) + " PASS");
        EXPECT_EQ(context->errorCode[s], 0);

        // The workers run side by side, so it is not fixed which slot gets which serial. Each
        // flash is therefore compared using the serial of its own slot.
        const std::string& serial = context->slotSerial[s];
        serials.push_back(serial);
        chip::ChipSettingImage expected = settings.settingImage;
        chip::stampSerialNumber(expected, serial);
        const std::vector<std::uint8_t> block = flashOf(*bridges[b], 0, expected.size());
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), block.begin()));
        EXPECT_EQ(chip::decodeSettingBlock(block).serialNumber, serial);
        if (setupType == 1) {
            EXPECT_EQ(flashOf(*bridges[b], settings.fwAddress, settings.fwLength),
                      *settings.fwData);
        }
    }
    std::sort(serials.begin(), serials.end());
    // Sorting takes the order of the threads out. The numbers must follow on without gaps or
    // repeats, and keep four digits across the step from 0099 to 0100.
    EXPECT_EQ(serials, (std::vector<std::string>{"0099", "0100", "0101"}));
    EXPECT_EQ(context->runPassCount, 3);
    EXPECT_EQ(context->runFailCount, 0);
    ASSERT_GE(lines.size(), 2u);
    // These two come last, after the lines of all slots, since the run ends only when every worker
    // is done.
    EXPECT_EQ(lines[lines.size() - 2], "FINISHED");
    EXPECT_EQ(lines.back(), "COUNTERS 3 0 3 0");

    const std::string log = runLog();
    for (const std::string& serial : serials) {
        EXPECT_NE(log.find("Check\t" + serial + "\t"), std::string::npos) << serial;
    }
    // Matched byte for byte, line ends included; three hits mean one clean result for each slot.
    EXPECT_EQ(countOf(log, "Error Code : 0\r\nSysyem Error Code : 0\r\n"), 3);
}

// The returned text becomes part of the test's name, where GoogleTest allows only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(SetupTypes, StationMpRun, ::testing::Values(0, 1), [](const auto& info) {
    return info.param == 0 ? std::string("Setting") : std::string("SettingAndFirmware");
});

TEST_F(StationRun, BridgeUnpluggedDuringTheUpdateFailsOnlyItsSlot) {
    const FakeBridge& leaving = plugMounted({.hub = Hub::kUsb3SuperSpeed, .port = 1});
    const FakeBridge& staying = plugMounted({.hub = Hub::kUsb2, .port = 2});
    startStation();
    const int gone = slotOf(leaving);
    const int kept = slotOf(staying);
    ASSERT_GE(gone, 0);
    ASSERT_GE(kept, 0);
    drainLines();

    // As the kernel does it: the request in flight fails with ENODEV, then
    // the node goes, here by the time the job tries again.
    const std::string writing = "STATUS " + std::to_string(gone) + " Write FW Data";
    const std::string erasing = "STATUS " + std::to_string(gone) + " Erase All";
    // Plain flags are enough: the line is compared first, so only posts that carry this slot's
    // number touch them, and the test reads them after the run.
    bool unplugged = false;
    bool removed = false;
    sink.hook = [&](const station::Notification& n) {
        const std::string line = RecordingSink::describe(n);
        // The first "Erase All" comes before any write and is ignored because unplugged is still
        // false. "Write FW Data" then marks the bridge as gone, the job starts over, and its
        // second "Erase All" removes the node.
        if (line == writing && !unplugged) {
            std::lock_guard lock(leaving.state->mutex);
            leaving.state->gone = true;
            unplugged = true;
        } else if (line == erasing && unplugged && !removed) {
            // Removal changes the preload's tables, so no back-end call may run beside it. The
            // hook is on the worker's thread, and this lock would hang if a notification were ever
            // posted from inside a back-end call.
            std::lock_guard lock(serialized->mutex());
            tree->removeDevice(leaving.syspath);
            removed = true;
        }
    };
    // Setup type 1, because the hook waits for the status line of the firmware write.
    ASSERT_TRUE(runMp(mpSettings(ini, 1)));
    const std::vector<std::string> lines = drainLines();
    // Shows that both steps of the hook took place; otherwise the checks below would judge some
    // other failure.
    ASSERT_TRUE(removed);

    const std::vector<std::string> own = slotLines(lines, gone);
    ASSERT_GE(own.size(), 2u);
    EXPECT_EQ(own[own.size() - 2], "STATUS " + std::to_string(gone) + " Fail: Chip Disconnect");
    EXPECT_EQ(own.back(), "CAPTION " + std::to_string(gone) + " FAIL");
    EXPECT_EQ(context->errorCode[gone], 115);
    // The same code must appear as 55 in the log text checked below.
    EXPECT_EQ(context->systemErrorCode[gone],
              static_cast<std::int32_t>(platform::kErrorDevNotExist));
    EXPECT_EQ(context->slotResult[gone][station::ResultField::kReason], "Device DC");

    EXPECT_EQ(slotLines(lines, kept).back(), "CAPTION " + std::to_string(kept) + " PASS");
    EXPECT_EQ(context->runPassCount, 1);
    EXPECT_EQ(context->runFailCount, 1);
    const std::string log = runLog();
    EXPECT_NE(log.find("Error Code : 115\r\nSysyem Error Code : 55\r\n"), std::string::npos);
    EXPECT_NE(log.find("************ Test Result : FAIL at Device DC ************\r\n"),
              std::string::npos);
}

// The executable on the real back end, inside the same fake tree: the
// preload and the bench's location pass to it through the environment.
class HeadlessOnFakeTree : public LinuxStationTest {
  protected:
    void SetUp() override {
        LinuxStationTest::SetUp();
        // A skip in the base SetUp() returns only from that function, so it has to be looked up
        // here before any files are written.
        if (IsSkipped()) {
            return;
        }
        // Outside the bench: the preload shows a working directory inside it
        // without the bench's prefix.
        dir = work.path();
        fs::create_directories(dir / "Profile");
        fs::create_directories(dir / "QC Profile");
        write("Other.ini", qv::testing::kChipOtherIni);
        write("Profile/Chip.ini", qv::testing::kChipProfileIni);
    }

    void write(const std::string& name, const std::string& text) {
        qv::testing::writeBytes((dir / name).string(), text);
    }

    struct Result {
        // Stays -1 if the pipe or the start fails or a signal ends the program, so it cannot be
        // mistaken for an exit code.
        int status = -1;
        std::string out;
        // The line end is part of the search, so "MASK 3" does not match "MASK 31". The start is
        // not anchored: the text may also be the tail of a longer line.
        bool has(const std::string& line) const {
            return out.find(line + "\n") != std::string::npos;
        }
    };

    // Started without a shell: the sanitizer runtime the preload list holds
    // breaks an uninstrumented one.
    Result run(std::vector<std::string> args) {
        args.insert(args.begin(), {QV_MP_BINARY, "--workdir", dir.string(), "--headless"});
        // Its own runtime folder, so the single-instance lock is the test's.
        std::vector<std::string> env{"XDG_RUNTIME_DIR=" + dir.string()};
        // The rest of the environment is copied, which carries the preload along. The old
        // XDG_RUNTIME_DIR is left out, as a name that appears twice has no certain value; 16 is
        // the length of the name with its equals sign.
        for (char** e = environ; *e != nullptr; ++e) {
            if (std::string_view(*e).substr(0, 16) != "XDG_RUNTIME_DIR=") {
                env.emplace_back(*e);
            }
        }
        // These pointers reach into the strings of args and env, so neither vector may change
        // until the program has been started. Both arrays must end with a null pointer.
        std::vector<char*> argv;
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& e : env) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);

        Result r;
        int out[2];
        // With O_CLOEXEC the child inherits neither pipe end as such; the copies made by dup2 lose
        // the flag and stay open as its output.
        if (::pipe2(out, O_CLOEXEC) != 0) {
            return r;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        // Both streams share one pipe, so error messages land in the same text that the assertions
        // print.
        posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
        pid_t pid = 0;
        const int spawned =
            ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (spawned == 0) {
            std::array<char, 4096> buffer{};
            ssize_t n = 0;
            // The read returns 0 once the last write end is closed, which is why the parent closed
            // its own first. Reading comes before waitpid(), since a child that fills the pipe
            // would otherwise block and never exit.
            while ((n = ::read(out[0], buffer.data(), buffer.size())) > 0) {
                r.out.append(buffer.data(), static_cast<std::size_t>(n));
            }
            int raw = 0;
            if (::waitpid(pid, &raw, 0) == pid && WIFEXITED(raw)) {
                r.status = WEXITSTATUS(raw);
            }
        }
        ::close(out[0]);
        return r;
    }

    qv::testing::TempDir work;
    fs::path dir;
};

// Starts the program twice, first to scan and then for an MP run, each time as a new process. What
// carries over is the fake tree and the files in the working directory.
TEST_F(HeadlessOnFakeTree, ScanAndMpRunThroughTheExecutable) {
    // In sysfs order, which puts the high-speed bus's hub first.
    const FakeBridge& usb2 = plugMounted({.hub = Hub::kUsb2, .port = 2});
    const FakeBridge& usb3 = plugMounted({.hub = Hub::kUsb3SuperSpeed, .port = 1});
    // Neither mounted nor of the same model, so it must add no bit to the mask: 3 is just the
    // first two slots.
    tree->addBridge({.hub = Hub::kUsb2, .port = 3, .modelCode = 0xD107});

    const Result scan = run({"scan"});
    ASSERT_EQ(scan.status, 0) << scan.out;
    EXPECT_TRUE(scan.has("MASK 3")) << scan.out;
    EXPECT_TRUE(scan.has("CHIPCODE D106 0")) << scan.out;
    // The program's output counts slots from 1, where the in-process tests count from 0;
    // --deselect 2 below therefore means the USB 3.0 bridge.
    EXPECT_TRUE(scan.has("STATUS 1 (1) USB2.0")) << scan.out;
    EXPECT_TRUE(scan.has("STATUS 2 (1) USB3.0")) << scan.out;

    // One slot only: the executable's workers cannot take turns at the
    // preload's unlocked descriptor table the way the in-process runs do.
    const Result mp = run({"run", "--modes", "MP", "--deselect", "2"});
    ASSERT_EQ(mp.status, 0) << mp.out;
    EXPECT_TRUE(mp.has("STATUS 1 Chip Done")) << mp.out;
    EXPECT_TRUE(mp.has("CAPTION 1 PASS")) << mp.out;
    EXPECT_TRUE(mp.has("COUNTERS 1 0 1 0")) << mp.out;
    // The flash is read in the test's own process, so this shows that the child's writes reached
    // the emulated bridge.
    const std::vector<std::uint8_t> block = flashOf(usb2, 0, chip::kSettingImageSize);
    EXPECT_TRUE(chip::settingBlockValid(block));
    const chip::DecodedSetting decoded = chip::decodeSettingBlock(block);
    EXPECT_EQ(decoded.vid, "1D6B");
    EXPECT_EQ(decoded.pid, "0250");
    EXPECT_EQ(decoded.serialNumber, "0099");
    // The deselected bridge must not have been written, so its flash holds no valid setting block.
    EXPECT_FALSE(chip::settingBlockValid(flashOf(usb3, 0, chip::kSettingImageSize)));
    // The run used serial 0099 and must leave the next one, 0100, in the profile for a later
    // start.
    EXPECT_NE(qv::testing::readBytes((dir / "Profile/Chip.ini").string())
                  .find("Barcode_String_Check=0100"),
              std::string::npos);
}

}  // namespace
}  // namespace qv::tests
