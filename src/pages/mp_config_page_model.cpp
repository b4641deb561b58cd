// SPDX-License-Identifier: Apache-2.0
#include "pages/mp_config_page_model.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "config/profile_name.h"
#include "config/station_paths.h"
#include "pages/engineering_gesture.h"
#include "pages/profile_checks.h"
#include "platform/clock.h"
#include "platform/text_codec.h"
#include "platform/utf8_path.h"
#include "records/serial_number.h"
#include "station/write_failure.h"

namespace qv::pages {

// The later initialisers read workDir_, not the parameter, which has been moved from by then. This
// relies on workDir_ being declared before profileFolder_ and otherIni_ in the class, because
// members are initialised in declaration order.
MpConfigPageModel::MpConfigPageModel(platform::Services services, station::NotificationSink& sink,
                                     std::string workDir)
    : services_(services),
      sink_(sink),
      workDir_(std::move(workDir)),
      profileFolder_(config::folderIn(workDir_, config::kProfileFolderName)),
      otherIni_(services.ini, config::folderIn(workDir_, config::kOtherIniFileName)) {
    values_.driverPower = 0;
    values_.usbType = 0;
    values_.logFormat = 0;

    // The chooser must be filled before the remembered name is looked up in it, since the lookup
    // result is the index to select.
    chooser_.fill(config::listProfileNames(profileFolder_));
    const std::string remembered = otherIni_.userProfile();
    int index = -1;
    if (!remembered.empty() && !config::isPlainProfileName(remembered)) {
        // Posted directly and not through alert(), which would stay silent because the report flag
        // is still false during construction.
        station::postMessageLine(sink_, config::refusedNameLine(remembered),
                                 station::LineKind::kAlert);
    } else if (!remembered.empty()) {
        index = chooser_.find(remembered);
    }
    // A remembered name that is empty, refused or no longer in the list leaves index at -1, and
    // the first entry is selected instead.
    selectProfile(index < 0 ? 0 : index);
}

std::string MpConfigPageModel::currentProfilePath() const {
    return currentName_.empty()
               ? std::string()
               : config::profileFilePath(workDir_, config::kProfileFolderName, currentName_);
}

// Silent until the first publish() has set the report flag. Lines that must appear regardless of
// the flag call postMessageLine themselves.
void MpConfigPageModel::alert(const std::string& text) {
    if (reportFlag_) {
        station::postMessageLine(sink_, text, station::LineKind::kAlert);
    }
}

// The constructor, chooseProfile and deleteProfile all switch profiles through here, so the name
// check and the load cannot be skipped. Values on the page that were not saved before the call are
// replaced by the load.
void MpConfigPageModel::selectProfile(int index) {
    chooser_.select(index);
    currentName_ = chooser_.selectedText();
    if (!currentName_.empty() && !config::isPlainProfileName(currentName_)) {
        // Shown whatever the report flag: the operator must learn why the
        // page shows an empty profile.
        station::postMessageLine(sink_, config::refusedNameLine(currentName_),
                                 station::LineKind::kAlert);
        // Clearing the name makes currentProfilePath() return "", so the refused name is not used
        // to build a path. save() and buildRunRequest() then treat the page as having no profile,
        // although the chooser still stands on the refused entry.
        currentName_.clear();
    }
    load();
}

void MpConfigPageModel::chooseProfile(int index) {
    selectProfile(index);
}

void MpConfigPageModel::load() {
    config::loadMpProfile(services_.ini, currentProfilePath(), values_);
    readBack_ = values_;
    refreshLabels();
    applyCheckBoxRules();
}

// Must be called after a change to the serial text or the recommended sizes, as the labels are
// copies and do not follow the values by themselves. The serial length counts characters, not
// bytes.
void MpConfigPageModel::refreshLabels() {
    states_.serialLengthLabel = std::to_string(platform::utf8Length(values_.serialText));
    states_.recommendedReadLabel =
        "Recommend Size : " + std::to_string(values_.recommendedReadSize) + " MB";
    states_.recommendedWriteLabel =
        "Recommend Size : " + std::to_string(values_.recommendedWriteSize) + " MB";
}

// --- rules ------------------------------------------------------------------

void MpConfigPageModel::applySetupRules() {
    // Setup type 1 is the one that enables the firmware chooser, and pageCheck asks for a firmware
    // path for the same type.
    states_.fwChooser = values_.setup == 1;
    // The setup list has no entry that allows an image or a virtual ODD.
    states_.isoChooser = false;
    // Clears the value as well as the state, so a Virtual ODD tick does not survive while Update
    // Chip is ticked. Ticking both ends with vodd false, and applyCheckBoxRules then derives the
    // size and buffer fields from that false.
    values_.vodd = false;
    states_.vodd = false;
    states_.voddSize = false;
    states_.diskBuffer = false;
    // The size fields would stay disabled for other chip codes as well; no
    // setup type enables them for any chip, so the code adds nothing here.
}

void MpConfigPageModel::applySerialTypeRules() {
    const auto rules = records::serialTypeRules(values_.serialType);
    if (!rules) {
        return;
    }
    states_.serialLabel = rules->label;
    if (rules->mode) {
        states_.serialMode = *rules->mode;
        values_.serialText = filterSerialText(states_.serialMode, values_.serialText).text;
        states_.serialLengthLabel = std::to_string(platform::utf8Length(values_.serialText));
    }
    states_.serialText = rules->serialTextEnabled;
    states_.range = rules->rangeEnabled;
}

// Recomputes the dependent states from the values, and also clears values whose parent box is off.
// Order matters: the setup and serial type rules come after the general update states because they
// override some of them, and before the Virtual ODD states because they can clear vodd.
void MpConfigPageModel::applyCheckBoxRules() {
    const bool update = values_.chipOperation;
    states_.setupType = update;
    states_.serialType = update;
    states_.spiSize = update;
    states_.vid = update;
    states_.pid = update;
    states_.reversion = update;
    states_.serialText = update;
    // The vendor texts need two conditions: an update, and a profile with useVendorName equal to
    // 1.
    states_.manufacturer = update && values_.useVendorName == 1;
    states_.product = update && values_.useVendorName == 1;
    if (update) {
        applySetupRules();
        applySerialTypeRules();
    }

    states_.usbType = values_.diskPerformance;
    states_.thresholds = values_.diskPerformance;

    if (values_.diskOperation) {
        states_.copyFile = true;
        states_.format = true;
        if (values_.format) {
            states_.diskLabel = true;
            states_.gpt = true;
            states_.fat32 = true;
        } else {
            states_.diskLabel = false;
            // The sub-options of formatting are unticked, not just disabled, so ticking Format
            // again starts without them. The summary also reads fat32, so it goes back to showing
            // "NTFS". The copy tick does not depend on Format and is kept.
            values_.gpt = false;
            values_.fat32 = false;
            states_.gpt = false;
            states_.fat32 = false;
        }
    } else {
        states_.diskLabel = false;
        // Switching Disk Operation off clears the whole group. With format, fat32 and copyFile
        // ticked, one click leaves all three false, and ticking Disk Operation again brings none
        // of them back.
        values_.format = false;
        values_.gpt = false;
        values_.fat32 = false;
        values_.copyFile = false;
        states_.format = false;
        states_.gpt = false;
        states_.fat32 = false;
        states_.copyFile = false;
    }

    // Read after applySetupRules has had its chance to clear vodd; computed earlier, these fields
    // could stay enabled for a box that is no longer ticked.
    states_.voddSize = values_.vodd;
    states_.diskBuffer = values_.vodd;

    states_.verifyItems = values_.verifyChip;
}

void MpConfigPageModel::chooseSetupType(int index) {
    // An index outside the list, such as -1 from a list with no selection, is stored as
    // kNoSelection. pageCheck refuses a negative setup type when a chip operation is asked for.
    values_.setup = index >= 0 && index < config::kSetupTypeCount ? index : config::kNoSelection;
    applySetupRules();
}

void MpConfigPageModel::chooseSerialType(int index) {
    values_.serialType =
        index >= 0 && index < config::kSerialTypeCount ? index : config::kNoSelection;
    applySerialTypeRules();
}

void MpConfigPageModel::chooseUsbType(int index) {
    values_.usbType = index >= 0 && index < config::kUsbTypeCount ? index : config::kNoSelection;
    // The new type has to be in values_ before this call, because values_ is the argument that
    // carries it. The labels are refreshed afterwards since they show the recommended sizes.
    config::loadUsbThresholds(services_.ini, currentProfilePath(), values_);
    refreshLabels();
}

// Stores the tick and then reruns the complete rule set, because one box can affect the others;
// Update Chip, for instance, also clears Virtual ODD.
void MpConfigPageModel::clickRuleBox(RuleBox box, bool ticked) {
    switch (box) {
        case RuleBox::kUpdateChip:
            values_.chipOperation = ticked;
            break;
        case RuleBox::kVerifyChip:
            values_.verifyChip = ticked;
            break;
        case RuleBox::kDiskOperation:
            values_.diskOperation = ticked;
            break;
        case RuleBox::kFormat:
            values_.format = ticked;
            break;
        case RuleBox::kVirtualOdd:
            values_.vodd = ticked;
            break;
        case RuleBox::kDiskPerformance:
            values_.diskPerformance = ticked;
            break;
    }
    applyCheckBoxRules();
}

void MpConfigPageModel::editSerialText(const std::string& text) {
    values_.serialText = platform::utf8Prefix(filterSerialText(states_.serialMode, text).text,
                                              config::kSerialTextLimit);
    states_.serialLengthLabel = std::to_string(platform::utf8Length(values_.serialText));
}

void MpConfigPageModel::chooseFirmwareFile(const std::string& fullPath) {
    // The stored path and its local flag belong together: chipCheckRequest passes both on, and
    // changing one alone would make the path be read in the wrong way.
    const config::StoredPath stored = config::storeChosenPath(workDir_, fullPath);
    values_.fwPath = stored.path;
    values_.localFw = stored.local;
}

void MpConfigPageModel::chooseImageFile(const std::string& fullPath) {
    const config::StoredPath stored = config::storeChosenPath(workDir_, fullPath);
    values_.isoPath = stored.path;
    values_.localIso = stored.local;
}

void MpConfigPageModel::chooseCopyFile(const std::string& fullPath) {
    // Kept exactly as given; unlike the firmware and image paths, it has no local flag.
    values_.copyPath = fullPath;
}

// --- files --------------------------------------------------------------------

bool MpConfigPageModel::save() {
    if (currentName_.empty()) {
        station::postMessageBox(sink_, kEnterProfileNameText);
        return false;
    }
    return saveTo(currentName_ + ".ini", chooser_.selection(), values_) == 0;
}

bool MpConfigPageModel::saveAs(const std::string& chosenPath) {
    if (!states_.engineeringButtons) {
        return false;
    }
    std::string fileName = config::lastPathComponent(chosenPath);
    const std::string name = config::profileNameOfFile(fileName);
    if (!config::isPlainProfileName(name)) {
        station::postMessageLine(sink_, config::refusedNameLine(name), station::LineKind::kAlert);
        return false;
    }
    fileName = config::withProfileExtension(fileName);
    // A new station has no Profile/ until its first profile is saved. Only
    // a new file makes it: a profile whose folder went away is not written
    // anew without the keys it had.
    std::error_code folderError;
    std::filesystem::create_directories(platform::pathFromUtf8(profileFolder_), folderError);
    const bool written = saveTo(fileName, chooser_.selection(), values_) == 0;
    if (chooser_.find(name) < 0) {
        chooser_.add(name);
    }
    return written;
}

bool MpConfigPageModel::deleteProfile() {
    if (!states_.engineeringButtons) {
        return false;
    }
    if (chooser_.selection() < 0) {
        // When the chooser has no selection, the current profile is taken as the one to delete.
        chooser_.select(chooser_.find(currentName_));
    }
    const int index = chooser_.selection();
    if (index < 0) {
        return false;
    }
    const std::string name = chooser_.selectedText();
    // Checked again because selectProfile leaves the chooser on a refused entry; without this test
    // that name would go into the path to delete. The name is read before the entry is removed, as
    // the selection no longer stands for it afterwards.
    if (!config::isPlainProfileName(name)) {
        station::postMessageLine(sink_, config::refusedNameLine(name), station::LineKind::kAlert);
        return false;
    }
    chooser_.remove(index);
    const bool removed = config::deleteProfileFile(
        config::profileFilePath(workDir_, config::kProfileFolderName, name));
    // Loads another profile even when the file could not be removed; the return value tells the
    // caller which of the two happened.
    selectProfile(0);
    return removed;
}

bool MpConfigPageModel::openAdvancedSetting() {
    if (!states_.engineeringButtons) {
        return false;
    }
    // Saving first matters because advancedSettingClosed() reloads the profile file, and edits
    // held only on the page would be lost at that point.
    save();
    // With no profile the editor still opens, on nothing: its Save writes
    // nothing.
    return true;
}

void MpConfigPageModel::advancedSettingClosed() {
    // The page takes over what the editor wrote to the file, and the rules are applied to the new
    // values.
    load();
}

void MpConfigPageModel::engineeringGesture(int hitTestCode) {
    states_.engineeringButtons = engineeringButtonsAfter(hitTestCode, states_.engineeringButtons);
}

void MpConfigPageModel::close() {
    save();
    if (const int error = otherIni_.setUserProfile(currentName_)) {
        station::postWriteFailure(sink_, config::kOtherIniFileName, error);
    }
}

// --- publishing ----------------------------------------------------------------

chip::ChipCheckRequest MpConfigPageModel::chipCheckRequest() const {
    // Takes a snapshot of the page for the chip code. publish() and buildRunRequest() both start
    // from it, so the shown firmware version and the run are based on the same fields.
    chip::ChipCheckRequest request;
    request.chipCode = chipCode_;
    request.profilePath = currentProfilePath();
    request.settings.vidText = values_.vid;
    request.settings.pidText = values_.pid;
    request.settings.manufacturerText = values_.manufacturer;
    request.settings.productText = values_.product;
    request.settings.revisionText = values_.reversion;
    request.settings.driverStrengthIndex = values_.driverPower;
    request.settings.spiSizeIndex = values_.spiSize;
    request.settings.virtualOdd = values_.vodd;
    request.settings.virtualOddSizeMb = values_.voddSize;
    request.settings.setupType = values_.setup;
    request.updateChip = values_.chipOperation;
    request.verifyChip = values_.verifyChip;
    request.fwPathText = values_.fwPath;
    request.localFw = values_.localFw == 1;
    request.workDir = workDir_;
    request.reportFailures = reportFlag_;
    return request;
}

void MpConfigPageModel::publish() {
    // Every refresh re-reads the firmware file, silently, so the version shown
    // follows the file the operator picked; a run keeps the buffer it took.
    chip::ChipCheckRequest silent = chipCheckRequest();
    silent.reportFailures = false;
    chip::checkFirmwareFile(silent, chipData_, services_.ini, sink_);
    reportFlag_ = true;
    station::ProfileSummary summary;
    std::string serial = values_.serialText;
    if (values_.serialType == static_cast<int>(records::SerialType::kDate)) {
        const platform::CalendarTime now = services_.clock.localTime();
        char date[32];
        std::snprintf(date, sizeof date, "%04d%02d%02d", now.year, now.month, now.day);
        serial = date;
    }
    summary.texts = {values_.productString,
                     values_.vid,
                     values_.pid,
                     values_.product,
                     values_.manufacturer,
                     values_.reversion,
                     serial,
                     chipData_.fwVersionText,
                     values_.diskLabel,
                     values_.fat32 ? "FAT32" : "NTFS"};
    sink_.post({station::WindowMessage::kProfileSummary, std::move(summary)});
}

// --- run start -----------------------------------------------------------------

const char* MpConfigPageModel::pageCheck(std::int32_t deviceCount, bool rangeFromLine) const {
    const std::vector<const char*> problems = mpPageProblems(values_, deviceCount, rangeFromLine);
    return problems.empty() ? nullptr : problems.front();
}

station::RunRequest MpConfigPageModel::fillRequest(std::uint32_t modeBits) const {
    station::RunRequest r;
    r.logFormat = static_cast<station::LogFormat>(values_.logFormat);
    r.logNaming = values_.logNaming;
    r.productLabel = values_.productString;
    r.profileName = currentName_;
    if ((modeBits & station::kModeMp) == 0) {
        return r;
    }
    const config::MpProfile& v = values_;
    if (v.chipOperation) {
        r.operations |= station::kOperationUpdateChip;
    }
    if (v.verifyChip) {
        r.operations |= station::kOperationVerifyChip;
    }
    r.fwPath = chipData_.fwPath;
    r.settingImage = chipData_.image;
    r.serialStart = v.serialText;
    r.setupType = static_cast<station::SetupType>(v.setup);
    r.serialType = static_cast<station::SerialType>(v.serialType);
    r.fwAddress = chipData_.fwAddress;
    r.fwData = chipData_.fwData;
    r.fwLength = chipData_.fwLength;
    r.setupTypeCopy = r.setupType;
    r.vidText = v.vid;
    r.pidText = v.pid;
    r.productText = v.product;
    r.manufacturerText = v.manufacturer;
    r.revisionText = v.reversion;
    r.serialText = v.serialText;
    r.fwVersionText = chipData_.fwVersionText;
    r.verifyChip = v.verifyChip ? 1 : 0;
    if (v.verifyChip) {
        r.verifyItems = (v.verifyVid ? station::kVerifyVid : 0) |
                        (v.verifyPid ? station::kVerifyPid : 0) |
                        (v.verifyReversion ? station::kVerifyRevision : 0) |
                        (v.verifyFw ? station::kVerifyFirmware : 0) |
                        (v.verifySn ? station::kVerifySerial : 0) |
                        (v.verifySetting ? station::kVerifySetting : 0);
    }
    r.diskOperation = v.diskOperation ? 1 : 0;
    r.volumeLabel = v.diskLabel;
    if (v.diskOperation) {
        if (v.format) {
            r.diskOperations |= station::kDiskFormat | (v.fat32 ? station::kDiskFat32 : 0) |
                                (v.gpt ? station::kDiskGpt : 0);
        }
        if (v.copyFile) {
            r.diskOperations |= station::kDiskCopyFile;
        }
    }
    r.diskPerformance = v.diskPerformance ? 1 : 0;
    r.perfReadMinimum = v.readMinimum;
    r.perfWriteMinimum = v.writeMinimum;
    r.perfReadSize = v.readSize;
    r.perfWriteSize = v.writeSize;
    r.virtualDrive = v.vodd ? 1 : 0;
    r.virtualDriveSizeMb = v.voddSize;
    r.bufferSizeMb = v.diskBuffer;
    r.storedIsoPath = v.isoPath;
    if (v.copyFile) {
        r.copyPath = v.copyPath;
    }
    return r;
}

std::optional<station::RunRequest> MpConfigPageModel::buildRunRequest(std::uint32_t modeBits,
                                                                      std::int32_t deviceCount) {
    serials_.arm(false);
    save();
    if (currentName_.empty()) {
        alert(kNoProfileSelectedText);
        return std::nullopt;
    }
    if (values_.logNaming < 0) {
        alert(kSelectLogFileNameText);
        return std::nullopt;
    }
    if (values_.logFormat < 0) {
        alert(kSelectLogFormatText);
        return std::nullopt;
    }
    if ((modeBits & station::kModeMp) == 0) {
        return fillRequest(modeBits);
    }
    if (const char* failure = pageCheck(
            deviceCount, serials_.countsOnLine(values_.serialType, values_.chipOperation))) {
        alert(failure);
        return std::nullopt;
    }
    if (chip::prepareChipProgramming(chipCheckRequest(), chipData_, services_.ini, sink_) != 0) {
        return std::nullopt;
    }
    station::RunRequest request = fillRequest(modeBits);
    // Only a run that writes chips uses up serial numbers at its commit.
    serials_.arm((request.operations & station::kOperationUpdateChip) != 0);
    return request;
}

// The allocator's view of the current profile's file.
class MpConfigPageModel::ProfileCounterFile final : public records::SerialCounterFile {
  public:
    explicit ProfileCounterFile(MpConfigPageModel& page) : page_(page) {}

