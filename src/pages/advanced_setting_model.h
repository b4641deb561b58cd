// SPDX-License-Identifier: Apache-2.0
#pragma once
// The advanced setting editor without its widgets: the advanced keys of a
// profile's Setting section as the editor's fields and boxes hold them,
// their enabled states and rules, the data check and the save. Every value
// is the text or tick the control shows; nothing is converted on load.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/profile_keys.h"
#include "platform/ini_store.h"
#include "station/notifications.h"

namespace qv::pages {

inline constexpr std::uint32_t kPataChipCode = 0xD106;

// "FW write address", sorted: "0x1000", "0x2000", "User Define".
inline constexpr int kFwSetupEntryCount = 3;
inline constexpr int kFwSetupUserDefine = 2;

inline constexpr std::size_t kAdvancedTextBuffer = 16;
inline constexpr std::size_t kSectorTextBuffer = 14;  // FW_sector, FW32k_sector
inline constexpr std::size_t kSectorSaveLimit = 22;
inline constexpr std::size_t kRegisterAddressLimit = 4;  // RR1..RR8
inline constexpr std::size_t kRegisterDataLimit = 2;     // RD1..RD8

inline constexpr const char* kIntegerPromptText = "Please enter an integer.";

// A field the data check refused: its key and the prompt that names it.
struct AdvancedCheckFailure {
    std::string key;
    std::string prompt;
};

class AdvancedSettingModel {
  public:
    // Open: loads every key of the profile "<workDir>/Profile/<name>.ini"
    // (no file for an empty or refused name), then clears AI-Shield and
    // applies the enabling rules. A Save whose write fails posts its red
    // line to `sink` (when given).
    AdvancedSettingModel(platform::IniStore& ini, const std::string& workDir,
                         std::string profileName, std::uint32_t chipCode,
                         station::NotificationSink* sink = nullptr);

    // Keys of the text fields (the minute and second fields included) and of
    // the boxes, the names the widgets bind by.
    static const std::vector<std::string>& textKeys();
    static const std::vector<std::string>& boxKeys();

    const std::string& profileName() const { return profileName_; }
    const std::string& profilePath() const { return profilePath_; }
    std::string profileLine() const { return "Current Profile : " + profileName_; }
    // "Chip Version : D106", or "No Chip" before any scan found a bridge.
    std::string chipVersionText() const;

    // Unknown keys read "" / false and are not stored.
    std::string text(std::string_view key) const;
    void setText(std::string_view key, std::string value);
    bool textEnabled(std::string_view key) const;

    bool box(std::string_view key) const;
    bool boxEnabled(std::string_view key) const;
    // The operator ticked or unticked a box, with its rules.
    void clickBox(std::string_view key, bool ticked);

    // -1 with nothing selected.
    int fwSetupType() const { return fwSetupType_; }
    void chooseFwSetupType(int index);

    // The check the values pass before anything is written: minutes and
    // seconds integers, RR at most 4 and RD at most 2 characters.
    std::optional<AdvancedCheckFailure> dataCheck() const;
    // "Save": the check's failure (nothing written, the editor stays open),
    // or nullopt when the editor closes: the keys changed since the editor
    // read the file written in save order (a failed write posts its red
    // line), or nothing without a profile.
    std::optional<AdvancedCheckFailure> save();

  private:
    void load();
    void applyEnablingRules();
    // The profile keys of the editor's values, in save order.
    config::IniKeys keysToSave() const;

    platform::IniStore& ini_;
    std::string profileName_;
    std::string profilePath_;
    std::uint32_t chipCode_;
    station::NotificationSink* sink_;
    std::map<std::string, std::string, std::less<>> texts_;
    std::map<std::string, bool, std::less<>> boxes_;
    config::IniKeys readBack_;  // the keys as last read or written
    int fwSetupType_ = 0;
    bool autoUpdateEnabled_ = false;
    bool fwSectorEnabled_ = false;
    bool fw32kSectorEnabled_ = false;
};

}  // namespace qv::pages
