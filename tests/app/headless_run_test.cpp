// The headless front end as an operator script uses it: the real executable
// on the built-in simulated station, in a fresh working directory.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Result {
    int status = -1;
    std::string out;
    // Slots whose box caption ended as PASS.
    int passed() const {
        int n = 0;
        for (int slot = 1; slot <= 8; ++slot) {
            n += count("CAPTION " + std::to_string(slot) + " PASS\n");
        }
        return n;
    }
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
        dir_ = fs::temp_directory_path() /
               ("qv-headless-" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "Profile");
        fs::create_directories(dir_ / "QC Profile");
        write("Other.ini",
              "[Control]\r\nInterface=0\r\n[LastUsed]\r\nUserProfile=Chip\r\n"
              "[GUI]\r\nMP=1\r\nSATA=0\r\n");
        // Setting-only update with an increasing decimal serial, verified.
        write("Profile/Chip.ini",
              "[Setting]\r\nVID=1D6B\r\nPID=0250\r\nReversion=1.00\r\nProduct_String=T\r\n"
              "[GUI]\r\nSetup=0\r\nSN=3\r\nSPIsize=2\r\nLogFile=0\r\nUSB_Type=1\r\n"
              "Log_Format=2\r\nDriver_Power=0\r\nChipOperation=1\r\nVerifyChip=1\r\n"
              "VerifyChip_VID=1\r\nVerifyChip_PID=1\r\nVerifyChip_SN=1\r\nVerifyChip_SET=1\r\n"
              "SN_RANGE=100\r\nBarcode_String_Check=0099\r\n");
    }
    void TearDown() override { fs::remove_all(dir_); }

    void write(const std::string& name, const std::string& text) {
        std::ofstream(dir_ / name, std::ios::binary) << text;
    }
    std::string read(const std::string& name) {
        std::ifstream in(dir_ / name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Runs a shell command line, its output captured with stderr.
    static Result capture(const std::string& commandLine) {
        Result r;
        FILE* pipe = popen((commandLine + " 2>&1").c_str(), "r");
        if (!pipe) {
            return r;
        }
        std::array<char, 4096> buffer{};
        std::size_t n;
        while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
            r.out.append(buffer.data(), n);
        }
        const int raw = pclose(pipe);
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        return r;
    }

    Result run(const std::string& args) {
        return capture(env() + QV_MP_BINARY + " --workdir '" + dir_.string() + "' " + args);
    }

    // Each test's processes have their own runtime folder, so tests run in
    // parallel never meet each other's single-instance lock.
    std::string env() const { return "XDG_RUNTIME_DIR='" + dir_.string() + "' "; }

    fs::path dir_;
};

constexpr const char* kFast = "--sim-default --time-scale 50 --headless ";

TEST_F(HeadlessRun, ChipRunOnEightSlotsPassesAndPersistsTheSerialAdvance) {
    const Result r = run(std::string(kFast) + "run --modes MP");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.passed(), 8) << r.out;
    EXPECT_NE(r.out.find("FINISHED\nCOUNTERS 8 0 8 0"), std::string::npos) << r.out;
    // The page saved its profile at exit: eight serials handed out.
    const std::string profile = read("Profile/Chip.ini");
    EXPECT_NE(profile.find("Barcode_String_Check=0107"), std::string::npos) << profile;
    EXPECT_NE(profile.find("SN_RANGE=92"), std::string::npos) << profile;
    // A --modes override is not written back.
    EXPECT_NE(read("Other.ini").find("SATA=0"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(dir_ / "Log"));

    const Result again = run(std::string(kFast) + "run --modes MP --slots 2 --deselect 2");
    ASSERT_EQ(again.status, 0) << again.out;
    EXPECT_EQ(again.passed(), 1) << again.out;
    EXPECT_NE(again.out.find("COUNTERS 9 0 1 0"), std::string::npos) << again.out;
}

