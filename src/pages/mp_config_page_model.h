// SPDX-License-Identifier: Apache-2.0
#pragma once
// The MP configure page without its widgets: the value of every control
// (hidden ones included, in MpProfile), their enabled states, the list
// selections, and the page's rules, saves and run start. The window binds
// widgets to this model and forwards the operator's actions; the headless
// front end drives it directly.
#include <cstdint>
#include <optional>
#include <string>

#include "chip/firmware_file.h"
#include "config/mp_profile.h"
#include "config/other_ini.h"
#include "config/profile_serial.h"
#include "pages/edit_rules.h"
#include "pages/profile_chooser.h"
#include "platform/platform.h"
#include "records/serial_allocation.h"
#include "station/line_link.h"
#include "station/notifications.h"
#include "station/run_request.h"

namespace qv::pages {

inline constexpr const char* kEnterProfileNameText = "Please enter a profile name";

inline constexpr const char* kNoProfileSelectedText = "No Profile Selected";
inline constexpr const char* kSelectLogFileNameText = "Select Log File Name";
inline constexpr const char* kSelectLogFormatText = "Select Log Format";
inline constexpr const char* kNoOperationText = "No Operation Selected";
inline constexpr const char* kNoDiskOperationText = "No Disk Operation Selected";
inline constexpr const char* kReversionWrongText = "Reversion String Wrong";
inline constexpr const char* kReversionPointText = "Reversion Should Be *.**";
inline constexpr const char* kPidWrongText = "PID String Wrong";
inline constexpr const char* kVidWrongText = "VID String Wrong";
inline constexpr const char* kNoVerifyItemText = "No Verify Item Selected";
inline constexpr const char* kSelectOperationText = "Select an operation";
inline constexpr const char* kChooseFirmwareText = "Choose firmware file";
using records::kSerialsNotSavedText;

// Enabled states the rules change (every other control stays enabled), and
// the texts of the labels that follow the values.
struct MpPageStates {
    bool setupType = true;
    bool serialType = true;
    bool spiSize = true;
    bool vid = true;
    bool pid = true;
    bool reversion = true;
    bool manufacturer = true;
    bool product = true;
    bool serialText = true;
    bool range = true;
    bool fwChooser = true;
    bool isoChooser = true;
    bool vodd = true;
    bool voddSize = true;
    bool diskBuffer = true;
    bool usbType = true;
    bool thresholds = true;  // read/write minimum and the two data sizes
    bool format = true;
    bool copyFile = true;
    bool diskLabel = true;
    bool gpt = true;
    bool fat32 = true;
    bool verifyItems = true;  // the eight verify item boxes
    // "Save As", "Delete" and "Setting": shown and enabled together.
    bool engineeringButtons = false;

    records::SerialCharset serialMode = records::SerialCharset::kUnrestricted;
    std::string serialLabel = "Serial Number";
    std::string manufacturerLabel = "Manufactory (31)";
    std::string productLabel = "Product (31)";
    std::string serialLengthLabel = "0";
    std::string recommendedReadLabel;
    std::string recommendedWriteLabel;
};

class MpConfigPageModel {
  public:
    // Initialisation: the lists, the chooser from "<workDir>/Profile", the
    // LastUsed profile (or the first), its load and the rules. The report
    // flag starts at 0.
    MpConfigPageModel(platform::Services services, station::NotificationSink& sink,
                      std::string workDir);

    config::MpProfile& values() { return values_; }
    const config::MpProfile& values() const { return values_; }
    const MpPageStates& states() const { return states_; }
    const ProfileChooser& chooser() const { return chooser_; }
    // The current profile; "" when none (or its name was refused).
    const std::string& currentProfileName() const { return currentName_; }
    // Its file, "" when there is no current profile.
    std::string currentProfilePath() const;
    const std::string& workDir() const { return workDir_; }
    // Where the page's red lines go; the editors it opens post theirs there.
    station::NotificationSink& sink() { return sink_; }
    bool reportFlag() const { return reportFlag_; }
    // "Fail to write Profile/NAME.ini: REASON" of the last Save or Save As
    // that failed, "" after one that worked: the page shows it where the
    // operator clicked, besides the red line.
    const std::string& saveFailure() const { return saveFailure_; }
    std::uint32_t chipCode() const { return chipCode_; }
    const chip::ChipData& chipData() const { return chipData_; }

    // --- operator actions -------------------------------------------------
    void chooseProfile(int index);
    // "Save": false (with the "Please enter a profile name" box) when there
    // is no current profile.
    bool save();
    // "Save As" confirmed with the path the file dialog gave: its file name
    // is saved in the Profile folder whatever folder the dialog showed; the
    // chooser gains the name and stays on the current profile.
    bool saveAs(const std::string& chosenPath);
    // "Delete": removes the selected profile's file and loads the first
    // remaining one.
    bool deleteProfile();
    // "Setting": saves first; true when the editor may open on
    // currentProfileName() (possibly none: its Save then writes nothing) and
    // chipCode(). Call advancedSettingClosed() after.
    bool openAdvancedSetting();
    void advancedSettingClosed();

