// SPDX-License-Identifier: Apache-2.0
#include "config/mp_profile.h"

#include <gtest/gtest.h>

#include "support/station_folder.h"

namespace qv::config {
namespace {

using testing::StationFolder;

// Built so that mistakes show. Both USB speed sets are present with different numbers,
// Driver_Power has a bit beyond the two that are kept, and Vendor_Extra and SATA_before are keys
// that saving does not write itself. VerifyChip_PID and the USB3.0 recommended write size are
// absent, so that their defaults are tested.
constexpr const char* kJobA =
    "[Setting]\r\n"
    "VID=0BDA\r\n"
    "PID=9210\r\n"
    "Use_Vendor_Name=1\r\n"
    "Manu=Quorvane Works\r\n"
    "Product=Bridge 250\r\n"
    "Reversion=1.23\r\n"
    "FW_path=\\FW\\250ExFW_A.bin\r\n"
    "ISO_path=\r\n"
    "Copy_path=/data/readme.txt\r\n"
    "Product_String=QV-250 Line 3\r\n"
    "MAX_U2_P=FA\r\n"
    "MAX_U3_P=70\r\n"
    "SATA_before=12\r\n"
    "Vendor_Extra=keep me\r\n"
    "[GUI]\r\n"
    "Local_FW=1\r\n"
    "Setup=1\r\n"
    "SN=3\r\n"
    "SPIsize=2\r\n"
    "LogFile=1\r\n"
    "USB_Type=1\r\n"
    "Log_Format=2\r\n"
    "Driver_Power=6\r\n"
    "ChipOperation=1\r\n"
    "VerifyChip=1\r\n"
    "VerifyChip_SN=1\r\n"
    "VerifyChip_VID=1\r\n"
    "SN_RANGE=-5\r\n"
    "USB2.0_READ=11\r\n"
    "USB2.0_WRITE=12\r\n"
    "USB3.0_READ=101\r\n"
    "USB3.0_WRITE=102\r\n"
    "USB3.0_ReadSize=103\r\n"
    "USB3.0_WriteSize=104\r\n"
    "USB3.0_RecmdReadSize=200\r\n"
    "Disk_Label=QCDISK\r\n"
    "Barcode_String_Check=0099\r\n"
    "[PowerSetting]\r\n"
    "B1_12=3\r\n";

TEST(MpProfileFile, LoadsEveryPageKeyWithItsRules) {
    StationFolder station;
    station.writeFile("Profile/A.ini", kJobA);
    MpProfile p;
    loadMpProfile(station.ini(), station.profile("A"), p);

    EXPECT_EQ(p.vid, "0BDA");
    EXPECT_EQ(p.pid, "9210");
    EXPECT_EQ(p.manufacturer, "Quorvane Works");
    EXPECT_EQ(p.product, "Bridge 250");
    EXPECT_EQ(p.reversion, "1.23");
    EXPECT_EQ(p.fwPath, "\\FW\\250ExFW_A.bin");
    EXPECT_EQ(p.copyPath, "/data/readme.txt");
    EXPECT_EQ(p.productString, "QV-250 Line 3");
    EXPECT_EQ(p.maxU2Power, "FA");
    EXPECT_EQ(p.localFw, 1);
    EXPECT_EQ(p.setup, 1);
    EXPECT_EQ(p.serialType, 3);
    EXPECT_EQ(p.spiSize, 2);
    EXPECT_EQ(p.logNaming, 1);
    EXPECT_EQ(p.logFormat, 2);
    // 6 is binary 110, and its two low bits give 2.
    EXPECT_EQ(p.driverPower, 2);  // 6 with all but the two low bits cleared
    EXPECT_TRUE(p.chipOperation);
    EXPECT_TRUE(p.verifyChip);
    EXPECT_TRUE(p.verifySn);
    EXPECT_FALSE(p.verifyPid);
    EXPECT_EQ(p.serialRange, -5);
    // USB_Type 1: the USB3.0 set, its stored and its default recommendation.
    EXPECT_EQ(p.readMinimum, 101);
    EXPECT_EQ(p.writeMinimum, 102);
    EXPECT_EQ(p.readSize, 103);
    EXPECT_EQ(p.writeSize, 104);
    EXPECT_EQ(p.recommendedReadSize, 200);
    // The profile has no such key, so this is the USB3.0 default. The read side, which is stored,
    // gives 200 instead.
    EXPECT_EQ(p.recommendedWriteSize, 80);
    EXPECT_EQ(p.diskLabel, "QCDISK");
    EXPECT_EQ(p.serialText, "0099");
}

TEST(MpProfileFile, MissingFileGivesTheDefaults) {
    StationFolder station;
    MpProfile p;
    // The recommended sizes depend on the USB type, which must be 0 after the load for the 30 and
    // 40 expected below.
    p.usbType = 0;
    // Left over from an earlier profile. Loading must replace it even if the file does not exist,
    // or one job's VID would leak into the next.
    p.vid = "stale";
    loadMpProfile(station.ini(), station.profile("gone"), p);
    EXPECT_EQ(p.vid, "");
    EXPECT_EQ(p.setup, 0);
    EXPECT_EQ(p.usbType, 0);
    EXPECT_EQ(p.recommendedReadSize, 30);
    EXPECT_EQ(p.recommendedWriteSize, 40);
}

TEST(MpProfileFile, HostileValuesLoadAsTheDefinedValue) {
    struct Case {
        const char* line;  // one [Setting] or [GUI] line
        const char* section;
        std::function<void(const MpProfile&)> expect;
    };
    const std::string longText(300, 'x');
    // A selection outside its range becomes kNoSelection, but text that is not a number reads as
    // 0, which is a valid choice. Driver_Power is masked instead, so -1 gives 3. SN_RANGE keeps
    // the low 32 bits: 99999999999 becomes 1215752191. The last case packs two ini lines into one
    // string.
    const Case cases[] = {
        {"Reversion=1.234", "Setting", [](const MpProfile& p) { EXPECT_EQ(p.reversion, "1.23"); }},
        {"VID=0BDA1", "Setting", [](const MpProfile& p) { EXPECT_EQ(p.vid, "0BDA"); }},
        {"SN=9", "GUI", [](const MpProfile& p) { EXPECT_EQ(p.serialType, kNoSelection); }},
        {"Setup=-1", "GUI", [](const MpProfile& p) { EXPECT_EQ(p.setup, kNoSelection); }},
        {"Log_Format=abc", "GUI", [](const MpProfile& p) { EXPECT_EQ(p.logFormat, 0); }},
        {"USB_Type=7", "GUI",
         [](const MpProfile& p) {
             EXPECT_EQ(p.usbType, kNoSelection);
             EXPECT_EQ(p.readMinimum, 77);  // kept from before the load
             EXPECT_EQ(p.recommendedReadSize, 0);
         }},
        {"Driver_Power=-1", "GUI", [](const MpProfile& p) { EXPECT_EQ(p.driverPower, 3); }},
        {"SN_RANGE=99999999999", "GUI",
         [](const MpProfile& p) { EXPECT_EQ(p.serialRange, static_cast<int>(99999999999LL)); }},
        {"ChipOperation=7", "GUI", [](const MpProfile& p) { EXPECT_TRUE(p.chipOperation); }},
        // Manu is only loaded with Use_Vendor_Name exactly 1.
        {"Use_Vendor_Name=2\r\nManu=ACME", "Setting",
         [](const MpProfile& p) { EXPECT_EQ(p.manufacturer, ""); }},
    };
    for (const auto& c : cases) {
        StationFolder station;
        station.writeFile("Profile/H.ini",
                          std::string("[") + c.section + "]\r\n" + c.line + "\r\n");
        MpProfile p;
        // With an unknown USB type there is no key set to read from, so the minimum speeds keep
        // their earlier value. 77 makes that visible, while the recommended sizes drop to 0.
        p.readMinimum = 77;
        loadMpProfile(station.ini(), station.profile("H"), p);
        SCOPED_TRACE(c.line);
        c.expect(p);
    }

    StationFolder station;
    station.writeFile("Profile/L.ini", "[Setting]\r\nUse_Vendor_Name=1\r\nProduct=" + longText +
                                           "\r\nManu=" + longText + "\r\nFW_path=" + longText +
                                           "\r\n[GUI]\r\nBarcode_String_Check=" + longText +
                                           "\r\n");
    MpProfile p;
    loadMpProfile(station.ini(), station.profile("L"), p);
    // Each text is cut to its own limit, not to a shared one: 31 characters for the vendor strings
    // and 254 for paths and the barcode text. Manu is loaded here only because the profile sets
    // Use_Vendor_Name=1.
    EXPECT_EQ(p.product, std::string(31, 'x'));
    EXPECT_EQ(p.manufacturer, std::string(31, 'x'));
    EXPECT_EQ(p.fwPath, std::string(254, 'x'));
    EXPECT_EQ(p.serialText, std::string(254, 'x'));
}

// Keeps the order of the lines and any duplicates, so a comparison also checks the sequence. A
// line without '=' is returned whole, because substr accepts npos as a length.
std::vector<std::string> keysOf(const std::vector<std::string>& lines) {
    std::vector<std::string> keys;
    for (const auto& line : lines) {
        keys.push_back(line.substr(0, line.find('=')));
    }
    return keys;
}

TEST(MpProfileFile, SaveWritesThePageKeysInStoredOrder) {
    StationFolder station;
    MpProfile p;
    p.usbType = 0;
    p.serialType = kNoSelection;
    p.logFormat = kNoSelection;
    p.setup = 1;
    // There is no source profile, so nothing but the page keys may appear. The final 4 is what
    // ends up under UserPofile.
    ASSERT_EQ(saveMpProfile(station.ini(), station.profile("N"), std::nullopt, p, 4), 0);

    EXPECT_EQ(keysOf(station.ini().getSection(station.profile("N"), "Setting")),
              (std::vector<std::string>{"VID", "PID", "Manu", "Product", "Reversion", "FW_path",
                                        "ISO_path", "Copy_path", "Product_String"}));
    // With USB type 0 only the USB2.0 keys are written, and the recommended sizes are not stored
    // at all.
    EXPECT_EQ(keysOf(station.ini().getSection(station.profile("N"), "GUI")),
              (std::vector<std::string>{"Local_FW",
                                        "Local_ISO",
                                        "Setup",
                                        "UserPofile",
                                        "SN",
                                        "SPIsize",
                                        "LogFile",
                                        "USB_Type",
                                        "Log_Format",
                                        "Driver_Power",
                                        "CopyFile",
                                        "Format",
                                        "GPT",
                                        "FAT32",
                                        "VODD",
                                        "ChipOperation",
                                        "DiskPerformance",
                                        "DiskOperation",
                                        "VerifyChip",
                                        "VerifyChip_SN",
                                        "VerifyChip_FW",
                                        "VerifyChip_VID",
                                        "VerifyChip_PID",
                                        "VerifyChip_MAN",
                                        "VerifyChip_REV",
                                        "VerifyChip_PDT",
                                        "VerifyChip_SET",
                                        "VODDsize",
                                        "DiskBuffer",
                                        "SN_RANGE",
                                        "USB2.0_READ",
                                        "USB2.0_WRITE",
                                        "USB2.0_ReadSize",
                                        "USB2.0_WriteSize",
                                        "Disk_Label",
                                        "Barcode_String_Check"}));
    const std::string path = station.profile("N");
    // An empty selection is not stored the same way everywhere: SN writes 0, while Log_Format
    // writes -1.
    EXPECT_EQ(station.ini().getString(path, "GUI", "SN", "?", 10), "0");
    EXPECT_EQ(station.ini().getString(path, "GUI", "Log_Format", "?", 10), "-1");
    EXPECT_EQ(station.ini().getString(path, "GUI", "UserPofile", "?", 10), "4");
    // The "?" default tells the cases apart: an empty result means the key exists with no value,
    // while a missing key would return "?".
    EXPECT_EQ(station.ini().getString(path, "Setting", "VID", "?", 10), "");
    EXPECT_TRUE(station.ini().getSection(path, "PowerSetting").empty());
}

TEST(MpProfileFile, RoundTripKeepsUnknownKeysAndTheOtherUsbSet) {
    StationFolder station;
    station.writeFile("Profile/A.ini", kJobA);
    const std::string path = station.profile("A");
    MpProfile p;
    loadMpProfile(station.ini(), path, p);
    p.readMinimum = 150;
    // Source and target are the same file, so this is a save in place. Lines the page does not
    // know must stay, as must [PowerSetting].
    ASSERT_EQ(saveMpProfile(station.ini(), path, path, p, 0), 0);

    auto& ini = station.ini();
    EXPECT_EQ(ini.getString(path, "Setting", "Vendor_Extra", "", 64), "keep me");
    EXPECT_EQ(ini.getString(path, "Setting", "SATA_before", "", 64), "12");
    // The edited minimum goes to the set chosen by USB_Type=1. The USB2.0 values must stay at 11
    // and 12, or switching the type later would bring up wrong limits.
    EXPECT_EQ(ini.getInt(path, "GUI", "USB3.0_READ", 0), 150);
    EXPECT_EQ(ini.getInt(path, "GUI", "USB2.0_READ", 0), 11);
    EXPECT_EQ(ini.getInt(path, "GUI", "USB2.0_WRITE", 0), 12);
    EXPECT_EQ(ini.getInt(path, "GUI", "USB3.0_RecmdReadSize", 0), 200);
    // The file held 6. Saving writes back the masked value from the struct, not the original text.
    EXPECT_EQ(ini.getInt(path, "GUI", "Driver_Power", 0), 2);
    EXPECT_EQ(ini.getInt(path, "PowerSetting", "B1_12", 0), 3);

    MpProfile again;
    loadMpProfile(ini, path, again);
    // Comparing whole structs covers fields that are not checked one by one. It also relies on
    // Use_Vendor_Name staying in the file, since without it Manu would load as empty.
    EXPECT_EQ(again, p);
}

TEST(MpProfileFile, SaveAsCarriesTheWholeSettingSectionAndNoPowerSetting) {
    StationFolder station;
    // Far more than 4096 characters of advanced keys.
    std::string text = "[Setting]\r\n";
    // Each line has 25 or more characters, so the section runs to over 7500. A copy through a
    // fixed 4096-character buffer would lose Last_Key.
    for (int i = 0; i < 300; ++i) {
        text += "Key" + std::to_string(i) + "=" + std::string(20, 'v') + "\r\n";
    }
    text += "Last_Key=end\r\n[PowerSetting]\r\nB1_12=2\r\n";
    station.writeFile("Profile/A.ini", text);
    MpProfile p;
    loadMpProfile(station.ini(), station.profile("A"), p);
    p.vid = "1234";
    ASSERT_EQ(saveMpProfile(station.ini(), station.profile("B"), station.profile("A"), p, 0), 0);

    const auto copied = station.ini().getSection(station.profile("B"), "Setting");
    // 300 numbered keys and Last_Key make 301, and none of the nine page keys exists in A, so they
    // are added after them: 310 lines.
    ASSERT_EQ(copied.size(), 301u + 9u);  // every line of A, then the page keys not in A
    EXPECT_EQ(copied[0], "Key0=" + std::string(20, 'v'));
    EXPECT_EQ(copied[300], "Last_Key=end");
    EXPECT_EQ(station.ini().getString(station.profile("B"), "Setting", "VID", "", 8), "1234");
    // [PowerSetting] is not carried into a new profile, unlike a save in place, which keeps it.
    EXPECT_TRUE(station.ini().getSection(station.profile("B"), "PowerSetting").empty());
    // The source is left as it was.
    EXPECT_EQ(station.ini().getString(station.profile("A"), "Setting", "VID", "?", 8), "?");
}

TEST(MpProfileFile, ListingDropsIniFromNamesAndSortsWithoutCase) {
    StationFolder station;
    for (const char* file : {"b.ini", "x.ini.ini", "A.ini", "notes.txt", "C.INI"}) {
        station.writeFile(std::string("Profile/") + file, "");
    }
    // A folder whose name ends in .ini must not be listed as a profile.
    std::filesystem::create_directory(station.workDir() + "/Profile/dir.ini");
    // A repeated extension is removed completely, so "x.ini.ini" becomes "x". The upper-case
    // "C.INI" and the text file are left out.
    EXPECT_EQ(listProfileNames(station.workDir() + "/Profile"),
              (std::vector<std::string>{"A", "b", "x"}));
    // A missing folder gives an empty list, not an exception.
    EXPECT_TRUE(listProfileNames(station.workDir() + "/NoSuchFolder").empty());
}

}  // namespace
}  // namespace qv::config