TEST_F(HeadlessRun, RefusalsAndUsageHaveTheirStatus) {
    EXPECT_EQ(run("--headless bogus").status, 64);
    EXPECT_EQ(run(std::string(kFast) + "run --slots 3").status, 64);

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

TEST_F(HeadlessRun, SecondInstanceLeavesSilentlyWhateverItsInterface) {
    // The running instance's lock, in this test's runtime folder.
    const std::string lockPath = (dir_ / "qv250-Quorvane_MP_Tool.exe.lock").string();
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    const Result second = run(std::string(kFast) + "scan");
    write("Other.ini", "[Control]\r\nInterface=1\r\n");
    const Result wrong = run(std::string(kFast) + "scan");
    ::close(fd);
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.out, "");
    EXPECT_EQ(wrong.status, 1);
    EXPECT_EQ(wrong.out, "");
}

TEST_F(HeadlessRun, BarcodeRunNeedsABarcodePerReadySlot) {
    std::string profile = read("Profile/Chip.ini");
    profile.replace(profile.find("SN=3"), 4, "SN=0");
    profile.replace(profile.find("Barcode_String_Check=0099"), 25, "Barcode_String_Check=AB**");
    write("Profile/Chip.ini", profile);

    const Result missing = run(std::string(kFast) + "run --modes MP --slots 2 --barcode 1=AB12");
    EXPECT_EQ(missing.status, 2) << missing.out;
    EXPECT_NE(missing.out.find("No barcode given for device 02"), std::string::npos);

    const Result refused =
        run(std::string(kFast) + "run --modes MP --slots 2 --barcode 1=AB12 --barcode 2=ab12");
    EXPECT_EQ(refused.status, 2) << refused.out;
    EXPECT_NE(refused.out.find("BOX Product Code Check Fail!"), std::string::npos);

    const Result ok =
        run(std::string(kFast) + "run --modes MP --slots 2 --barcode 1=AB12 --barcode 2=AB34");
    EXPECT_EQ(ok.status, 0) << ok.out;
    EXPECT_EQ(ok.passed(), 2) << ok.out;
}

TEST_F(HeadlessRun, StartUpRemovesTheTempFilesOfKilledSettingsWrites) {
    // What a kill between writing and renaming leaves behind.
    write(".Other.ini.tmp4242", "[Control]\r\nInterface=");
    write("Profile/.Chip.ini.tmp77", "[GUI]\r\nSN=");
    write("QC Profile/.Q.ini.tmp1", "");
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
}

TEST_F(HeadlessRun, InterruptDuringARunIsStop) {
    write("QC Profile/Q.ini",
          "[QC_SETTING]\r\nSATA_LABEL=QCSATA\r\nSATA_Read_Min=1\r\nSATA_Read_Size=64\r\n"
          "SATA_Write_Min=1\r\nSATA_Write_Size=64\r\n");
    write("Other.ini",
          "[Control]\r\nInterface=0\r\n[LastUsed]\r\nUserProfile=Chip\r\nQCProfile=Q\r\n");
    // Eight disk phases take turns for several seconds; the signal goes out
    // once the run has started, while most slots still wait for their turn.
    const std::string out = (dir_ / "out.txt").string();
    const std::string command = env() + QV_MP_BINARY + " --workdir '" + dir_.string() +
                                "' --sim-default --headless run --modes MP,SATA > '" + out + "'";
    const std::string script = command + " & p=$!; i=0; while ! grep -q 'Item : QC Test' '" + out +
                               "' && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done; kill -TERM "
                               "$p; wait $p; s=$?; cat '" +
                               out + "'; exit $s";
    write("run.sh", script + "\n");
    const Result r = capture("sh '" + (dir_ / "run.sh").string() + "'");
    EXPECT_EQ(r.status, 3) << r.out;
    EXPECT_NE(r.out.find("FINISHED"), std::string::npos) << r.out;
    EXPECT_GE(r.count("CAPTION"), 8);
    const std::string log =
        read("Log/" + fs::directory_iterator(dir_ / "Log")->path().filename().string());
    EXPECT_NE(log.find("User Stop"), std::string::npos);
}

}  // namespace
