#pragma once
// AdSetting: the "Advanced Setting" dialog, a thin view over
// config::AdvancedSettingModel. It opens narrowed to its left and middle
// parts; a right double-click in its top-left corner shows the rest.
#include <QDialog>
#include <cstdint>
#include <map>
#include <string>

#include "config/advanced_setting_model.h"
#include "platform/ini_store.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace qv::ui {

inline constexpr int kAdSettingNarrowWidth = 450;
inline constexpr int kAdSettingWideWidth = 1000;

class AdSetting : public QDialog {
    Q_OBJECT
  public:
    // A failed Save write posts its red line to `sink` (when given).
    AdSetting(platform::IniStore& ini, const std::string& workDir, const std::string& profileName,
              std::uint32_t chipCode, engine::NotificationSink* sink, QWidget* parent = nullptr);

  protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    void build();
    void refresh();
    void onSave();

    config::AdvancedSettingModel model_;
    std::map<std::string, QLineEdit*> texts_;
    std::map<std::string, QCheckBox*> boxes_;
    QComboBox* fwSetupType_ = nullptr;
};

}  // namespace qv::ui