    void chooseSetupType(int index);
    void chooseSerialType(int index);
    void chooseUsbType(int index);
    // The six boxes with rules: "Update Chip", "Verify Chip", "Disk
    // Operation", "Initialize Disk and Format", "Virtual ODD", "Test Disk
    // Performance". Other boxes and fields are set through values().
    enum class RuleBox {
        kUpdateChip,
        kVerifyChip,
        kDiskOperation,
        kFormat,
        kVirtualOdd,
        kDiskPerformance
    };
    void clickRuleBox(RuleBox box, bool ticked);
    // The operator's edit of the serial text, filtered by the current mode
    // and cut to the box's limit.
    void editSerialText(const std::string& text);
    void chooseFirmwareFile(const std::string& fullPath);
    void chooseImageFile(const std::string& fullPath);
    void chooseCopyFile(const std::string& fullPath);

    // --- messages ---------------------------------------------------------
    // UM_REFRESH_PROFILE: posts the ten-text summary (kProfileSummary).
    void publish();
    // UM_CHIP_CODE; used at the next application of the setup rules.
    void setChipCode(std::uint32_t code) { chipCode_ = code; }
    void engineeringGesture(int hitTestCode);
    // UM_BUILD_RUN_REQUEST: the request, or nullopt for an abort (its red
    // line already posted while the report flag is 1). Uses up no serial
    // number: that is commitSerialAdvance, once nothing can refuse the run.
    std::optional<station::RunRequest> buildRunRequest(std::uint32_t modeBits,
                                                       std::int32_t deviceCount);
    // The START step that uses up this run's serial numbers, called last
    // before the run starts (records::SerialAllocator::commit, over the
    // profile file): for an update with an increasing serial type, Range
    // drops by `count` and the serial text moves past the run's serials, and
    // both reach the profile file (one atomic replace) before any worker
    // starts, so no crash can hand them out again. Returns 0, or the errno of
    // the failed write: the page then keeps its old values and posts the
    // failure and kSerialsNotSavedText, and the run must not start. With a
    // line link the serials are reserved from the line's database first; a
    // refusal there (database not usable, Range short) posts its red line
    // and returns ENOLINK or ERANGE. Only the request last built with Update
    // Chip uses up serials.
    int commitSerialAdvance(std::int32_t count);
    // The page closes at exit: save as "Save" does, remember the profile.
    void close();

    // The line that owns the counting serials; nullptr (the default) keeps
    // them in the profile file alone.
    void setLineLink(station::LineLink* link) { serials_.setLineLink(link); }
    // After a commit that took the run's serials from the line, or from a
    // larger counter another program left in the profile: the first of
    // them, which replaces the request's serial start.
    const std::optional<std::string>& lineSerialStart() const { return serials_.runSerialStart(); }

    // The rules, as the page applies them after a load.
    void applyCheckBoxRules();

  private:
    void selectProfile(int index);
    void load();
    void applySetupRules();
    void applySerialTypeRules();
    void refreshLabels();
    // Writes `values` as "<fileName>" in the Profile folder; a failure posts
    // its red line. Returns 0 or the errno of the failure.
    // Over the current profile only the keys changed since it was read are
    // written, and the page then reloads what the file holds.
    int saveTo(const std::string& fileName, int chooserIndex, const config::MpProfile& values);
    // Where another program moved the profile's serial counter since the
    // page read it (`onDisk` is the file's now): posts the red lines and
    // takes the larger counter (and the smaller range) into `values`; true
    // when it did.
    bool reconcileSerial(config::MpProfile& values, const config::StoredSerial& onDisk);
    void alert(const std::string& text);
    // `rangeFromLine`: the line's database checks the Range, not the file.
    const char* pageCheck(std::int32_t deviceCount, bool rangeFromLine) const;
    class ProfileCounterFile;
    chip::ChipCheckRequest chipCheckRequest() const;
    station::RunRequest fillRequest(std::uint32_t modeBits) const;

    platform::Services services_;
    station::NotificationSink& sink_;
    std::string workDir_;
    std::string profileFolder_;
    config::OtherIni otherIni_;
    ProfileChooser chooser_;
    std::string currentName_;
    config::MpProfile values_;
    // The current profile's keys as last read from or written to its file.
    config::MpProfile readBack_;
    MpPageStates states_;
    bool reportFlag_ = false;
    std::string saveFailure_;
    std::uint32_t chipCode_ = 0;
    chip::ChipData chipData_;
    records::SerialAllocator serials_{sink_};
};

}  // namespace qv::pages
