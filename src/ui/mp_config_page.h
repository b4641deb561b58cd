// SPDX-License-Identifier: Apache-2.0
#pragma once
// MpConfigPage: the MP configure page, a thin view over
// pages::MpConfigPageModel. Every control writes its value into the model
// as the operator changes it, and refresh() shows the model again, so a run
// start or a save always sees what the page shows.
#include <QList>
#include <QWidget>

#include "pages/mp_config_page_model.h"
#include "platform/ini_store.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qv::ui {

class DialogUnits;
class ProfileChooserBox;
class HexEdit;
class PathField;
class SerialEdit;

inline constexpr const char* kMpConfigPageTitle = " MP Configure Page ";

class MpConfigPage : public QWidget {
    Q_OBJECT
  public:
    MpConfigPage(pages::MpConfigPageModel& model, platform::IniStore& ini,
                 QWidget* parent = nullptr);
    // Re-reads the model into the widgets.
    void refresh();

  private:
    // The page is built, connected and shown group by group, top left to
    // bottom right.
    void build();
    void buildChipGroup(const DialogUnits& du);
    void buildVerifyGroup(const DialogUnits& du);
    void buildPaths(const DialogUnits& du);
    void buildMainGroup(const DialogUnits& du);
    void buildButtons(const DialogUnits& du);
    QList<QWidget*> buildDiskControls(const DialogUnits& du);
    QList<QWidget*> buildPerformanceControls(const DialogUnits& du);
    void connectControls();
    void connectBoxes();
    void connectLists();
    void connectEdits();
    void connectButtons();
    void showChipGroup(const config::MpProfile& v, const pages::MpPageStates& s);
    void showVerifyGroup(const config::MpProfile& v, const pages::MpPageStates& s);
    void showPathsAndMain(const config::MpProfile& v, const pages::MpPageStates& s);
    void showDiskControls(const config::MpProfile& v, const pages::MpPageStates& s);
    void onSaveAs();
    void onSetting();
    void onPower();
    void chooseFile(int buttonId);
    // After an action: the model has changed, the widgets follow.
    template <typename Action>
    void act(Action action) {
        action();
        refresh();
    }

    pages::MpConfigPageModel& model_;
    platform::IniStore& ini_;

    // Chip group.
    QCheckBox* updateChip_ = nullptr;
    QComboBox* setupType_ = nullptr;
    QComboBox* spiSize_ = nullptr;
    QLabel* manufacturerLabel_ = nullptr;
    QLineEdit* manufacturer_ = nullptr;
    QLineEdit* reversion_ = nullptr;
    QLabel* productLabel_ = nullptr;
    QLineEdit* product_ = nullptr;
    HexEdit* vid_ = nullptr;
    QComboBox* serialType_ = nullptr;
    HexEdit* pid_ = nullptr;
    QLabel* serialLabel_ = nullptr;
    SerialEdit* serialText_ = nullptr;
    QLabel* serialLength_ = nullptr;
    QLineEdit* range_ = nullptr;

    // Verify group.
    QCheckBox* verifyChip_ = nullptr;
    QCheckBox* verifyProduct_ = nullptr;
    QCheckBox* verifyManufacturer_ = nullptr;
    QCheckBox* verifyVid_ = nullptr;
    QCheckBox* verifyPid_ = nullptr;
    QCheckBox* verifySn_ = nullptr;
    QCheckBox* verifyReversion_ = nullptr;
    QCheckBox* verifyFw_ = nullptr;
    QCheckBox* verifySetting_ = nullptr;

    // Paths.
    PathField* fwPath_ = nullptr;
    QPushButton* fwChooser_ = nullptr;
    PathField* isoPath_ = nullptr;
    QPushButton* isoChooser_ = nullptr;

    // "M A I N".
    ProfileChooserBox* profiles_ = nullptr;
    QComboBox* logNaming_ = nullptr;
    QComboBox* logFormat_ = nullptr;
    QLineEdit* productString_ = nullptr;
    QComboBox* driverPower_ = nullptr;

    // Buttons.
    QPushButton* save_ = nullptr;
    QPushButton* saveAs_ = nullptr;
    QPushButton* delete_ = nullptr;
    QPushButton* setting_ = nullptr;
    QPushButton* power_ = nullptr;

    // Hidden disk and performance controls.
    QCheckBox* diskOperation_ = nullptr;
    QCheckBox* format_ = nullptr;
    QCheckBox* gpt_ = nullptr;
    QCheckBox* fat32_ = nullptr;
    QLineEdit* diskLabel_ = nullptr;
    QCheckBox* copyFile_ = nullptr;
    QLineEdit* copyPath_ = nullptr;
    QPushButton* copyChooser_ = nullptr;
    QCheckBox* vodd_ = nullptr;
    QLineEdit* voddSize_ = nullptr;
    QLineEdit* diskBuffer_ = nullptr;
    QCheckBox* diskPerformance_ = nullptr;
    QComboBox* usbType_ = nullptr;
    QLineEdit* readMinimum_ = nullptr;
    QLineEdit* writeMinimum_ = nullptr;
    QLineEdit* readSize_ = nullptr;
    QLineEdit* writeSize_ = nullptr;
    QLabel* recommendedRead_ = nullptr;
    QLabel* recommendedWrite_ = nullptr;
    QLineEdit* maxU2Power_ = nullptr;
    QLineEdit* maxU3Power_ = nullptr;
};

}  // namespace qv::ui
