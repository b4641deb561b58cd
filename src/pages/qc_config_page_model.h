// SPDX-License-Identifier: Apache-2.0
#pragma once
// The QC configure page without its widgets: the QC profile chooser, the QC
// type, the fifteen values of the three disk types, the enable rule, and
// the QC request handed over at every run start.
#include <cstdint>
#include <string>

#include "config/other_ini.h"
#include "pages/profile_chooser.h"
#include "platform/ini_store.h"
#include "station/notifications.h"
#include "station/run_request.h"

namespace qv::pages {

inline constexpr int kQcTypeCount = 2;  // "Test Disk Speed", "Check Disk Size"

class QcConfigPageModel {
  public:
    // Page opened: makes "<workDir>/QC Profile" when missing, fills the
    // chooser, restores the LastUsed profile and QC type, loads the profile.
    QcConfigPageModel(platform::IniStore& ini, station::NotificationSink& sink,
                      std::string workDir);

    station::QcSettings& values() { return values_; }
    const station::QcSettings& values() const { return values_; }
    int qcType() const { return qcType_; }
    // The twelve number boxes; the label boxes are always enabled.
    bool numbersEnabled() const { return qcType_ == station::kQcTypeTestDiskSpeed; }
    const ProfileChooser& chooser() const { return chooser_; }
    // "" when no profile is selected (or its name was refused).
    const std::string& currentProfileName() const { return currentName_; }
    bool engineeringButtons() const { return engineeringButtons_; }
    const std::string& workDir() const { return workDir_; }

    void chooseProfile(int index);
    // Selects (and loads) the profile of that name, adding it to the
    // chooser when its file is new.
    void chooseProfileNamed(const std::string& name);
    void chooseQcType(int index);
    // Nothing happens (false) without a selected profile.
    bool save();
    // The file name of the dialog's path, always inside "QC Profile".
    bool saveAs(const std::string& chosenPath);
    // Deletes the selected profile and loads the first remaining one.
    bool deleteProfile();
    void engineeringGesture(int hitTestCode);

    // UM_BUILD_QC_REQUEST: the block, after LastUsed and the profile are
    // saved.
    station::QcRunBlock buildQcRequest(std::uint32_t modeBits);
    // The page closes: LastUsed.
    void close();

  private:
    void selectProfile(int index);
    void load();
    // Writes the page's values as "<fileName>" in the QC Profile folder
    // (over the current profile only the keys changed since it was read);
    // a failure posts its red line.
    bool saveFile(const std::string& fileName);
    void saveLastUsed();
    std::string profilePath(const std::string& name) const;
    // "<workDir>/QC Profile", made when missing.
    void makeFolder() const;

    platform::IniStore& ini_;
    station::NotificationSink& sink_;
    std::string workDir_;
    config::OtherIni otherIni_;
    ProfileChooser chooser_;
    std::string currentName_;
    int qcType_ = station::kQcTypeTestDiskSpeed;
    station::QcSettings values_;
    station::QcSettings readBack_;  // the current profile as last read or written
    bool engineeringButtons_ = false;
};

}  // namespace qv::pages
