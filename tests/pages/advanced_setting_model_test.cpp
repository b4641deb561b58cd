// SPDX-License-Identifier: Apache-2.0
#include "pages/advanced_setting_model.h"

#include <gtest/gtest.h>

#include "support/station_folder.h"

namespace qv::pages {
namespace {

using testing::StationFolder;

// Cuts each line at its first '=', so "AI-Shield=1" gives "AI-Shield". A line without '=' is kept
// whole, because substr accepts npos as a length.
std::vector<std::string> keysOf(const std::vector<std::string>& lines) {
    std::vector<std::string> keys;
    for (const std::string& line : lines) {
        keys.push_back(line.substr(0, line.find('=')));
    }
    return keys;
}

TEST(AdvancedSetting, ProfileWithoutAdvancedKeysOpensEmpty) {
    StationFolder station;
    station.writeFile("Profile/P.ini", "[Setting]\r\nVID=0BDA\r\n");
    AdvancedSettingModel model(station.ini(), station.workDir(), "P", 0);
    for (const std::string& key : AdvancedSettingModel::textKeys()) {
        // The two sleep times are loaded as numbers, so a missing key shows as "0"; the other text
        // fields stay empty.
        const bool timeField = key == "Motor_Sleep_Time_min" || key == "Motor_Sleep_Time_sec";
        EXPECT_EQ(model.text(key), timeField ? "0" : "") << key;
    }
    for (const std::string& key : AdvancedSettingModel::boxKeys()) {
        EXPECT_FALSE(model.box(key)) << key;
    }
    EXPECT_EQ(model.fwSetupType(), 0);
    EXPECT_FALSE(model.textEnabled("FW_sector"));
    EXPECT_FALSE(model.textEnabled("FW32k_sector"));
    EXPECT_EQ(model.profileLine(), "Current Profile : P");
}

// Texts are taken over without a check of their content, here "zz-not-hex", but are cut to the
// size of their field. The strict check comes at save, not at load.
TEST(AdvancedSetting, LoadTakesTextsAsStoredAndListIndexOrNothing) {
    StationFolder station;
    station.writeFile("Profile/P.ini",
                      "[Setting]\r\nFW_setup_type=2\r\nFW_sector=123456789012345\r\n"
                      "SATA_before=zz-not-hex\r\nUR1=0123456789ABCDEF0\r\n"
                      "Motor_Sleep_Time_min=12abc\r\nMotor_Sleep=1\r\nHD_Lock=2\r\n");
    AdvancedSettingModel model(station.ini(), station.workDir(), "P", 0xD106);
    EXPECT_EQ(model.fwSetupType(), kFwSetupUserDefine);
    EXPECT_TRUE(model.textEnabled("FW_sector"));
    // A buffer of 14 leaves 13 characters beside the terminator, so the last two of the 15 stored
    // digits are lost. UR1 follows the same rule: 16 leaves 15 of its 17 characters.
    EXPECT_EQ(model.text("FW_sector"), "1234567890123");  // buffer 14
    EXPECT_EQ(model.text("SATA_before"), "zz-not-hex");
    EXPECT_EQ(model.text("UR1"), "0123456789ABCDE");  // buffer 16
    // Read as a number: the leading digits count and "abc" is dropped.
    EXPECT_EQ(model.text("Motor_Sleep_Time_min"), "12");
    EXPECT_TRUE(model.box("Motor_Sleep"));
    EXPECT_FALSE(model.box("HD_Lock"));  // only 1 ticks a box

    // 7 is no entry of the list, so nothing is selected and the index is -1. A save then replaces
    // the stored 7 with -1.
    station.writeFile("Profile/Q.ini", "[Setting]\r\nFW_setup_type=7\r\n");
    AdvancedSettingModel other(station.ini(), station.workDir(), "Q", 0);
    EXPECT_EQ(other.fwSetupType(), -1);
    ASSERT_EQ(other.save(), std::nullopt);
    // The default of 0 differs from -1, so a missing key could not pass here.
    EXPECT_EQ(station.ini().getInt(station.profile("Q"), "Setting", "FW_setup_type", 0), -1);
}

// Chip code 0 stands for no chip. Any stored Pata_Parameter must survive that state, since the
// field is merely disabled and not emptied.
TEST(AdvancedSetting, ChipCodeDecidesVersionLineAndPataField) {
    StationFolder station;
    station.writeFile("Profile/P.ini", "[Setting]\r\nPata_Parameter=9\r\n");
    AdvancedSettingModel noChip(station.ini(), station.workDir(), "P", 0);
    EXPECT_EQ(noChip.chipVersionText(), "No Chip");
    EXPECT_FALSE(noChip.textEnabled("Pata_Parameter"));
    // Saving with the field disabled still writes its loaded value back, so opening the page
    // without a chip does not lose the 9.
    ASSERT_EQ(noChip.save(), std::nullopt);
    EXPECT_EQ(station.ini().getString(station.profile("P"), "Setting", "Pata_Parameter", "", 8),
              "9");

    // The code is shown in hexadecimal, and having a chip enables the field that was disabled
    // above.
    AdvancedSettingModel chip(station.ini(), station.workDir(), "P", 0xD106);
    EXPECT_EQ(chip.chipVersionText(), "Chip Version : D106");
    EXPECT_TRUE(chip.textEnabled("Pata_Parameter"));
}

// FW32k governs two dependents, the auto-update box and the sector text. Unticking it clears and
// disables both; ticking it again enables them but does not bring the old values back.
TEST(AdvancedSetting, Fw32kBoxRulesAndAiShieldCleared) {
    StationFolder station;
    station.writeFile("Profile/P.ini",
                      "[Setting]\r\nFW32k=1\r\nFW32k_auto_update=1\r\nFW32k_sector=6\r\n"
                      "AI-Shield=1\r\n");
    AdvancedSettingModel model(station.ini(), station.workDir(), "P", 0);
    // The stored 1 is dropped at load and the box cannot be ticked by the user, so the save
    // further down turns the key into 0.
    EXPECT_FALSE(model.box("AI-Shield"));
    EXPECT_FALSE(model.boxEnabled("AI-Shield"));
    EXPECT_TRUE(model.boxEnabled("FW32k_auto_update"));
    EXPECT_TRUE(model.textEnabled("FW32k_sector"));
    EXPECT_EQ(model.text("FW32k_sector"), "6");

    model.clickBox("FW32k", false);
    EXPECT_FALSE(model.box("FW32k_auto_update"));
    EXPECT_FALSE(model.boxEnabled("FW32k_auto_update"));
    EXPECT_FALSE(model.textEnabled("FW32k_sector"));
    EXPECT_EQ(model.text("FW32k_sector"), "");

    model.clickBox("FW32k", true);
    EXPECT_TRUE(model.boxEnabled("FW32k_auto_update"));
    // Enabled again but still unticked: the earlier tick was cleared, not remembered.
    EXPECT_FALSE(model.box("FW32k_auto_update"));
    // Unticked once more so that the save below sees the cleared state of both dependents.
    model.clickBox("FW32k", false);

    ASSERT_EQ(model.save(), std::nullopt);
    const std::string path = station.profile("P");
    // The defaults 9 and "x" differ from the expected values, so these lines prove that the keys
    // are written as 0 and as an empty text rather than left out.
    EXPECT_EQ(station.ini().getInt(path, "Setting", "FW32k_auto_update", 9), 0);
    EXPECT_EQ(station.ini().getString(path, "Setting", "FW32k_sector", "x", 8), "");
    EXPECT_EQ(station.ini().getInt(path, "Setting", "AI-Shield", 9), 0);

    // Leaving "User Define" empties and disables the sector field.
    model.chooseFwSetupType(kFwSetupUserDefine);
    // Gives the field a text, so that the empty text after the next choice proves a clearing.
    model.setText("FW_sector", "12");
    EXPECT_TRUE(model.textEnabled("FW_sector"));
    model.chooseFwSetupType(1);
    EXPECT_FALSE(model.textEnabled("FW_sector"));
    EXPECT_EQ(model.text("FW_sector"), "");
}

// One bad field must stop the whole save before the first write, so a refused profile stays byte
// for byte as it was.
TEST(AdvancedSetting, DataCheckRefusesAndWritesNothing) {
    struct Case {
        const char* key;
        const char* value;
        bool refused;
    };
    // RR values may have up to 4 characters and RD values up to 2. A sleep time must be a complete
    // integer: empty, "5x" and 99999999999, which is beyond 32 bits, are refused, while a negative
    // number passes.
    const Case cases[] = {
        {"RR3", "12345", true},
        {"RR3", "1234", false},
        {"RD8", "123", true},
        {"RD8", "12", false},
        {"Motor_Sleep_Time_min", "", true},
        {"Motor_Sleep_Time_sec", "5x", true},
        {"Motor_Sleep_Time_sec", "99999999999", true},
        {"Motor_Sleep_Time_sec", "-3", false},
        {"UR1", "123456789", false},  // only RR and RD have a limit
    };
    for (const Case& c : cases) {
        // A new folder for each case, so that a value saved by one cannot affect the next.
        StationFolder station;
        const std::string before = "[Setting]\r\nVID=0BDA\r\n";
        station.writeFile("Profile/P.ini", before);
        AdvancedSettingModel model(station.ini(), station.workDir(), "P", 0);
        model.setText(c.key, c.value);
        const auto failure = model.save();
        EXPECT_EQ(failure.has_value(), c.refused) << c.key << "=" << c.value;
        if (c.refused) {
            EXPECT_EQ(failure->key, c.key);
            // The prompt has to name the key, so that the user can tell which field to correct.
            EXPECT_NE(failure->prompt.find(c.key), std::string::npos) << failure->prompt;
            // Compares the whole file, which also catches keys added before the refusal.
            EXPECT_EQ(station.readFile("Profile/P.ini"), before);
        } else {
            EXPECT_EQ(station.ini().getString(station.profile("P"), "Setting", c.key, "", 32),
                      c.value);
        }
    }
}

// A failed write is reported through the sink and not through the result of save, so the model
// gets the sink as its fifth argument here.
TEST(AdvancedSetting, SaveThatCannotBeWrittenSaysSoAndKeepsTheFile) {
    StationFolder station;
    station.writeFile("Profile/P.ini", "[Setting]\r\nLED_X=0\r\n");
    AdvancedSettingModel model(station.ini(), station.workDir(), "P", 0, &station.sink());
    // Changes a value, so the unchanged 0 in the file at the end shows that the old content was
    // kept.
    model.clickBox("LED_X", true);
    // The write fails at its last step, as on a full or read-only disk.
    station.ini().setBeforeRenameHook([](const std::string&) { return false; });
    // nullopt means that the data check had no objection; it says nothing about the write.
    EXPECT_EQ(model.save(), std::nullopt);
    EXPECT_EQ(station.alerts(),
              std::vector<std::string>{"Fail to write Profile/P.ini: Operation canceled"});
    EXPECT_EQ(station.readFile("Profile/P.ini"), "[Setting]\r\nLED_X=0\r\n");
}

TEST(AdvancedSetting, SaveWritesEveryKeyInItsOrder) {
    StationFolder station;
    // The profile starts without a [Setting] section, so the order read back is purely the order
    // in which save writes.
    station.writeFile("Profile/P.ini", "[GUI]\r\nSN=1\r\n");
    AdvancedSettingModel model(station.ini(), station.workDir(), "P", 0);
    model.setText("Motor_Sleep_Time_min", "007");
    model.clickBox("Use_Vendor_Name", true);
    ASSERT_EQ(model.save(), std::nullopt);

    const auto lines = station.ini().getSection(station.profile("P"), "Setting");
    std::vector<std::string> expected = {
        "SATA_before",          "SATA_after",           "MAX_U2_P",        "MAX_U3_P",
        "PowerOn_Delay_Time",   "LED_blink_mode",       "LED_blink_timer", "Pata_Parameter",
        "Motor_Sleep_Time_min", "Motor_Sleep_Time_sec", "RCounter"};
    // Names with "Counter" are single keys, and the others stand for eight numbered ones: "RR"
    // becomes RR1 to RR8. The 8 names thus add 2 + 6 * 8 = 50 keys. RCounter is already in the
    // list above, just before RR1.
    for (const char* table : {"RR", "RD", "UCounter", "UR", "UD", "SCounter", "SR", "SD"}) {
        if (std::string(table).find("Counter") != std::string::npos) {
            expected.emplace_back(table);
            continue;
        }
        for (int i = 1; i <= 8; ++i) {
            expected.push_back(table + std::to_string(i));
        }
    }
    for (const char* key : {"FW32k_auto_update",
                            "XROM_enable",
                            "FW32k_sector",
                            "FW_setup_type",
                            "FW_sector",
                            "Use_Vendor_Name",
                            "AI-Shield",
                            "HD_Lock",
                            "GPIO_CP",
                            "SATA_Hot_Plug",
                            "Motor_Sleep",
                            "CPU30M",
                            "LEDtimer",
                            "FW32k",
                            "SATA1.5G",
                            "CPUmode",
                            "DualLED",
                            "EnterU1U2",
                            "4k_sector",
                            "Spin_Down",
                            "LED_X",
                            "CapacityLED",
                            "Vir_Rev",
                            "W_MODE",
                            "HDD_Bite",
                            "Write_Protection",
                            "InitU2U3",
                            "SetFeature",
                            "StorageInit",
                            "USBreset",
                            "Suspend",
                            "Quit_Suspend",
                            "Setup_CMD",
                            "CWBR_X_function",
                            "DoATAPI",
                            "SCSIMD_sense6",
                            "Idle_Loop",
                            "SCSIRW",
                            "U3config",
                            "GetDescBos",
                            "SetU1U2at",
                            "SCSI_ReadToc"}) {
        expected.emplace_back(key);
    }
    // Comparing the full lists catches a missing, an extra and a misplaced key alike.
    EXPECT_EQ(keysOf(lines), expected);
    const std::string path = station.profile("P");
    // The sleep time is written as a number, so "007" loses its leading zeros.
    EXPECT_EQ(station.ini().getString(path, "Setting", "Motor_Sleep_Time_min", "", 8), "7");
    EXPECT_EQ(station.ini().getInt(path, "Setting", "Use_Vendor_Name", 0), 1);
    // The other section of the same file must come through the save intact.
    EXPECT_EQ(station.ini().getInt(path, "GUI", "SN", 0), 1);
}

TEST(AdvancedSetting, SaveKeepsWhatAnotherProgramChangedMeanwhile) {
    StationFolder station;
    station.writeFile("Profile/P.ini",
                      "[Setting]\r\nMotor_Sleep_Time_min=5\r\nMotor_Sleep_Time_sec=6\r\n");
    AdvancedSettingModel model(station.ini(), station.workDir(), "P", 0);
    const std::string edited = "[Setting]\r\nMotor_Sleep_Time_min=5\r\nMotor_Sleep_Time_sec=40\r\n";
    station.writeFile("Profile/P.ini", edited);
    model.setText("Motor_Sleep_Time_min", "9");
    ASSERT_EQ(model.save(), std::nullopt);
    const std::string path = station.profile("P");
    EXPECT_EQ(station.ini().getInt(path, "Setting", "Motor_Sleep_Time_min", 0), 9);
    EXPECT_EQ(station.ini().getInt(path, "Setting", "Motor_Sleep_Time_sec", 0), 40);
}

// An empty name and one that leads out of the profile folder are treated alike: there is no path,
// and save returns nullopt without creating a file, so the page can close without a complaint.
TEST(AdvancedSetting, NoProfileWritesNothingAndCloses) {
    StationFolder station;
    for (const char* name : {"", "../Other"}) {
        AdvancedSettingModel model(station.ini(), station.workDir(), name, 0);
        EXPECT_EQ(model.profilePath(), "");
        EXPECT_EQ(model.save(), std::nullopt);
    }
    EXPECT_TRUE(station.allFiles().empty());
}

}  // namespace
}  // namespace qv::pages
