// SPDX-License-Identifier: Apache-2.0
#include "pages/advanced_setting_model.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "chip/setting_image.h"
#include "config/profile_keys.h"
#include "config/profile_name.h"
#include "config/station_paths.h"
#include "platform/text_codec.h"
#include "station/write_failure.h"

namespace qv::pages {

namespace {

// Holds the Setting section of one profile as editable texts, check boxes and a firmware setup
// choice, and writes changes back to the profile file. The constructor loads the values and
// applies the rules that tie some fields to others; later edits go through setText, clickBox and
// chooseFwSetupType, the last two of which reapply those rules when needed. Saving checks the
// input, builds the full key list and hands it over with the values last known to be in the file,
// so that unchanged keys are left alone. That record is taken at load and replaced after a
// successful save.
constexpr const char* kSection = "Setting";
constexpr const char* kMinutes = "Motor_Sleep_Time_min";
constexpr const char* kSeconds = "Motor_Sleep_Time_sec";
constexpr const char* kFwSector = "FW_sector";
constexpr const char* kFw32kSector = "FW32k_sector";
constexpr const char* kFw32k = "FW32k";
constexpr const char* kAutoUpdate = "FW32k_auto_update";
constexpr const char* kXromEnable = "XROM_enable";
constexpr const char* kAiShield = "AI-Shield";
constexpr const char* kPata = "Pata_Parameter";

// Appends eight keys counted from 1: the prefix RR gives RR1 to RR8.
void appendNumbered(std::vector<std::string>& keys, const char* prefix) {
    for (int i = 1; i <= 8; ++i) {
        keys.push_back(prefix + std::to_string(i));
    }
}

// The text keys written before the box block, in save order.
std::vector<std::string> makeTextKeys() {
    // keysToSave walks this list, so its order sets the order of the saved keys. The two sector
    // keys at the end are loaded with the texts but skipped in that walk, and saved among the
    // boxes instead.
    std::vector<std::string> keys = {
        "SATA_before",    "SATA_after",      "MAX_U2_P", "MAX_U3_P", "PowerOn_Delay_Time",
        "LED_blink_mode", "LED_blink_timer", kPata,      kMinutes,   kSeconds,
        "RCounter"};
    appendNumbered(keys, "RR");
    appendNumbered(keys, "RD");
    keys.emplace_back("UCounter");
    appendNumbered(keys, "UR");
    appendNumbered(keys, "UD");
    keys.emplace_back("SCounter");
    appendNumbered(keys, "SR");
    appendNumbered(keys, "SD");
    keys.emplace_back(kFw32kSector);
    keys.emplace_back(kFwSector);
    return keys;
}

std::vector<std::string> makeBoxKeys() {
    // The first two keys are saved ahead of the others, with the sector texts and the setup type
    // between; the rest follow in this order.
    return {kAutoUpdate,
            kXromEnable,
            "Use_Vendor_Name",
            kAiShield,
            "HD_Lock",
            "GPIO_CP",
            "SATA_Hot_Plug",
            "Motor_Sleep",
            "CPU30M",
            "LEDtimer",
            kFw32k,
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
            "SCSI_ReadToc"};
}

// Display-only boxes: set by a validated firmware file or kept for old
// chips, never by the operator here.
bool boxFixedOff(std::string_view key) {
    // Besides these, the XROM function masks' boxes.
    static const std::vector<std::string> disabled = {
        "GPIO_CP", "LEDtimer", "DualLED", "EnterU1U2", "Spin_Down", kAiShield, kXromEnable};
    // A generic lambda, because the vector and the two mask key lists need not have the same type.
    const auto named = [key](const auto& keys) {
        return std::find(keys.begin(), keys.end(), key) != keys.end();
    };
    return named(disabled) || named(chip::kXromMask1Keys) || named(chip::kXromMask2Keys);
}

// The platform's integer exchange: optional sign and digits, surrounding
// blanks allowed, within 32 bits.
std::optional<int> parseInteger(const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old value would
    // reject a good number.
    errno = 0;
    const long long value = std::strtoll(begin, &end, 10);
    // No digits at all, as in an empty text, leaves end at begin. The explicit limits are needed
    // because long long is wider than int: 3000000000 parses but is refused here.
    if (end == begin || errno == ERANGE || value < std::numeric_limits<int>::min() ||
        value > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    // Only blanks and tabs may follow the digits: "12 " gives 12, while "12a" gives no value.
    for (const char* p = end; *p != '\0'; ++p) {
        if (*p != ' ' && *p != '\t') {
            return std::nullopt;
        }
    }
    // strtoll also skips leading blanks, and so does the platform's parse.
    return static_cast<int>(value);
}

std::string firstLine(const std::string& text) {
    // Without a line break the search gives npos and the whole text is returned; "ab\r\ncd" gives
    // "ab".
    return text.substr(0, text.find_first_of("\r\n"));
}

}  // namespace

const std::vector<std::string>& AdvancedSettingModel::textKeys() {
    // Built once, on first use, and kept until the program ends, so callers may hold on to the
    // reference.
    static const std::vector<std::string> keys = makeTextKeys();
    return keys;
}

const std::vector<std::string>& AdvancedSettingModel::boxKeys() {
    static const std::vector<std::string> keys = makeBoxKeys();
    return keys;
}

AdvancedSettingModel::AdvancedSettingModel(platform::IniStore& ini, const std::string& workDir,
                                           std::string profileName, std::uint32_t chipCode,
                                           station::NotificationSink* sink)
    : ini_(ini), profileName_(std::move(profileName)), chipCode_(chipCode), sink_(sink) {
    // An empty or refused name leaves the path empty. The model then works on default values, and
    // save checks the input but writes nothing.
    if (!profileName_.empty() && config::isPlainProfileName(profileName_)) {
        profilePath_ = config::profileFilePath(workDir, config::kProfileFolderName, profileName_);
    }
    load();
    // Must follow load, which has by then recorded the file's own value. A stored 1 therefore
    // differs from the 0 to be saved, and the next save puts it right.
    boxes_[kAiShield] = false;
    autoUpdateEnabled_ = boxes_[kFw32k];
    // Runs last because it depends on the loaded setup type and the auto update box, and may clear
    // the sector texts just read.
    applyEnablingRules();
}

namespace {
// No stored value holds a line break, so it marks a missing key.
constexpr const char* kMissing = "\n";
// Large enough to compare the stored value itself and not a shortened copy, unlike the smaller
// buffers used for the editor's fields.
constexpr std::size_t kWholeValue = 65536;
}  // namespace

void AdvancedSettingModel::load() {
    // Without a profile every read gives its default, as from a missing file;
    // the file is read once for its dozens of keys.
    const platform::IniStore::Snapshot file = ini_.snapshot(profilePath_);
    const auto readString = [this, &file](const std::string& key, std::size_t buffer) {
        return profilePath_.empty() ? std::string() : file.getString(kSection, key, "", buffer);
    };
    const auto readInt = [this, &file](const std::string& key) {
        return profilePath_.empty() ? 0 : file.getInt(kSection, key, 0);
    };
    for (const std::string& key : textKeys()) {
        if (key == kMinutes || key == kSeconds) {
            // Read as a number and turned back into text, so a missing key shows "0", which
            // dataCheck accepts, rather than an empty field, which it refuses.
            texts_[key] = std::to_string(readInt(key));
        } else if (key == kFwSector || key == kFw32kSector) {
            texts_[key] = readString(key, kSectorTextBuffer);
        } else {
            texts_[key] = readString(key, kAdvancedTextBuffer);
        }
    }
    const int setup = readInt("FW_setup_type");
    // A value outside the list becomes -1, no choice. A missing key reads as 0 and so selects the
    // first entry.
    fwSetupType_ = setup >= 0 && setup < kFwSetupEntryCount ? setup : -1;
    for (const std::string& key : boxKeys()) {
        // Only the number 1 ticks a box; a stored 2 shows as unticked and would be saved as 0.
        boxes_[key] = readInt(key) == 1;
    }
    // What the file holds as it stands: a key the editor shows otherwise (a
    // value it cut or put right) or that the file lacks is written at Save.
    readBack_.clear();
    // Used here just for its section and key names; the values come from the file. It must run
    // after texts, boxes and setup type are filled, since it reads all three.
    for (const config::IniKey& k : keysToSave()) {
        const std::string stored = file.getString(kSection, k.key, kMissing, kWholeValue);
        if (!profilePath_.empty() && stored != kMissing) {
            readBack_.push_back({k.section, k.key, stored});
        }
    }
}

std::string AdvancedSettingModel::chipVersionText() const {
    if (chipCode_ == 0) {
        return "No Chip";
    }
    char text[32];
    // The code is printed in hexadecimal: 0x2A gives "Chip Version : 2A". The longest text is 15
    // characters plus 8 digits and the terminator, which fits the buffer.
    std::snprintf(text, sizeof text, "Chip Version : %X", static_cast<unsigned>(chipCode_));
    return text;
}

std::string AdvancedSettingModel::text(std::string_view key) const {
    const auto it = texts_.find(key);
    // An unknown key gives an empty text, the same as a field left empty.
    return it == texts_.end() ? std::string() : it->second;
}

void AdvancedSettingModel::setText(std::string_view key, std::string value) {
    const auto it = texts_.find(key);
    // Unknown keys are ignored, so the set of fields stays as load made it. Length and number
    // format are not checked here but in dataCheck, at save.
    if (it != texts_.end()) {
        it->second = std::move(value);
    }
}

// Three fields depend on other state: the Pata text on the chip code, the two sector texts on
// flags kept by applyEnablingRules. Other known keys are always enabled, and unknown ones never.
bool AdvancedSettingModel::textEnabled(std::string_view key) const {
    if (key == kPata) {
        return chipCode_ == kPataChipCode;
    }
    if (key == kFwSector) {
        return fwSectorEnabled_;
    }
    if (key == kFw32kSector) {
        return fw32kSectorEnabled_;
    }
    return texts_.find(key) != texts_.end();
}

bool AdvancedSettingModel::box(std::string_view key) const {
    const auto it = boxes_.find(key);
    return it != boxes_.end() && it->second;
}

bool AdvancedSettingModel::boxEnabled(std::string_view key) const {
    // Fixed boxes are ruled out first, whatever their value. Of the rest, auto update alone
    // depends on another box, FW32k.
    if (boxes_.find(key) == boxes_.end() || boxFixedOff(key)) {
        return false;
    }
    if (key == kAutoUpdate) {
        return autoUpdateEnabled_;
    }
    return true;
}

void AdvancedSettingModel::clickBox(std::string_view key, bool ticked) {
    const auto it = boxes_.find(key);
    if (it == boxes_.end()) {
        return;
    }
    it->second = ticked;
    if (key == kFw32k) {
        autoUpdateEnabled_ = ticked;
        // Unticking FW32k also unticks auto update, and the rules applied below then disable and
        // clear the FW32k_sector text. Ticking it again makes auto update available but does not
        // restore the tick or the text.
        if (!ticked) {
            boxes_[kAutoUpdate] = false;
        }
    }
    if (key == kFw32k || key == kAutoUpdate || key == kXromEnable) {
        applyEnablingRules();
    }
}

void AdvancedSettingModel::chooseFwSetupType(int index) {
    // An index outside the list is kept as -1 and saved as "-1", which load turns into no choice
    // again.
    fwSetupType_ = index >= 0 && index < kFwSetupEntryCount ? index : -1;
    applyEnablingRules();
}

// Recomputes both sector flags from the current choice and box, so it can be called repeatedly. A
// field that becomes disabled loses its text, and save then writes an empty value for it.
void AdvancedSettingModel::applyEnablingRules() {
    fwSectorEnabled_ = fwSetupType_ == kFwSetupUserDefine;
    if (!fwSectorEnabled_) {
        texts_[kFwSector].clear();
    }
    fw32kSectorEnabled_ = boxes_[kAutoUpdate];
    if (!fw32kSectorEnabled_) {
        texts_[kFw32kSector].clear();
    }
}

// Reports the first problem found, in the order minutes, seconds, RR1 to RR8, RD1 to RD8, with the
// key so the caller can point to the field. Nothing is changed.
std::optional<AdvancedCheckFailure> AdvancedSettingModel::dataCheck() const {
    for (const char* key : {kMinutes, kSeconds}) {
        // An empty text is not an integer either, so these two fields must be filled before a
        // save.
        if (!parseInteger(text(key))) {
            return AdvancedCheckFailure{key, std::string(key) + ": " + kIntegerPromptText};
        }
    }
    const auto checkLength = [this](const char* prefix,
                                    std::size_t limit) -> std::optional<AdvancedCheckFailure> {
        for (int i = 1; i <= 8; ++i) {
            const std::string key = prefix + std::to_string(i);
            // The limit counts characters, not bytes, so a letter that takes two bytes in UTF-8
            // counts once.
            if (platform::utf8Length(text(key)) > limit) {
                return AdvancedCheckFailure{key, key + ": Please enter no more than " +
                                                     std::to_string(limit) + " characters."};
            }
        }
        return std::nullopt;
    };
    if (auto failure = checkLength("RR", kRegisterAddressLimit)) {
        return failure;
    }
    return checkLength("RD", kRegisterDataLimit);
}

// An empty result means the input passed the check, not that the file was written. A failed write
// is reported through the sink, if there is one.
std::optional<AdvancedCheckFailure> AdvancedSettingModel::save() {
    if (auto failure = dataCheck()) {
        return failure;
    }
    if (profilePath_.empty()) {
        return std::nullopt;
    }
    auto batch = ini_.beginBatch(profilePath_);
    const config::IniKeys keys = keysToSave();
    // Only what the editor changed: a key another program changed since the
    // editor read the file stays as that program left it.
    config::writeChangedKeys(batch, keys, &readBack_);
    const int error = config::commitBatch(batch);
    if (error == 0) {
        // Replaced only after a successful commit. After a failure the old record stays, so the
        // next save finds the same differences and tries them again.
        readBack_ = keys;
    } else if (sink_ != nullptr) {
        station::postWriteFailure(
            *sink_, std::string(config::kProfileFolderName) + "/" + profileName_ + ".ini", error);
    }
    return std::nullopt;
}

config::IniKeys AdvancedSettingModel::keysToSave() const {
    const auto sectorText = [this](const char* key) {
        // Cut to the first line before the length limit is applied, since an INI value cannot span
        // lines. The editor's own text stays uncut.
        return platform::utf8Prefix(firstLine(text(key)), kSectorSaveLimit);
    };
    config::IniKeys keys;
    const auto put = [&keys](const std::string& key, std::string value) {
        keys.push_back({kSection, key, std::move(value)});
    };
    for (const std::string& key : textKeys()) {
        if (key == kFw32kSector || key == kFwSector) {
            continue;
        }
        if (key == kMinutes || key == kSeconds) {
            // Writing the parsed number drops blanks and leading zeros: " 05 " is saved as "5".
            put(key, std::to_string(parseInteger(text(key)).value_or(0)));
        } else {
            put(key, text(key));
        }
    }
    put(kAutoUpdate, box(kAutoUpdate) ? "1" : "0");
    put(kXromEnable, box(kXromEnable) ? "1" : "0");
    put(kFw32kSector, sectorText(kFw32kSector));
    put("FW_setup_type", std::to_string(fwSetupType_));
    put(kFwSector, sectorText(kFwSector));
    for (const std::string& key : boxKeys()) {
        // Both were put in above; adding them again would list the same key twice.
        if (key == kAutoUpdate || key == kXromEnable) {
            continue;
        }
        put(key, box(key) ? "1" : "0");
    }
    return keys;
}

}  // namespace qv::pages
