// SPDX-License-Identifier: Apache-2.0
// The station file: what it describes and how a malformed one is refused.
#include "platform/sim/station_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/clock.h"
#include "platform/sim/sim_station.h"

namespace qv::platform::sim {
namespace {

// Checks how station file text becomes a StationDescription and which message comes back when it
// cannot. The tests enter at three depths: parseStationText takes a string plus the file name to
// quote in messages, loadStationFile takes a path, and SimStation::fromFile goes on to build a
// station from the file. Failures come back through an error string, and most refusals are pinned
// to a file, line and key, so the expected numbers depend on how many lines each test text has.
// The build must supply QV_SOURCE_DIR as a string for the first test to find the documentation
// folder.
const std::string kDocs = std::string(QV_SOURCE_DIR) + "/docs/";

// Ties the documented station file to the description built into the program: a change to one
// without the other fails here. The values checked after the comparison are pinned separately,
// because equality alone would still hold if both sides changed together.
TEST(StationFile, DefaultStationTwinIsTheBuiltInStation) {
    StationDescription setup;
    std::string error;
    ASSERT_TRUE(loadStationFile(kDocs + "sim-default-station.ini", setup, error)) << error;
    EXPECT_EQ(setup, defaultStationDescription());
    const StationDescription builtIn = defaultStationDescription();
    // Must stop the test on a mismatch, since bridges[7] below would index past the end of a
    // shorter vector.
    ASSERT_EQ(builtIn.bridges.size(), 8u);
    EXPECT_EQ(builtIn.bridges[7].hub, 2);
    EXPECT_EQ(builtIn.bridges[7].port, 4);
    EXPECT_EQ(builtIn.bridges[0].disks.at(0).label, "QCSATA");
}

// Gives nearly every key a value that differs from its neighbours, so that a value stored in the
// wrong field shows up. The text also mixes the accepted spellings: a byte order mark, CRLF line
// ends, a comment, a lower-case section name, spaces around the equals sign and a quoted name.
TEST(StationFile, ReadsEveryKey) {
    // [bridge1] comes before [Station] on purpose. Hub 2 is valid only because Hubs=2 appears
    // further down, so hub numbers can be checked only once the whole text has been read.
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
    // Only Hub2Ports is given, so hub 1 keeps the default of 4 ports while hub 2 gets 7.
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
    // Disk 1 has no CaseSensitive key; the flag follows from its ext4 file system. Disk 2 has no
    // file system and gets the flag from its own key.
    EXPECT_TRUE(b.disks[0].caseSensitive);
    EXPECT_EQ(b.disks[0].sizeMiB, 0u);
    EXPECT_EQ(b.disks[1].label, "QCSATA");
    // The word none in the file is stored as an empty string, so code that looks for a disk
    // without a file system must test for empty, not for the word.
    EXPECT_EQ(b.disks[1].fileSystem, "");
    EXPECT_DOUBLE_EQ(b.disks[1].readMBps, 35.5);
    EXPECT_DOUBLE_EQ(b.disks[1].writeMBps, 20.0);
    EXPECT_FALSE(b.disks[1].partitioned);
    EXPECT_TRUE(b.disks[1].writeProtected);
    EXPECT_TRUE(b.disks[1].caseSensitive);
    const FaultPlan& f = b.faults;
    EXPECT_EQ(f.unplugAfter, 40u);
    ASSERT_EQ(f.fails.size(), 2u);
    // A rule stores a first and last call number and an error code. The single number in
    // writeFlash:2:31 becomes the range 2 to 2, while readFlash:1-3:1167 keeps 1 to 3. Both rules
    // survive because fail may be repeated within one Faults list.
    EXPECT_EQ(f.fails[0], (FailRule{VendorKind::kWriteFlash, 2, 2, 31}));
    EXPECT_EQ(f.fails[1], (FailRule{VendorKind::kReadFlash, 1, 3, 1167}));
    // The range is given in hexadecimal and its last address is kept as written, 0x2fff, not
    // turned into a one-past-the-end 0x3000.
    EXPECT_EQ(f.corruptFirst, 0x2000u);
    EXPECT_EQ(f.corruptLast, 0x2FFFu);
    EXPECT_TRUE(f.busyForever);
    EXPECT_TRUE(f.statusFail);
    EXPECT_EQ(f.ejectRefuse, 3u);
    EXPECT_EQ(f.diskReadErrorAfterMiB, 8u);
}

TEST(StationFile, LinkTakesTheNumberOrTheNameAndTheTwinFlagDefaultsOff) {
    struct Case {
        const char* keys;
        UsbLink link;
        bool twin;
    };
    // The empty entry shows the defaults: USB 3 and no twin. The others pair each link speed with
    // a number or a name, and the names are accepted in either case.
    const Case cases[] = {
        {"", UsbLink::kUsb3, false},          {"Link=2\nTwin=1\n", UsbLink::kUsb2, true},
        {"Link=3\n", UsbLink::kUsb3, false},  {"Link=USB2.0\nTwin=0\n", UsbLink::kUsb2, false},
        {"Link=1\n", UsbLink::kUsb11, false}, {"Link=usb1.1\nTwin=1\n", UsbLink::kUsb11, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        StationDescription setup;
        std::string error;
        // The keys under test are appended after Port=1, so they belong to [Bridge1], the last
        // section opened.
        ASSERT_TRUE(
            parseStationText(std::string("[Station]\nHubs=1\n[Bridge1]\nHub=1\nPort=1\n") + c.keys,
                             "t.ini", setup, error))
            << error;
        EXPECT_EQ(setup.bridges[0].link, c.link);
        EXPECT_EQ(setup.bridges[0].superSpeedTwin, c.twin);
    }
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
        {station + bridge + "Link=4\n",
         "t.ini:6: Link: \"4\" is not 1, 2, 3, USB1.1, USB2.0 or USB3.0"},
        {station + bridge + "Twin=yes\n", "t.ini:6: Twin:"},
        {station + bridge + "Link=USB1.0\n", "t.ini:6: Link:"},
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
        // Numbers in key and section names index arrays: only 1, 2, ... in range.
        {station + "Hub-1Ports=4\n",
         "t.ini:3: Hub-1Ports: \"-1\" in the name is not a number from 1 to 1"},
        {station + "Hub0Ports=4\n", "t.ini:3: Hub0Ports: \"0\" in the name"},
        {station + "Hub01Ports=4\n", "t.ini:3: Hub01Ports: \"01\" in the name"},
        {station + "Hub+1Ports=4\n", "t.ini:3: Hub+1Ports: \"+1\" in the name"},
        {station + "Hub99999999999Ports=4\n", "t.ini:3: Hub99999999999Ports: \"99999999999\""},
        {station + bridge + "Disk-1Label=x\n",
         "t.ini:6: Disk-1Label: \"-1\" in the name is not a number from 1 to 4"},
        {station + bridge + "Disk0Label=x\n", "t.ini:6: Disk0Label: \"0\" in the name"},
        {station + bridge + "Disk 1Label=x\n", "t.ini:6: Disk 1Label: \" 1\" in the name"},
        {station + bridge + "Disk5Label=x\n", "t.ini:6: Disk5Label: a bridge has at most 4"},
        {station + "[Bridge-1]\n", "t.ini:3: [Bridge-1]: \"-1\" in the name is not a number"},
        {station + "[Bridge0]\n", "t.ini:3: [Bridge0]: \"0\" in the name"},
        {station + "[Bridge257]\n", "t.ini:3: [Bridge257]: a station has at most 256 bridges"},
        // Speeds the transfer-time model can hold.
        {station + bridge + "Disk1ReadMBps=1e-300\n",
         "t.ini:6: Disk1ReadMBps: \"1e-300\" is not a speed from 0.001 to 100000 MB/s"},
        {station + bridge + "Disk1ReadMBps=0.0009\n", "t.ini:6: Disk1ReadMBps: \"0.0009\""},
        {station + bridge + "Disk1WriteMBps=100000.5\n", "t.ini:6: Disk1WriteMBps:"},
        {station + "Hub1UpstreamMBps=-3\n",
         "t.ini:3: Hub1UpstreamMBps: \"-3\" is not 0 or a speed from 0.001 to 100000 MB/s"},
        {station + "Hub2UpstreamMBps=400\n", "t.ini:3: Hub2UpstreamMBps: the station has 1 hubs"},
        {station + bridge + "Disk1WriteMBps=nan\n", "t.ini:6: Disk1WriteMBps:"},
        {station + bridge + "Disk1WriteMBps=inf\n", "t.ini:6: Disk1WriteMBps:"},
        {station + bridge + "Disk1WriteMBps=-5\n", "t.ini:6: Disk1WriteMBps:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        StationDescription setup;
        // A marker that no test text sets. It must still be 99 after the refusal, so the parser
        // may not write its progress into the caller's description before it knows the file is
        // good.
        setup.installMs = 99;
        std::string error;
        EXPECT_FALSE(parseStationText(c.text, "t.ini", setup, error));
        // Compares only as many characters as the case gives, so a case may stop at the key where
        // the rest of the wording does not matter. An error shorter than the expected text still
        // fails.
        EXPECT_EQ(error.substr(0, c.message.size()), c.message) << error;
        EXPECT_EQ(setup.installMs, 99u);
    }
}

// The accepting side of the limits whose refusals are in the table above: 0.0009 and 100000.5 are
// refused there, 0.001 and 100000 must pass here.
TEST(StationFile, SpeedLimitsAreInclusive) {
    const StationDescription setup = [] {
        StationDescription out;
        std::string error;
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot
        // be used in a lambda that returns one. The size check after the lambda therefore guards
        // the indexing.
        EXPECT_TRUE(
            parseStationText("[Station]\nHubs=1\n[Bridge1]\nHub=1\nPort=1\nDisk1ReadMBps=0.001\n"
                             "Disk1WriteMBps=100000\n",
                             "t.ini", out, error))
            << error;
        return out;
    }();
    ASSERT_EQ(setup.bridges.size(), 1u);
    EXPECT_DOUBLE_EQ(setup.bridges[0].disks[0].readMBps, 0.001);
    EXPECT_DOUBLE_EQ(setup.bridges[0].disks[0].writeMBps, 100000.0);
}

// Neither Key0 nor [Extra0] is a known name, yet the expected error is the repeat at the very end.
// Repeats must therefore be looked for before unknown names are refused.
TEST(StationFile, RepeatsAmongManyKeysAndSectionsNameTheirFirstLine) {
    // 100,000 keys or sections: the repeat is found in one pass (the time
    // it takes is measured by bench_station_file).
    std::string keys = "[Station]\nHubs=1\n";
    std::string sections = "[Station]\nHubs=1\n";
    for (int i = 0; i < 100000; ++i) {
        keys += "Key" + std::to_string(i) + "=1\n";
        sections += "[Extra" + std::to_string(i) + "]\n";
    }
    keys += " key5 = 2\n";
    sections += "[EXTRA5]\n";
    StationDescription setup;
    std::string error;
    EXPECT_FALSE(parseStationText(keys, "t.ini", setup, error));
    EXPECT_EQ(error, "t.ini:100003: key5: key repeated (first at line 8)");
    EXPECT_FALSE(parseStationText(sections, "t.ini", setup, error));
    EXPECT_EQ(error, "t.ini:100003: [EXTRA5]: section repeated (first at line 8)");
}

// Covers files that a description refers to, and station files that cannot be read as plain text
// files. FlashImage is given as a bare name and must be found beside the station file.
TEST(StationFile, FlashImageIsTakenFromTheStationFilesFolder) {
    const auto dir =
        std::filesystem::temp_directory_path() /
        ("qv-sim-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::create_directories(dir);
    {
        // Each stream is a temporary that closes at the end of its statement, so the content is
        // written out before a station is loaded from it.
        std::ofstream(dir / "chip.bin", std::ios::binary) << "\x01\x02\x03";
        // One byte more than the 4 KiB chip that too-big.ini describes.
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
    // The three image bytes land at the start of the chip, and what the image does not cover reads
    // as erased flash, 0xFF.
    EXPECT_EQ(flash[0], 0x01);
    EXPECT_EQ(flash[2], 0x03);
    EXPECT_EQ(flash[3], 0xFF);

    EXPECT_EQ(SimStation::fromFile(clock, (dir / "too-big.ini").string(), error), nullptr);
    EXPECT_NE(error.find("too-big.ini:7: FlashImage:"), std::string::npos) << error;
    EXPECT_EQ(SimStation::fromFile(clock, (dir / "absent.ini").string(), error), nullptr);
    EXPECT_NE(error.find("absent.ini"), std::string::npos);

    // Nor does a station file that is a device, a FIFO or a folder.
    { std::ofstream(dir / "huge.ini") << std::string((4u << 20) + 1, ';'); }
    // The last entry is one byte over the limit: 4 MiB is 4194304 bytes and the file holds
    // 4194305. Its content is a single comment, so size is the only reason to refuse it.
    const struct {
        std::string path;
        std::string says;
    } odd[] = {{"/dev/zero", "/dev/zero: is not a regular file"},
               {(dir / "fifo").string(), "fifo: is not a regular file"},
               {dir.string(), ": is not a regular file"},
               {(dir / "huge.ini").string(), "huge.ini: holds more than 4194304 bytes"}};
    // Nothing ever writes to this FIFO. An ordinary blocking open for reading would wait here
    // forever, so the kind of file has to be settled first.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    for (const auto& c : odd) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(SimStation::fromFile(clock, c.path, error), nullptr);
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }

    // Neither an endless device nor a FIFO without a writer holds the start up.
    for (const std::string image : {"/dev/zero", "fifo"}) {
        SCOPED_TRACE(image);
        {
            std::ofstream(dir / "odd.ini")
                << "[Station]\nHubs=1\n[Bridge1]\nHub=1\nPort=1\nFlashImage=" << image << "\n";
        }
        EXPECT_EQ(SimStation::fromFile(clock, (dir / "odd.ini").string(), error), nullptr);
        // The blame goes to the FlashImage line of the station file, not just to the image, so the
        // user learns which setting to correct.
        EXPECT_NE(error.find("odd.ini:6: FlashImage: "), std::string::npos) << error;
        EXPECT_NE(error.find("is not a regular file"), std::string::npos) << error;
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qv::platform::sim
