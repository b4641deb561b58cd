// SPDX-License-Identifier: Apache-2.0
#include "pages/mp_config_page_model.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include "platform/clock.h"
#include "support/station_folder.h"

namespace qv::pages {
namespace {

using testing::StationFolder;
using Box = MpConfigPageModel::RuleBox;

// The chip code the tests use for a supported bridge. With 0 in its place the page builds no MP
// request.
constexpr std::uint32_t kChip = 0xD106;

// A line profile that passes every run-start check: update with firmware,
// verify VID and SN, increasing decimal serials from 0099.
constexpr const char* kLine =
    "[Setting]\r\n"
    "VID=0BDA\r\n"
    "PID=9210\r\n"
    "Use_Vendor_Name=1\r\n"
    "Manu=ACME\r\n"
    "Product=Bridge\r\n"
    "Reversion=1.23\r\n"
    "FW_path=\\FW\\250ExFW_A.bin\r\n"
    "Product_String=QV-250 Line 3\r\n"
    "FW_setup_type=0\r\n"
    "Vendor_Extra=keep me\r\n"
    "[GUI]\r\n"
    "Local_FW=1\r\n"
    "Setup=1\r\n"
    "SN=3\r\n"
    "SPIsize=2\r\n"
    "LogFile=1\r\n"
    "USB_Type=0\r\n"
    "Log_Format=2\r\n"
    "Driver_Power=1\r\n"
    "ChipOperation=1\r\n"
    "VerifyChip=1\r\n"
    "VerifyChip_VID=1\r\n"
    "VerifyChip_SN=1\r\n"
    "SN_RANGE=10\r\n"
    "USB2.0_READ=30\r\n"
    "USB2.0_WRITE=20\r\n"
    "USB2.0_ReadSize=64\r\n"
    "USB2.0_WriteSize=32\r\n"
    "USB3.0_READ=300\r\n"
    "Disk_Label=QCDISK\r\n"
    "Barcode_String_Check=0099\r\n";

// 4096 bytes: masks 01 (0xFFC) and 02 (0xFFD), family 7, version "0812".
std::string firmware() {
    // Exactly 4096 bytes, the length the run request has to report as fwLength.
    std::string bytes(4096, '\0');
    for (std::size_t i = 0; i < 0xFF0; ++i) {
        // The cast keeps the low 8 bits, so neighbouring bytes differ and a shifted or shortened
        // copy shows up in the comparison.
        bytes[i] = static_cast<char>(i * 7);
    }
    // The version is read from these two bytes as hex digits: 0x08 and 0x12 give "0812".
    bytes[0xFF9] = 0x08;
    bytes[0xFFA] = 0x12;
    bytes[0xFFC] = 0x01;
    bytes[0xFFD] = 0x02;
    bytes[0xFFE] = 0x07;
    bytes[0xFFF] = 0x10;
    // 0x1A is the sum of the four bytes after it: 0x01 + 0x02 + 0x07 + 0x10. Whoever changes one
    // of those must change this byte too.
    bytes[0xFFB] = 0x1A;
    return bytes;
}

struct Station : StationFolder {
    // The remembered profile is written as "line" although the file is Line.ini, so each page
    // built from this folder also relies on the name being matched without regard to case.
    Station() {
        writeFile("Profile/Line.ini", kLine);
        writeFile("Profile/Spare.ini", "[Setting]\r\nVID=1111\r\n");
        writeFile("FW/250ExFW_A.bin", firmware());
        writeFile("Other.ini", "[LastUsed]\r\nUserProfile=line\r\n");
    }
    // The page as the main window leaves it at start-up: chip code from the
    // first scan, values published once.
    std::unique_ptr<MpConfigPageModel> page() {
        auto p = std::make_unique<MpConfigPageModel>(services(), sink(), workDir());
        p->setChipCode(kChip);
        p->publish();
        // Both calls are made only to throw away what start-up posted, so that a test sees just
        // the notices it causes itself.
        alerts();
        summaries();
        return p;
    }
};

TEST(MpConfigPage, StartForThreeDevicesGivesTheExactRunRequest) {
    Station station;
    auto page = station.page();
    ASSERT_EQ(page->currentProfileName(), "Line");

    const auto request = page->buildRunRequest(station::kModeMp, 3);
    ASSERT_TRUE(request) << ::testing::PrintToString(station.alerts());
    EXPECT_TRUE(station.alerts().empty());

    station::RunRequest expected;
    expected.operations = station::kOperationUpdateChip | station::kOperationVerifyChip;
    expected.logFormat = station::LogFormat::kType02;
    expected.logNaming = 1;
    expected.productLabel = "QV-250 Line 3";
    expected.profileName = "Line";
    expected.fwPath = station.workDir() + "/FW/250ExFW_A.bin";
    expected.settingImage = request->settingImage;  // bytes checked below
    expected.serialStart = "0099";
    expected.setupType = station::SetupType::kSettingAndFirmware;
    expected.serialType = station::SerialType::kIncreaseDecimal;
    expected.fwAddress = 0x1000;
    expected.fwData = request->fwData;  // content checked below
    expected.fwLength = 4096;
    expected.setupTypeCopy = station::SetupType::kSettingAndFirmware;
    expected.vidText = "0BDA";
    expected.pidText = "9210";
    expected.productText = "Bridge";
    expected.manufacturerText = "ACME";
    expected.revisionText = "1.23";
    expected.serialText = "0099";
    expected.fwVersionText = "0812";
    expected.verifyChip = 1;
    expected.verifyItems = station::kVerifyVid | station::kVerifySerial;
    expected.volumeLabel = "QCDISK";
    expected.perfReadMinimum = 30;
    expected.perfWriteMinimum = 20;
    expected.perfReadSize = 64;
    expected.perfWriteSize = 32;
    EXPECT_EQ(*request, expected);

    ASSERT_TRUE(request->fwData);
    const std::string fw = firmware();
    EXPECT_EQ(std::string(request->fwData->begin(), request->fwData->end()), fw);
    const auto& image = request->settingImage;
    EXPECT_EQ(image[0x00], 0xDA);
    EXPECT_EQ(image[0x01], 0x0B);
    EXPECT_EQ(image[0x02], 0x10);
    EXPECT_EQ(image[0x03], 0x92);
    EXPECT_EQ(image[0x04], 4);  // "ACME"
    EXPECT_EQ(image[0x25], 0x55);
    EXPECT_EQ(image[0x2C], 0x55);
    EXPECT_EQ(image[0x33], '1');
    EXPECT_EQ(image[0x3B], 6);  // "Bridge"
    EXPECT_EQ(image[0xAB], 0xFA);
    EXPECT_EQ(image[0xAC], 0x07);         // "4M bits"
    EXPECT_EQ(image[0xAD], 0x02 | 0x01);  // 0x1000 selector, firmware present
    EXPECT_EQ(image[0xAE], 0x01);
    EXPECT_EQ(image[0xAF], 0x02);

    // The request uses up nothing; the file got the values as they stood
    // at START, and the firmware's function keys.
    auto& ini = station.ini();
    const std::string path = station.profile("Line");
    EXPECT_EQ(page->values().serialText, "0099");
    EXPECT_EQ(ini.getString(path, "GUI", "Barcode_String_Check", "", 40), "0099");
    EXPECT_EQ(ini.getInt(path, "GUI", "SN_RANGE", 0), 10);
    // The advance moves range and counter on for the next run, in the page
    // and in the file at once.
    ASSERT_EQ(page->commitSerialAdvance(3), 0);
    EXPECT_EQ(page->values().serialText, "0102");
    EXPECT_EQ(page->values().serialRange, 7);
    EXPECT_EQ(page->states().serialLengthLabel, "4");
    EXPECT_EQ(ini.getString(path, "GUI", "Barcode_String_Check", "", 40), "0102");
    EXPECT_EQ(ini.getInt(path, "GUI", "SN_RANGE", 0), 7);
    EXPECT_EQ(ini.getInt(path, "Setting", "XROM_enable", 0), 1);
    EXPECT_EQ(ini.getInt(path, "Setting", "SetFeature", 0), 1);
    EXPECT_EQ(ini.getString(path, "Setting", "Vendor_Extra", "", 40), "keep me");
}

TEST(MpConfigPage, RunStartChecksInOrderWithTheirTexts) {
    struct Case {
        const char* name;
        // Each change is made to a page that would otherwise pass, so the expected line can come
        // only from that change.
        std::function<void(MpConfigPageModel&, Station&)> change;
        std::int32_t devices;
        std::string line;  // "" = the run may start
    };
    const Case cases[] = {
        {"no log file name", [](auto& p, auto&) { p.values().logNaming = -1; }, 1,
         "Select Log File Name"},
        {"no log format", [](auto& p, auto&) { p.values().logFormat = -1; }, 1,
         "Select Log Format"},
        {"no operation",
         [](auto& p, auto&) {
             // Both operations of the profile have to go; either one alone would satisfy the
             // check.
             p.clickRuleBox(Box::kUpdateChip, false);
             p.clickRuleBox(Box::kVerifyChip, false);
         },
         1, "No Operation Selected"},
        {"disk operation without an item",
         [](auto& p, auto&) { p.clickRuleBox(Box::kDiskOperation, true); }, 1,
         "No Disk Operation Selected"},
        {"reversion of three", [](auto& p, auto&) { p.values().reversion = "1.2"; }, 1,
         "Reversion String Wrong"},
        {"point in the third place", [](auto& p, auto&) { p.values().reversion = "12.3"; }, 1,
         "Reversion Should Be *.**"},
        {"short PID", [](auto& p, auto&) { p.values().pid = "921"; }, 1, "PID String Wrong"},
        {"empty VID", [](auto& p, auto&) { p.values().vid = ""; }, 1, "VID String Wrong"},
        {"copy file only still needs the IDs",
         [](auto& p, auto&) {
             p.clickRuleBox(Box::kUpdateChip, false);
             p.clickRuleBox(Box::kVerifyChip, false);
             p.clickRuleBox(Box::kDiskOperation, true);
             p.values().copyFile = true;
             // Three characters instead of four. The IDs are checked even though no chip operation
             // is ticked.
             p.values().vid = "BDA";
         },
         1, "VID String Wrong"},
        {"copy file only passes with them",
         [](auto& p, auto&) {
             p.clickRuleBox(Box::kUpdateChip, false);
             p.clickRuleBox(Box::kVerifyChip, false);
             p.clickRuleBox(Box::kDiskOperation, true);
             p.values().copyFile = true;
         },
         1, ""},
        {"verify without an item",
         [](auto& p, auto&) {
             p.values().verifyVid = false;
             p.values().verifySn = false;
         },
         1, "No Verify Item Selected"},
        {"hidden verify item counts",
         [](auto& p, auto&) {
             // The two items of the profile are switched off, which leaves the product item alone
             // to satisfy the check.
             p.values().verifyVid = false;
             p.values().verifySn = false;
             p.values().verifyProduct = true;
         },
         1, ""},
        {"no setup type", [](auto& p, auto&) { p.chooseSetupType(-1); }, 1, "Select an operation"},
        {"no serial type", [](auto& p, auto&) { p.chooseSerialType(-1); }, 1,
         "Wrong Serial Number Type"},
        {"barcode without a pattern",
         [](auto& p, auto&) {
             // The type is chosen first because an edit is filtered by the type in force.
             p.chooseSerialType(0);
             p.editSerialText("");
         },
         1, "Barcode Length Can't Be 0!"},
        {"range 3 for 4 devices",
         [](auto& p, auto&) {
             p.chooseSerialType(4);
             // Three serials cannot serve four devices. The next case shows that exactly four are
             // enough.
             p.values().serialRange = 3;
         },
         4, "No Enough Serial Number Range Left"},
        {"range 4 for 4 devices",
         [](auto& p, auto&) {
             p.chooseSerialType(4);
             p.values().serialRange = 4;
         },
         4, ""},
        {"verify firmware without a file",
         [](auto& p, auto&) {
             // Setup type 0 does not need the firmware by itself, as the next case shows.
             // Verifying the firmware does, so the empty path now counts.
             p.chooseSetupType(0);
             // Leaves the firmware as the only verify item.
             p.values().verifyVid = false;
             p.values().verifySn = false;
             p.values().verifyFw = true;
             p.values().fwPath.clear();
         },
         1, "Choose firmware file"},
        {"setup 0 never opens the firmware",
         [](auto& p, auto&) {
             p.chooseSetupType(0);
             // The path leads nowhere, yet the run may start: with setup 0 and only VID and SN to
             // verify, the file is not opened.
             p.values().fwPath = "\\FW\\missing.bin";
         },
         1, ""},
        {"firmware file missing",
         [](auto& p, auto&) { p.values().fwPath = "\\FW\\250ExFW_gone.bin"; }, 1,
         "Fail to open firmware file"},
        {"firmware without a signature",
         [](auto& p, auto& s) {
             // The content is the valid image, byte for byte. Only the name differs from
             // 250ExFW_A.bin, so the refusal hangs on the file name.
             s.writeFile("FW/fw.bin", firmware());
             p.chooseFirmwareFile(s.workDir() + "/FW/fw.bin");
         },
         1, "Wrong firmware file"},
        {"virtual ODD too large",
         [](auto& p, auto&) {
             // Written straight into the values, past the setup rules that untick the virtual ODD
             // while "Update Chip" is ticked.
             p.values().vodd = true;
             p.values().voddSize = 2016;
         },
         1, chip::kVirtualOddTooLargeText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, because every build saves the profile and would carry one
        // case's edits into the next.
        Station station;
        auto page = station.page();
        c.change(*page, station);
        // Copied after the change, so the comparisons below are against the edited values, not
        // those first loaded.
        const config::MpProfile before = page->values();
        const auto request = page->buildRunRequest(station::kModeMp, c.devices);
        const auto alerts = station.alerts();
        if (c.line.empty()) {
            EXPECT_TRUE(request);
            // The text after << is evaluated only when the check fails, so front() is not reached
            // on an empty list.
            EXPECT_TRUE(alerts.empty()) << alerts.front();
            continue;
        }
        EXPECT_FALSE(request);
        // Exactly one line: the checks stop at the first failure instead of listing them all.
        EXPECT_EQ(alerts, std::vector<std::string>{c.line});
        // A refused start moves nothing, but the profile was saved first.
        EXPECT_EQ(page->values().serialText, before.serialText);
        EXPECT_EQ(page->values().serialRange, before.serialRange);
        config::MpProfile stored;
        // Read back from disk, as the page's own values could not show whether the save took
        // place.
        config::loadMpProfile(station.ini(), station.profile("Line"), stored);
        EXPECT_EQ(stored.reversion, before.reversion);
        EXPECT_EQ(stored.logFormat, before.logFormat);
    }
}

TEST(MpConfigPage, RefusalsWithoutARedLine) {
    {
        Station station;
        auto page = station.page();
        page->setChipCode(0);  // no supported bridge found yet
        // The chip code is checked without an alert, unlike the value checks in the table above.
        EXPECT_FALSE(page->buildRunRequest(station::kModeMp, 1));
        EXPECT_TRUE(station.alerts().empty());
    }
    {
        // Before the first publish the page refuses silently.
        Station station;
        MpConfigPageModel page(station.services(), station.sink(), station.workDir());
        page.setChipCode(kChip);
        // A VID this short would raise "VID String Wrong" if the value checks were reached. The
        // silence below shows that they were not.
        page.values().vid = "1";
        EXPECT_FALSE(page.buildRunRequest(station::kModeMp, 1));
        EXPECT_TRUE(station.alerts().empty());
    }
}

TEST(MpConfigPage, StartWithoutTheMpBoxSendsOnlyTheFirstFields) {
    Station station;
    auto page = station.page();
    page->values().reversion = "bad";  // no page checks run
    const auto request = page->buildRunRequest(station::kModeSata, 2);
    ASSERT_TRUE(request);
    station::RunRequest expected;
    expected.logFormat = station::LogFormat::kType02;
    expected.logNaming = 1;
    expected.productLabel = "QV-250 Line 3";
    expected.profileName = "Line";
    EXPECT_EQ(*request, expected);
    EXPECT_EQ(page->values().serialText, "0099");
}

TEST(MpConfigPage, StartWithoutAProfileAsksForANameThenRefuses) {
    StationFolder station;  // empty Profile folder
    MpConfigPageModel page(station.services(), station.sink(), station.workDir());
    page.publish();
    // -1 means that no entry is selected.
    EXPECT_EQ(page.chooser().selection(), -1);
    EXPECT_FALSE(page.buildRunRequest(station::kModeMp, 1));
    // The box is the one save() shows when there is no profile. The start then adds its own alert
    // and leaves no file behind.
    EXPECT_EQ(station.messageBoxes(), std::vector<std::string>{"Please enter a profile name"});
    EXPECT_EQ(station.alerts(), std::vector<std::string>{"No Profile Selected"});
    EXPECT_TRUE(station.allFiles().empty());
}

TEST(MpConfigPage, InitialisationSelectsTheRememberedProfile) {
    Station station;
    {
        MpConfigPageModel page(station.services(), station.sink(), station.workDir());
        // The chooser lists the names sorted and without the .ini ending.
        EXPECT_EQ(page.chooser().entries(), (std::vector<std::string>{"Line", "Spare"}));
        EXPECT_EQ(page.currentProfileName(), "Line");  // "line" without regard to case
        EXPECT_FALSE(page.reportFlag());
        EXPECT_EQ(page.states().manufacturerLabel, "Manufactory (31)");
        EXPECT_EQ(page.states().serialLabel, "Decimal");
        EXPECT_EQ(page.states().recommendedReadLabel, "Recommend Size : 30 MB");
        EXPECT_FALSE(page.states().engineeringButtons);
    }
    // Names a profile that does not exist, so the page falls back to the first entry.
    station.writeFile("Other.ini", "[LastUsed]\r\nUserProfile=Gone\r\n");
    MpConfigPageModel page(station.services(), station.sink(), station.workDir());
    EXPECT_EQ(page.currentProfileName(), "Line");  // entry 0
    page.chooseProfile(1);
    EXPECT_EQ(page.currentProfileName(), "Spare");
    EXPECT_EQ(page.values().vid, "1111");
    // Closing is what stores the current profile name for the next start.
    page.close();
    EXPECT_EQ(station.ini().getString(station.otherIni(), "LastUsed", "UserProfile", "", 48),
              "Spare");
    // The default of -9 cannot be mistaken for a stored value, so the test fails if the key was
    // not written.
    EXPECT_EQ(station.ini().getInt(station.profile("Spare"), "GUI", "UserPofile", -9), 1);
}

TEST(MpConfigPage, CheckBoxAndSetupRules) {
    Station station;
    // kLine ends inside its [GUI] section, so the keys appended here belong to [GUI] without a new
    // header.
    station.writeFile("Profile/Line.ini", std::string(kLine) +
                                              "DiskOperation=1\r\nFormat=1\r\nGPT=1\r\nFAT32=1\r\n"
                                              "CopyFile=1\r\nVODD=1\r\n");
    auto page = station.page();
    // "Update Chip" ticked: setup rules untick the virtual ODD.
    EXPECT_FALSE(page->values().vodd);
    EXPECT_FALSE(page->states().vodd);
    EXPECT_FALSE(page->states().voddSize);
    EXPECT_TRUE(page->states().fwChooser);
    EXPECT_FALSE(page->states().isoChooser);
    EXPECT_TRUE(page->states().gpt);
    EXPECT_TRUE(page->states().diskLabel);

    page->chooseSetupType(0);
    EXPECT_FALSE(page->states().fwChooser);
    // Without a supported chip the virtual ODD size and the disk buffer are disabled, even with
    // setup type 1 chosen.
    page->setChipCode(0);
    page->chooseSetupType(1);
    EXPECT_FALSE(page->states().voddSize);
    EXPECT_FALSE(page->states().diskBuffer);

    page->clickRuleBox(Box::kFormat, false);
    // GPT and FAT32 are options of the format step and go with it. Copying a file is a disk
    // operation of its own and stays ticked.
    EXPECT_FALSE(page->values().gpt);
    EXPECT_FALSE(page->values().fat32);
    EXPECT_FALSE(page->states().gpt);
    EXPECT_FALSE(page->states().diskLabel);
    EXPECT_TRUE(page->values().copyFile);

    page->clickRuleBox(Box::kFormat, true);
    // Ticking Format again does not bring its options back, so GPT is set by hand to give the next
    // step something to clear.
    page->values().gpt = true;
    // Unticking the parent box clears every box under it, not just their enabled state. Otherwise
    // a hidden tick would still take effect at the start.
    page->clickRuleBox(Box::kDiskOperation, false);
    for (bool ticked : {page->values().format, page->values().gpt, page->values().fat32,
                        page->values().copyFile}) {
        EXPECT_FALSE(ticked);
    }
    EXPECT_FALSE(page->states().copyFile);
    EXPECT_FALSE(page->states().format);

    page->clickRuleBox(Box::kVerifyChip, false);
    EXPECT_FALSE(page->states().verifyItems);
    page->clickRuleBox(Box::kDiskPerformance, true);
    EXPECT_TRUE(page->states().usbType);
    EXPECT_TRUE(page->states().thresholds);

    page->clickRuleBox(Box::kUpdateChip, false);
    EXPECT_FALSE(page->states().setupType);
    EXPECT_FALSE(page->states().manufacturer);
    EXPECT_FALSE(page->states().serialText);
    page->clickRuleBox(Box::kVirtualOdd, true);
    // With "Update Chip" off the virtual ODD may be ticked again, and its size can be edited.
    EXPECT_TRUE(page->states().voddSize);
}

TEST(MpConfigPage, WithoutVendorNameTheStringsAreEmptyAndDisabled) {
    Station station;
    // Has to be written before the page is built, because the rule is applied while the profile
    // loads.
    station.ini().writeInt(station.profile("Line"), "Setting", "Use_Vendor_Name", 0);
    auto page = station.page();
    // "Update Chip" is still ticked, so the two name fields are disabled by the vendor name key
    // and not by the missing operation.
    EXPECT_TRUE(page->values().chipOperation);
    EXPECT_EQ(page->values().manufacturer, "");
    EXPECT_EQ(page->values().product, "");
    EXPECT_FALSE(page->states().manufacturer);
    EXPECT_FALSE(page->states().product);
    EXPECT_TRUE(page->states().vid);
}

TEST(MpConfigPage, SerialTypeRulesAndTheDateInTheSummary) {
    Station station;
    // One hour takes the clock from 23:30 on 4 March past midnight. The summary must therefore
    // show the new local day, 20260305.
    station.clock().advanceMs(60 * 60 * 1000);  // local 5 March 00:30
    auto page = station.page();

    page->chooseSerialType(1);  // "User Define + Random"
    // This type keeps the lower case letters and the "*", and drops the "Z" and the control
    // character: five characters in, three left.
    page->editSerialText("ab*Z\x01");
    EXPECT_EQ(page->values().serialText, "ab*");
    EXPECT_EQ(page->states().serialLengthLabel, "3");
    EXPECT_FALSE(page->states().range);
    page->chooseSerialType(3);  // decimal drops letters and "*"
    // Changing the type filters the text already there, not only later input, so nothing of "ab*"
    // is left.
    EXPECT_EQ(page->values().serialText, "");
    EXPECT_TRUE(page->states().range);

    page->editSerialText(std::string(40, '7'));
    // 40 digits are cut to 31, the longest serial text the page keeps.
    EXPECT_EQ(page->values().serialText, std::string(31, '7'));
    page->editSerialText("42");
    page->chooseSerialType(2);
    EXPECT_EQ(page->states().serialLabel, "Not Used");
    EXPECT_FALSE(page->states().serialText);
    EXPECT_FALSE(page->states().range);
    page->values().fat32 = true;
    page->publish();
    const auto summaries = station.summaries();
    ASSERT_EQ(summaries.size(), 1u);
    // With type 2 the serial is not used, so the seventh text shows the date where the first
    // publish below has the serial "0099".
    EXPECT_EQ(summaries[0].texts,
              (std::array<std::string, 10>{"QV-250 Line 3", "0BDA", "9210", "Bridge", "ACME",
                                           "1.23", "20260305", "0812", "QCDISK", "FAT32"}));
}

TEST(MpConfigPage, FirstPublishChecksTheFirmwareSilently) {
    Station station;
    // Five bytes where 4096 are needed, so the firmware cannot be accepted.
    station.writeFile("FW/250ExFW_A.bin", "short");
    MpConfigPageModel page(station.services(), station.sink(), station.workDir());
    page.publish();
    // The page remembers the problem in its flag and posts no alert, as nobody has asked for a run
    // yet.
    EXPECT_TRUE(page.reportFlag());
    EXPECT_TRUE(station.alerts().empty());
    const auto summaries = station.summaries();
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(summaries[0].texts[6], "0099");
    // No version can be read from the rejected file, so the text stays empty while the rest of the
    // summary is still sent.
    EXPECT_EQ(summaries[0].texts[7], "");
    EXPECT_EQ(summaries[0].texts[9], "NTFS");
}

TEST(MpConfigPage, EveryPublishRereadsTheFirmwareSilently) {
    Station station;
    auto page = station.page();
    const auto request = page->buildRunRequest(station::kModeMp, 1);
    ASSERT_TRUE(request);
    // Copies the bytes themselves; comparing the request's buffer with itself later would prove
    // nothing.
    const std::vector<std::uint8_t> taken = *request->fwData;

    std::string newer = firmware();
    newer[0xFFA] = 0x13;  // version "0813"; the tail checksum does not cover it
    // The content differs as well as the version, so a buffer overwritten in place would be
    // noticed by the comparison below.
    newer[0] = 0x55;
    station.writeFile("FW/250ExFW_A.bin", newer);
    page->publish();
    auto summaries = station.summaries();
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(summaries[0].texts[7], "0813");
    EXPECT_EQ(*request->fwData, taken);  // the run keeps the buffer it took

    station.writeFile("FW/250ExFW_A.bin", "short");
    page->publish();
    EXPECT_TRUE(page->reportFlag());
    EXPECT_TRUE(station.alerts().empty());
}

TEST(MpConfigPage, UsbTypeChangeReloadsTheThresholdsFromTheFile) {
    Station station;
    auto page = station.page();
    page->values().readMinimum = 999;  // unsaved edit is lost
    page->chooseUsbType(1);
    // This value comes from USB3.0_READ. Each USB type has its own set of keys in the profile.
    EXPECT_EQ(page->values().readMinimum, 300);
    EXPECT_EQ(page->values().recommendedWriteSize, 80);
    EXPECT_EQ(page->states().recommendedWriteLabel, "Recommend Size : 80 MB");
    ASSERT_TRUE(page->save());
    // Saving under type 1 must leave the USB2.0 keys alone, so the old 30 is still there.
    EXPECT_EQ(station.ini().getInt(station.profile("Line"), "GUI", "USB2.0_READ", 0), 30);
}

TEST(MpConfigPage, FileChoosersStoreRelativePaths) {
    Station station;
    auto page = station.page();
    page->chooseFirmwareFile(station.workDir() + "/FW/250ExFW_B.bin");
    // The file lies below the work folder, so that prefix is cut off and the path is marked as
    // local. The image further down lies outside it and keeps its full path with the mark at 0.
    EXPECT_EQ(page->values().fwPath, "/FW/250ExFW_B.bin");
    EXPECT_EQ(page->values().localFw, 1);
    page->chooseImageFile("/media/images/disc.iso");
    EXPECT_EQ(page->values().isoPath, "/media/images/disc.iso");
    EXPECT_EQ(page->values().localIso, 0);
    page->chooseCopyFile(station.workDir() + "/copy.bin");
    // The copy file keeps its full path even though it lies in the work folder.
    EXPECT_EQ(page->values().copyPath, station.workDir() + "/copy.bin");
}

TEST(MpConfigPage, SaveAsAndDeleteBehindTheEngineeringGesture) {
    Station station;
    auto page = station.page();
    // The button is still hidden, and the call is refused for as long as it is.
    EXPECT_FALSE(page->saveAs("/elsewhere/B.ini"));
    page->engineeringGesture(5);
    // A gesture with 5 is not enough; 20 shows the buttons, and 9 at the end hides them again.
    EXPECT_FALSE(page->states().engineeringButtons);
    page->engineeringGesture(20);
    ASSERT_TRUE(page->states().engineeringButtons);

    // The dialog browsed elsewhere; the file still lands in Profile.
    page->values().vid = "ABCD";
    ASSERT_TRUE(page->saveAs(station.outside().string() + "/B.ini"));
    // Backslashes count as separators too, and the missing ending is added: the result is
    // Profile/C.ini.
    ASSERT_TRUE(page->saveAs("C:\\Users\\op\\Desktop\\C"));
    EXPECT_EQ(page->chooser().entries(), (std::vector<std::string>{"B", "C", "Line", "Spare"}));
    // Saving a copy does not switch to it; the page goes on with Line.
    EXPECT_EQ(page->currentProfileName(), "Line");
    EXPECT_EQ(page->chooser().selectedText(), "Line");
    // The copy takes over the unknown keys of the current profile file as well.
    EXPECT_EQ(station.ini().getString(station.profile("B"), "Setting", "Vendor_Extra", "", 20),
              "keep me");
    // The new file holds the VID as edited on the page, although Line had not been saved with it.
    EXPECT_EQ(station.ini().getString(station.profile("C"), "Setting", "VID", "", 20), "ABCD");

    ASSERT_TRUE(page->deleteProfile());
    EXPECT_FALSE(std::filesystem::exists(station.profile("Line")));
    // After a delete the page moves to the first entry left and loads its values.
    EXPECT_EQ(page->currentProfileName(), "B");
    EXPECT_EQ(page->values().vid, "ABCD");

    // Removes the other three profiles, B, C and Spare.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(page->deleteProfile());
    }
    EXPECT_TRUE(page->chooser().entries().empty());
    EXPECT_FALSE(page->save());
    EXPECT_EQ(station.messageBoxes(), std::vector<std::string>{"Please enter a profile name"});
    // Neither the last delete nor the refused save may leave or create a file in Profile.
    EXPECT_EQ(station.allFiles(),
              (std::vector<std::string>{"station/FW/250ExFW_A.bin", "station/Other.ini"}));

    page->engineeringGesture(9);
    EXPECT_FALSE(page->states().engineeringButtons);
}

TEST(MpConfigPage, AdvancedSettingSavesFirstAndReloadsAfter) {
    Station station;
    auto page = station.page();
    EXPECT_FALSE(page->openAdvancedSetting());  // hidden button
    page->engineeringGesture(20);
    page->values().pid = "4321";
    ASSERT_TRUE(page->openAdvancedSetting());
    // The editor works on the file, so edits pending on the page must be there before it opens.
    // Closing the editor then reloads the page, which would lose them otherwise.
    EXPECT_EQ(station.ini().getString(station.profile("Line"), "Setting", "PID", "", 8), "4321");
    // The editor turns the vendor strings off.
    station.ini().writeInt(station.profile("Line"), "Setting", "Use_Vendor_Name", 0);
    page->advancedSettingClosed();
    EXPECT_EQ(page->values().manufacturer, "");
    EXPECT_FALSE(page->states().manufacturer);
}

TEST(MpConfigPage, AdvancedSettingOpensWithoutAProfile) {
    Station station;
    // Removed before the page is built, so it starts with an empty chooser.
    std::filesystem::remove(station.profile("Line"));
    std::filesystem::remove(station.profile("Spare"));
    auto page = station.page();
    ASSERT_EQ(page->currentProfileName(), "");
    page->engineeringGesture(20);
    const auto before = station.allFiles();
    // The save in front of it fails for want of a name, but that does not keep the editor from
    // opening.
    EXPECT_TRUE(page->openAdvancedSetting());
    EXPECT_EQ(station.messageBoxes(), std::vector<std::string>{"Please enter a profile name"});
    EXPECT_EQ(station.allFiles(), before);
}

TEST(MpConfigPage, SerialAdvanceThatCannotBeSavedRefusesAndMovesNothing) {
    Station station;
    auto page = station.page();
    ASSERT_TRUE(page->buildRunRequest(station::kModeMp, 3));
    // Read after the request was built, since building saves the profile itself and so changes the
    // file.
    const std::string before = station.readFile("Profile/Line.ini");
    // The write fails at its last step, as on a full or read-only disk.
    station.ini().setBeforeRenameHook([](const std::string&) { return false; });
    // The failed write is handed back as an error code, which is how the main window learns that
    // it must not start the run.
    EXPECT_EQ(page->commitSerialAdvance(3), ECANCELED);
    // Two alerts: the first names the file and the error, the second says what it means for the
    // serials.
    EXPECT_EQ(station.alerts(),
              (std::vector<std::string>{"Fail to write Profile/Line.ini: Operation canceled",
                                        kSerialsNotSavedText}));
    // The page's values must match the file again. If only the page had moved on, the two would
    // disagree about the next serial.
    EXPECT_EQ(page->values().serialText, "0099");
    EXPECT_EQ(page->values().serialRange, 10);
    EXPECT_EQ(station.readFile("Profile/Line.ini"), before);

    // A run that hands out no counted serial stores nothing and goes on.
    page->chooseSerialType(1);
    // The hook still makes each write fail, so a result of 0 shows that no write was tried.
    EXPECT_EQ(page->commitSerialAdvance(3), 0);
}

TEST(MpConfigPage, HostileNamesNeverReachOutsideTheProfileFolder) {
    Station station;
    station.writeFile("Other.ini", "[LastUsed]\r\nUserProfile=../../Other\r\n");
    // Here a backslash is an ordinary character in a file name, so such a file can exist and be
    // listed, while the page treats the same character as a separator.
    station.writeFile("Profile/a\\..\\b.ini", "[Setting]\r\nVID=EVIL\r\n");
    const auto before = station.allFiles();

    MpConfigPageModel page(station.services(), station.sink(), station.workDir());
    // The remembered name is refused, so entry 0 is chosen; its name is
    // refused too and the page shows no profile.
    EXPECT_EQ(station.alerts(), (std::vector<std::string>{"Profile name not allowed: ../../Other",
                                                          "Profile name not allowed: a\\..\\b"}));
    // The chooser still shows the listed name, but the page takes on neither that name nor the
    // file's values.
    EXPECT_EQ(page.chooser().selectedText(), "a\\..\\b");
    EXPECT_EQ(page.currentProfileName(), "");
    EXPECT_EQ(page.values().vid, "");

    page.engineeringGesture(20);
    EXPECT_FALSE(page.deleteProfile());
    // Three kinds of refused names: the parent folder, nothing left once the ending is removed,
    // and a line break inside the name.
    EXPECT_FALSE(page.saveAs("/tmp/.."));
    EXPECT_FALSE(page.saveAs("/tmp/.ini"));
    EXPECT_FALSE(page.saveAs("/tmp/new\nline.ini"));
    // Four calls were refused since the alerts were last read, and there is one alert for each.
    EXPECT_EQ(station.alerts().size(), 4u);
    EXPECT_FALSE(page.save());
    page.close();

    // After all these calls the folder holds the same files as before, inside Profile and outside
    // it.
    EXPECT_EQ(station.allFiles(), before);
    // The "?" default would show up if the key were gone. An empty string means that close()
    // replaced the refused name with the page's empty one.
    EXPECT_EQ(station.ini().getString(station.otherIni(), "LastUsed", "UserProfile", "?", 48), "");
}

}  // namespace
}  // namespace qv::pages