    bool takeOthersAdvance(records::SerialCounter& counter) override {
        config::MpProfile values = page_.values_;
        values.serialText = counter.next;
        values.serialRange = counter.range;
        if (!page_.reconcileSerial(values, config::readStoredSerial(page_.services_.ini,
                                                                    page_.currentProfilePath()))) {
            return false;
        }
        counter = {values.serialText, values.serialRange};
        return true;
    }
    int store(const records::SerialCounter& counter) override {
        if (page_.currentName_.empty()) {
            return EINVAL;  // no profile to store them in
        }
        config::MpProfile next = page_.values_;
        next.serialText = counter.next;
        next.serialRange = counter.range;
        return page_.saveTo(page_.currentName_ + ".ini", page_.chooser_.selection(), next);
    }
    void keepLineCounter(const records::SerialCounter& counter) override {
        page_.values_.serialText = counter.next;
        page_.values_.serialRange = counter.range;
        page_.save();
    }

  private:
    MpConfigPageModel& page_;
};

int MpConfigPageModel::commitSerialAdvance(std::int32_t count) {
    records::SerialCounter counter{values_.serialText, values_.serialRange};
    ProfileCounterFile file(*this);
    const int error = serials_.commit(
        {currentName_, values_.serialType, values_.chipOperation, count}, counter, file);
    values_.serialText = counter.next;
    values_.serialRange = counter.range;
    if (error == 0) {
        states_.serialLengthLabel = std::to_string(platform::utf8Length(values_.serialText));
    }
    return error;
}

}  // namespace qv::pages
