// SPDX-License-Identifier: Apache-2.0
#pragma once
// PowerSettingDialog: the "Advanced Power Setting" dialog over a profile's
// PowerSetting section. "Save" stores the values changed since the dialog
// read them and closes (a failed write posts its red line to the sink); Esc
// and the close box close without storing.
#include <QDialog>
#include <array>
#include <string>

#include "config/power_settings.h"
#include "platform/ini_store.h"
#include "station/notifications.h"

namespace qv::ui {

class TwoBitEdit;

// The edits' ids in key order (B1_12 .. B8_78).
inline constexpr std::array<int, config::kPowerValueCount> kPowerEditIds = {
    2001, 2002, 2003, 2004, 2005, 2006, 2007, 2008, 2009, 2010, 2021, 2022, 2023, 2024, 2025, 2026,
    2027, 2028, 2029, 2030, 2031, 2032, 2033, 2034, 2035, 2036, 2037, 2038, 2039, 2040, 2041, 2042};

class PowerSettingDialog : public QDialog {
    Q_OBJECT
  public:
    // An empty profile path (no profile selected) shows zeros and stores
    // nothing.
    // `fileLabel` names the file in a failure's red line.
    PowerSettingDialog(platform::IniStore& ini, std::string profilePath, std::string fileLabel,
                       station::NotificationSink* sink, QWidget* parent = nullptr);

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void onSave();

    platform::IniStore& ini_;
    std::string profilePath_;
    std::string fileLabel_;
    station::NotificationSink* sink_;
    config::PowerSettings readBack_{};
    std::array<TwoBitEdit*, config::kPowerValueCount> edits_{};
};

}  // namespace qv::ui
