// SPDX-License-Identifier: Apache-2.0
#pragma once
// AdvancedSettingDialog: the "Advanced Setting" dialog, a thin view over
// pages::AdvancedSettingModel. It opens narrowed to its left and middle
// parts; a right double-click in its top-left corner shows the rest. The
// columns are laid out by measuring their captions in the font in use.
#include <QDialog>
#include <cstdint>
#include <map>
#include <string>

#include "pages/advanced_setting_model.h"
#include "platform/ini_store.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace qv::ui {

inline constexpr int kAdvancedSettingNarrowWidth = 450;
inline constexpr int kAdvancedSettingWideWidth = 1000;

class AdvancedSettingDialog : public QDialog {
    Q_OBJECT
  public:
    // A failed Save write posts its red line to `sink` (when given).
    AdvancedSettingDialog(platform::IniStore& ini, const std::string& workDir,
                          const std::string& profileName, std::uint32_t chipCode,
                          station::NotificationSink* sink, QWidget* parent = nullptr);

    // The narrow width shows the left and middle parts, the wide one all;
    // at least 450 and 1000 pixels, more when the font in use needs it.
    int narrowWidth() const { return narrowWidth_; }
    int wideWidth() const { return wideWidth_; }
    // The controls, laid out at their own size inside the dialog's scroll
    // area (the dialog is never larger than its screen).
    QWidget* content() const { return content_; }

  protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    struct Layout;
    // The parts left to right; each build function returns the right edge
    // of what it placed, and the widths are set where their part ends.
    void build();
    int buildProfileLine(const Layout& layout);
    int buildMotorGroup(const Layout& layout);
    int buildFieldColumns(const Layout& layout);
    int buildTables(const Layout& layout);
    void buildAdvancedGroup(const Layout& layout, int leftRight);
    int buildXromGroup(const Layout& layout);
    void buildOldColumn(const Layout& layout, int columnX);
    void connectEdits();
    // Moves the controls into a scroll area that fills the dialog.
    void wrapInScrollArea();
    void showWide(bool wide);
    QLineEdit* addField(const std::string& key, int kind);
    QCheckBox* addBox(const std::string& key, QCheckBox* box);
    void refresh();
    void onSave();

    pages::AdvancedSettingModel model_;
    std::map<std::string, QLineEdit*> texts_;
    std::map<std::string, QCheckBox*> boxes_;
    QComboBox* fwSetupType_ = nullptr;
    int narrowWidth_ = kAdvancedSettingNarrowWidth;
    int wideWidth_ = kAdvancedSettingWideWidth;
    int contentHeight_ = 0;
    QWidget* content_ = nullptr;
};

}  // namespace qv::ui
