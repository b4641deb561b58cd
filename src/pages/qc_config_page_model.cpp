// SPDX-License-Identifier: Apache-2.0
#include "pages/qc_config_page_model.h"

#include <filesystem>
#include <system_error>

#include "config/mp_profile.h"
#include "config/profile_name.h"
#include "config/qc_profile.h"
#include "config/station_paths.h"
#include "pages/engineering_gesture.h"
#include "platform/utf8_path.h"
#include "station/write_failure.h"

namespace qv::pages {

namespace {
void postRefusal(station::NotificationSink& sink, const std::string& name) {
    station::postMessageLine(sink, config::refusedNameLine(name), station::LineKind::kAlert);
}
}  // namespace

QcConfigPageModel::QcConfigPageModel(platform::IniStore& ini, station::NotificationSink& sink,
                                     std::string workDir)
    : ini_(ini),
      sink_(sink),
      workDir_(std::move(workDir)),
      otherIni_(ini, config::folderIn(workDir_, config::kOtherIniFileName)) {
    const std::string folder = config::folderIn(workDir_, config::kQcProfileFolderName);
    std::error_code error;
    std::filesystem::create_directory(platform::pathFromUtf8(folder), error);
    chooser_.fill(config::listProfileNames(folder));

    const std::string remembered = otherIni_.qcProfile();
    int index = -1;
    if (!remembered.empty() && !config::isPlainProfileName(remembered)) {
        postRefusal(sink_, remembered);
    } else if (!remembered.empty()) {
        index = chooser_.find(remembered);
    }
    chooseQcType(otherIni_.qcWork());
    selectProfile(index < 0 ? 0 : index);
}

std::string QcConfigPageModel::profilePath(const std::string& name) const {
    return config::profileFilePath(workDir_, config::kQcProfileFolderName, name);
}

void QcConfigPageModel::selectProfile(int index) {
    chooser_.select(index);
    currentName_ = chooser_.selectedText();
    // Only the name is cleared here; the chooser keeps its selection. The empty name is what stops
    // load and save from touching a file.
    if (!currentName_.empty() && !config::isPlainProfileName(currentName_)) {
        postRefusal(sink_, currentName_);
        currentName_.clear();
    }
    load();
}

void QcConfigPageModel::chooseProfile(int index) {
    selectProfile(index);
}

void QcConfigPageModel::chooseProfileNamed(const std::string& name) {
    int index = chooser_.find(name);
    if (index < 0) {
        index = chooser_.add(name);
    }
    selectProfile(index);
}

void QcConfigPageModel::load() {
    if (!currentName_.empty()) {
        values_ = config::loadQcSettings(ini_, profilePath(currentName_));
        readBack_ = values_;
    }
}

bool QcConfigPageModel::saveFile(const std::string& fileName) {
    const std::string path =
        config::folderIn(workDir_, config::kQcProfileFolderName) + "/" + fileName;
    const bool current = !currentName_.empty() && path == profilePath(currentName_);
    const int error = config::saveQcSettings(ini_, path, values_, current ? &readBack_ : nullptr);
    if (error != 0) {
        station::postWriteFailure(sink_, std::string(config::kQcProfileFolderName) + "/" + fileName,
                                  error);
        return false;
    }
    if (current) {
        load();  // keys another program changed and the page did not are the file's
    }
    return true;
}

void QcConfigPageModel::chooseQcType(int index) {
    qcType_ = index >= 0 && index < kQcTypeCount ? index : config::kNoSelection;
}

bool QcConfigPageModel::save() {
    if (currentName_.empty()) {
        return false;
    }
    return saveFile(currentName_ + ".ini");
}

void QcConfigPageModel::makeFolder() const {
    std::error_code error;
    std::filesystem::create_directories(
        platform::pathFromUtf8(config::folderIn(workDir_, config::kQcProfileFolderName)), error);
}

bool QcConfigPageModel::saveAs(const std::string& chosenPath) {
    if (!engineeringButtons_) {
        return false;
    }
    std::string fileName = config::lastPathComponent(chosenPath);
    const std::string name = config::profileNameOfFile(fileName);
    if (!config::isPlainProfileName(name)) {
        postRefusal(sink_, name);
        return false;
    }
    fileName = config::withProfileExtension(fileName);
    // The folder may have gone since the page opened.
    makeFolder();
    const bool written = saveFile(fileName);
    if (chooser_.find(name) < 0) {
        chooser_.add(name);
    }
    return written;
}

bool QcConfigPageModel::deleteProfile() {
    if (!engineeringButtons_) {
        return false;
    }
    const int index = chooser_.selection();
    if (index < 0) {
        return false;
    }
    // The name has to be read before the entry is removed, since removing clears the selection.
    const std::string name = chooser_.selectedText();
    if (!config::isPlainProfileName(name)) {
        postRefusal(sink_, name);
        return false;
    }
    chooser_.remove(index);
    const bool removed = config::deleteProfileFile(profilePath(name));
    // Loading the entry now selected keeps a later Save from writing the
    // deleted profile's values over it.
    selectProfile(0);
    return removed;
}

void QcConfigPageModel::engineeringGesture(int hitTestCode) {
    engineeringButtons_ = engineeringButtonsAfter(hitTestCode, engineeringButtons_);
}

void QcConfigPageModel::saveLastUsed() {
    int error = otherIni_.setQcProfile(currentName_);
    if (error == 0) {
        error = otherIni_.setQcWork(qcType_);
    }
    if (error != 0) {
        station::postWriteFailure(sink_, config::kOtherIniFileName, error);
    }
}

station::QcRunBlock QcConfigPageModel::buildQcRequest(std::uint32_t modeBits) {
    station::QcRunBlock block;
    block.modeBits = modeBits;
    block.qcType = qcType_;
    // The run gets the values on the page, even when no profile is selected and save therefore
    // writes nothing.
    block.settings = values_;
    saveLastUsed();
    save();
    return block;
}

void QcConfigPageModel::close() {
    saveLastUsed();
}

}  // namespace qv::pages
