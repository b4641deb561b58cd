// The station file: what it describes and how a malformed one is refused.
#include "platform/sim/station_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/clock.h"
#include "platform/sim/sim_station.h"

namespace qv::platform::sim {
namespace {

const std::string kDocs = std::string(QV_SOURCE_DIR) + "/docs/";

TEST(StationFile, DefaultStationTwinIsTheBuiltInStation) {
    StationDescription setup;
    std::string error;
    ASSERT_TRUE(loadStationFile(kDocs + "sim-default-station.ini", setup, error)) << error;
    EXPECT_EQ(setup, defaultStationDescription());
    const StationDescription builtIn = defaultStationDescription();
    ASSERT_EQ(builtIn.bridges.size(), 8u);
    EXPECT_EQ(builtIn.bridges[7].hub, 2);
    EXPECT_EQ(builtIn.bridges[7].port, 4);
    EXPECT_EQ(builtIn.bridges[0].disks.at(0).label, "QCSATA");
}

TEST(StationFile, ReadsEveryKey) {
    const std::string text =
        "\xEF\xBB\xBF; a comment\r\n"
        "[bridge1]\r\n"
        "hub = 2\r\nPort=3\r\nLink=usb2.0\r\nModelCode=0xd107\r\nName=\"Other\"\r\n"
        "FlashKiB=64\r\nEraseAllMs=10\r\nEraseSectorMs=5\r\nCommandMs=0\r\nRelinkMs=7\r\n"
        "Disks=2\r\nDisk1Label=qc sata\r\nDisk1FileSystem=ext4\r\nDisk1SizeMiB=0\r\n"
        "Disk2FileSystem=none\r\nDisk2ReadMBps=35.5\r\nDisk2WriteMBps=20\r\n"
        "Disk2Partitioned=0\r\nDisk2WriteProtected=1\r\nDisk2CaseSensitive=1\r\n"
        "HeldOpen=1\r\nPlugged=0\r\n"
        "Faults=unplug-after=40, fail=writeFlash:2:31,fail=readFlash:1-3:1167,"
        "corrupt-write=0x2000-0x2fff, busy-forever, status-fail, eject-refuse=3,"
        "disk-read-error-after=8\r\n"
        "[Station]\r\nHubs=2\r\nHub2Ports=7\r\nInstallMs=500\r\n";
    StationDescription setup;
    std::string error;
    ASSERT_TRUE(parseStationText(text, "s.ini", setup, error)) << error;
    EXPECT_EQ(setup.hubPorts, (std::vector<int>{4, 7}));
    EXPECT_EQ(setup.installMs, 500u);
    ASSERT_EQ(setup.bridges.size(), 1u);
    const BridgeDescription& b = setup.bridges[0];
    EXPECT_EQ(b.hub, 2);
    EXPECT_EQ(b.port, 3);
    EXPECT_EQ(b.link, UsbLink::kUsb2);
    EXPECT_EQ(b.modelCode, 0xD107);
    EXPECT_EQ(b.name, "Other");
    EXPECT_EQ(b.flashKiB, 64u);
    EXPECT_EQ(b.eraseAllMs, 10u);
    EXPECT_EQ(b.eraseSectorMs, 5u);
    EXPECT_EQ(b.commandMs, 0u);
    EXPECT_EQ(b.relinkMs, 7u);
    EXPECT_TRUE(b.heldOpen);
    EXPECT_FALSE(b.plugged);
    ASSERT_EQ(b.disks.size(), 2u);
    EXPECT_EQ(b.disks[0].label, "qc sata");
    EXPECT_EQ(b.disks[0].fileSystem, "ext4");
    EXPECT_TRUE(b.disks[0].caseSensitive);
    EXPECT_EQ(b.disks[0].sizeMiB, 0u);
    EXPECT_EQ(b.disks[1].label, "QCSATA");
    EXPECT_EQ(b.disks[1].fileSystem, "");
    EXPECT_DOUBLE_EQ(b.disks[1].readMBps, 35.5);
    EXPECT_DOUBLE_EQ(b.disks[1].writeMBps, 20.0);
    EXPECT_FALSE(b.disks[1].partitioned);
    EXPECT_TRUE(b.disks[1].writeProtected);
    EXPECT_TRUE(b.disks[1].caseSensitive);
    const FaultPlan& f = b.faults;
    EXPECT_EQ(f.unplugAfter, 40u);
    ASSERT_EQ(f.fails.size(), 2u);
    EXPECT_EQ(f.fails[0], (FailRule{VendorKind::kWriteFlash, 2, 2, 31}));
    EXPECT_EQ(f.fails[1], (FailRule{VendorKind::kReadFlash, 1, 3, 1167}));
    EXPECT_EQ(f.corruptFirst, 0x2000u);
    EXPECT_EQ(f.corruptLast, 0x2FFFu);
    EXPECT_TRUE(f.busyForever);
    EXPECT_TRUE(f.statusFail);
    EXPECT_EQ(f.ejectRefuse, 3u);
    EXPECT_EQ(f.diskReadErrorAfterMiB, 8u);
}

TEST(StationFile, MalformedFilesAreRefusedNamingLineAndKey) {
    const std::string station = "[Station]\nHubs=1\n";        // lines 1-2
    const std::string bridge = "[Bridge1]\nHub=1\nPort=1\n";  // lines 3-5
    struct Case {
        std::string text;
        std::string message;  // the start of the message
    };
    const Case cases[] = {
        {"[Bridge1]\nHub=1\nPort=1\n", "t.ini:1: [Station]: missing"},
        {"[Station]\nHubs=two\n", "t.ini:2: Hubs: \"two\" is not a whole number"},
        {"[Station]\nHub1Ports=4\n", "t.ini:1: Hubs: missing"},
        {station + "Hub2Ports=4\n", "t.ini:3: Hub2Ports: the station has 1 hubs"},
        {station + "Hubs=2\n", "t.ini:3: Hubs: key repeated"},
        {station + "Colour=red\n", "t.ini:3: Colour: not a key of [Station]"},
        {station + "just text\n", "t.ini:3: just text: not a section"},
        {"Hubs=1\n", "t.ini:1: Hubs: key outside any section"},
        {station + "[Hub1]\n", "t.ini:3: [Hub1]: not a section"},
        {station + "[Station]\n", "t.ini:3: [Station]: section repeated"},
        {station + "[Bridge2]\nHub=1\nPort=1\n", "t.ini:3: [Bridge2]: bridges are numbered"},
        {station + "[Bridge1]\nHub=1\n", "t.ini:3: Port: missing"},
        {station + "[Bridge1]\nHub=2\nPort=1\n", "t.ini:4: Hub: 2 is outside 1 to 1"},
        {station + "[Bridge1]\nHub=1\nPort=5\n", "t.ini:5: Port: hub 1 has 4 ports"},
        {station + bridge + "[Bridge2]\nHub=1\nPort=1\n", "t.ini:6: Port: [Bridge1] is on hub 1"},
        {station + bridge + "Link=USB1.1\n", "t.ini:6: Link:"},
        {station + bridge + "ModelCode=D1O6\n", "t.ini:6: ModelCode:"},
        {station + bridge + "Name=Quorvane2\n", "t.ini:6: Name: \"Quorvane2\" is longer"},
        {station + bridge + "FlashKiB=6\n", "t.ini:6: FlashKiB: the flash is made of 4 KiB"},
        {station + bridge + "Disks=5\n", "t.ini:6: Disks: 5 is outside 1 to 4"},
        {station + bridge + "Disks=2\nDisk3Label=X\n", "t.ini:7: Disk3: the bridge has 2 disks"},
        {station + bridge + "Disk2Label=X\n", "t.ini:6: Disk2: the bridge has 1 disk"},
        {station + bridge + "Disk1FileSystem=FAT16\n", "t.ini:6: Disk1FileSystem:"},
        {station + bridge + "Disk1ReadMBps=0\n", "t.ini:6: Disk1ReadMBps:"},
        {station + bridge + "HeldOpen=yes\n", "t.ini:6: HeldOpen: \"yes\" is not 0 or 1"},
        {station + bridge + "FlashImage=no-such-image.bin\n", "t.ini:6: FlashImage: cannot read"},
        {station + bridge + "Faults=unplug-afer=3\n",
         "t.ini:6: Faults: \"unplug-afer=3\" is not a fault"},
        {station + bridge + "Faults=fail=writeFlash:2\n", "t.ini:6: Faults: \"fail=writeFlash:2\""},
        {station + bridge + "Faults=fail=burnFlash:2:31\n", "t.ini:6: Faults:"},
        {station + bridge + "Faults=fail=writeFlash:3-2:31\n", "t.ini:6: Faults:"},
        {station + bridge + "Faults=fail=writeFlash:1:0\n", "t.ini:6: Faults:"},
        {station + bridge + "Faults=corrupt-write=0x3000-0x2000\n", "t.ini:6: Faults:"},
        {station + bridge + "Faults=busy-forever=1\n", "t.ini:6: Faults:"},
        {station + bridge + "Faults=eject-refuse=\n", "t.ini:6: Faults:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        StationDescription setup;
        setup.installMs = 99;
        std::string error;
        EXPECT_FALSE(parseStationText(c.text, "t.ini", setup, error));
        EXPECT_EQ(error.substr(0, c.message.size()), c.message) << error;
        EXPECT_EQ(setup.installMs, 99u);
    }
}

TEST(StationFile, FlashImageIsTakenFromTheStationFilesFolder) {
    const auto dir =
        std::filesystem::temp_directory_path() /
        ("qv-sim-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::create_directories(dir);
    {
        std::ofstream(dir / "chip.bin", std::ios::binary) << "\x01\x02\x03";
        std::ofstream(dir / "big.bin", std::ios::binary) << std::string(4097, 'x');
        std::ofstream(dir / "station.ini")
            << "[Station]\nHubs=1\n[Bridge1]\nHub=1\nPort=1\nFlashImage=chip.bin\n";
        std::ofstream(dir / "too-big.ini")
            << "[Station]\nHubs=1\n[Bridge1]\nHub=1\nPort=1\nFlashKiB=4\nFlashImage=big.bin\n";
    }
    ManualClock clock;
    std::string error;
    auto station = SimStation::fromFile(clock, (dir / "station.ini").string(), error);
    ASSERT_NE(station, nullptr) << error;
    const auto flash = station->flash(1);
    EXPECT_EQ(flash[0], 0x01);
    EXPECT_EQ(flash[2], 0x03);
    EXPECT_EQ(flash[3], 0xFF);

    EXPECT_EQ(SimStation::fromFile(clock, (dir / "too-big.ini").string(), error), nullptr);
    EXPECT_NE(error.find("too-big.ini:7: FlashImage:"), std::string::npos) << error;
    EXPECT_EQ(SimStation::fromFile(clock, (dir / "absent.ini").string(), error), nullptr);
    EXPECT_NE(error.find("absent.ini"), std::string::npos);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qv::platform::sim
