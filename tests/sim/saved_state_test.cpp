// SPDX-License-Identifier: Apache-2.0
// The chips remember between runs: flash and plug state saved to a folder
// and loaded into a new station.
#include "platform/sim/saved_state.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "bridge/vendor_commands.h"
#include "sim/sim_fixture.h"

namespace qv::platform::sim {
namespace {

namespace fs = std::filesystem;
using testing::setupFromText;
using Bytes = std::vector<std::uint8_t>;

// Saves a station's flash and plug state to a folder and loads it into a fresh station built from
// text, as a second run would. The fixture gives each test its own folder, and the tests either go
// through saveState or write the file by hand to try content that must be refused. loadState and
// saveState return false with a message in their error argument. A load has to come after the
// station is built, because the saved state is checked against that station's bridges, flash sizes
// and ports.
const std::string kStation =
    "[Station]\nHubs=1\nHub1Ports=4\n"
    "[Bridge1]\nHub=1\nPort=1\nFlashKiB=65536\nRelinkMs=100\n"
    "[Bridge2]\nHub=1\nPort=2\n"
    "[Bridge3]\nHub=1\nPort=3\nPlugged=0\n";

// Owns a scratch directory for one test. The state folder inside it is not created by SetUp, so a
// test also sees what happens when it is missing.
class SavedState : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps builds that run these tests at once apart.
        dir_ = fs::temp_directory_path() /
               ("qv-sim-state-" + std::to_string(::getpid()) + "-" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Clears what a killed run with the same process id may have left behind.
        fs::remove_all(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string folder() const { return (dir_ / "state").string(); }
    std::string fileText() const {
        std::ifstream in(dir_ / "state" / kSavedStateFileName, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void writeFile(const std::string& text) const {
        fs::create_directories(dir_ / "state");
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before a load reads it. Opening it also truncates, so no earlier content remains.
        std::ofstream(dir_ / "state" / kSavedStateFileName, std::ios::binary) << text;
    }

    fs::path dir_;
};

TEST_F(SavedState, FlashAndPlugsComeBackInTheNextStation) {
    std::string error;
    {
        testing::SimRig rig(kStation);
        // A missing folder counts as a first run, not as an error.
        ASSERT_TRUE(rig.station.loadState(folder(), error)) << error;  // nothing there yet
        PlatformError e = 0;
        ASSERT_EQ(bridge::writeFlash(rig.services, rig.path(1), 0x10, Bytes{0x12, 0x34}, e), 0u);
        rig.station.setFlash(1, 0x3FFFFFF, Bytes{0x00});  // the last byte of 64 MiB
        rig.station.setFlash(2, 0x1000, Bytes{0xA5});
        // Bridge 2 goes from port 2 to port 4. Bridges 1 and 3 also end up in the opposite of
        // their starting plug state, so the checks below cannot pass on the station text alone.
        ASSERT_TRUE(rig.station.plug(2, 1, 4));  // moved to another port
        ASSERT_TRUE(rig.station.unplug(1));
        ASSERT_TRUE(rig.station.plug(3));
        ASSERT_TRUE(rig.station.saveState(folder(), error)) << error;
    }
    // Written sectors only: three of them, not 64 MiB.
    EXPECT_LT(fileText().size(), 4u * (4096 + 4) + 400);
    // Nothing else is left in the folder (the temporary file was renamed).
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "state"), fs::directory_iterator{}), 1);

    testing::SimRig next(kStation);
    ASSERT_TRUE(next.station.loadState(folder(), error)) << error;
    // Fetched once for the three checks, since it is the whole 64 MiB.
    const Bytes flash1 = next.station.flash(1);
    EXPECT_EQ(flash1[0x10], 0x12);
    EXPECT_EQ(flash1[0x11], 0x34);
    EXPECT_EQ(flash1[0x3FFFFFF], 0x00);
    EXPECT_EQ(next.station.flash(2)[0x1000], 0xA5);
    // Bridge 3 was never written, so it comes back erased at the default size.
    EXPECT_EQ(next.station.flash(3), Bytes(512 * 1024, 0xFF));
    EXPECT_FALSE(next.station.isPlugged(1));
    EXPECT_TRUE(next.station.isPlugged(2));
    EXPECT_TRUE(next.station.isPlugged(3));
    EXPECT_EQ(next.station.diskPaths(2)[0], "sim://hub1/port4/disk1");
    // Vendor commands read the kept content, and the ports are where they were.
    PlatformError e = 0;
    Bytes read(2);
    ASSERT_EQ(bridge::readFlash(next.services, "sim://hub1/port4/disk1", 0x1000, read, e), 0u);
    EXPECT_EQ(read[0], 0xA5);
    EXPECT_TRUE(next.station.plug(1));  // its own port 1 is free
}

TEST_F(SavedState, RelinkedBridgeOnItsWayBackIsSavedPluggedIn) {
    std::string error;
    {
        testing::SimRig rig(kStation);
        // The clock is not advanced after this, so the save falls inside the 100 ms in which the
        // bridge is away.
        ASSERT_EQ(bridge::relink(rig.services, rig.path(1)), 0u);
        ASSERT_FALSE(rig.station.isPlugged(1));
        ASSERT_TRUE(rig.station.saveState(folder(), error)) << error;
    }
    testing::SimRig next(kStation);
    ASSERT_TRUE(next.station.loadState(folder(), error)) << error;
    // Unlike a bridge taken out with unplug, this one was due to return. It is in place right
    // after the load, with no time having to pass.
    EXPECT_TRUE(next.station.isPlugged(1));
}

TEST_F(SavedState, StateThatDoesNotFitIsRefusedAndChangesNothing) {
    std::string saved;
    {
        testing::SimRig rig(kStation);
        // A byte that differs from the erased state, so a refused load that had already copied
        // bridge 2 would show in the comparison below.
        rig.station.setFlash(2, 0, Bytes{0x00});
        // Puts port 4 into the saved file, which the station with three ports cannot offer.
        ASSERT_TRUE(rig.station.plug(2, 1, 4));
        std::string error;
        ASSERT_TRUE(rig.station.saveState(folder(), error)) << error;
        saved = fileText();
    }
    struct Case {
        std::string station;  // the station it is loaded into
        std::string file;     // the saved file
        std::string message;
    };
    // Each of these stations lacks one thing the saved file needs: flash size, a bridge or a port.
    const std::string smallerFlash =
        "[Station]\nHubs=1\n[Bridge1]\nHub=1\nPort=1\nFlashKiB=64\n[Bridge2]\nHub=1\nPort=2\n"
        "[Bridge3]\nHub=1\nPort=3\n";
    const std::string twoBridges =
        "[Station]\nHubs=1\n[Bridge1]\nHub=1\nPort=1\nFlashKiB=65536\n[Bridge2]\nHub=1\nPort=2\n";
    const std::string threePorts =
        "[Station]\nHubs=1\nHub1Ports=3\n[Bridge1]\nHub=1\nPort=1\nFlashKiB=65536\n"
        "[Bridge2]\nHub=1\nPort=2\n[Bridge3]\nHub=1\nPort=3\n";
    const Case cases[] = {
        {smallerFlash, saved, "holds bridge 1 with a flash of 65536 KiB; this station gives it 64"},
        {twoBridges, saved, "holds bridge 3, which this station does not have"},
        {threePorts, saved, "has bridge 2 on hub 1 port 4, which this station does not have"},
        {kStation, "something else\n", "is not a saved simulated station"},
        {kStation, saved.substr(0, saved.size() - 100), "is cut short"},
        {kStation, saved + "x", "has bytes after its end"},
        {kStation, "QV250 sim state 1\nbridge 1 plugged 1 hub 1 port 1 flash 67108864\nend\n",
         "has a malformed line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        writeFile(c.file);
        testing::SimRig rig(c.station);
        // Bridge 2 exists in all the stations used here, so it can be compared in every case.
        const Bytes before = rig.station.flash(2);
        std::string error;
        EXPECT_FALSE(rig.station.loadState(folder(), error));
        // Only part of the text is searched for: the file name, a colon and the reason.
        EXPECT_NE(error.find(kSavedStateFileName + std::string(": ") + c.message),
                  std::string::npos)
            << error;
        EXPECT_EQ(rig.station.flash(2), before);
        EXPECT_TRUE(rig.station.isPlugged(1));
    }
}

TEST_F(SavedState, SaveFailureIsReportedAndStaleTempFilesGo) {
    testing::SimRig rig(kStation);
    std::string error;
    // A file where the folder should be.
    fs::create_directories(dir_);
    std::ofstream(dir_ / "state") << "x";
    EXPECT_FALSE(rig.station.saveState(folder(), error));
    EXPECT_NE(error.find("cannot be written"), std::string::npos) << error;
    EXPECT_FALSE(rig.station.loadState(folder(), error));
    // Something that is not a folder is an error, while a missing folder loads as empty.
    EXPECT_NE(error.find("is not a folder"), std::string::npos) << error;

    fs::remove(dir_ / "state");
    const fs::path stale = dir_ / "state" / ("." + std::string(kSavedStateFileName) + ".tmp123");
    fs::create_directories(dir_ / "state");
    std::ofstream(stale) << "left by a killed save";
    // The folder holds no saved state, only the leftover, so the load succeeds and removes that
    // file on the way.
    EXPECT_TRUE(rig.station.loadState(folder(), error)) << error;
    EXPECT_FALSE(fs::exists(stale));
}

}  // namespace
}  // namespace qv::platform::sim
