// SPDX-License-Identifier: Apache-2.0
#pragma once
// QcConfigPage: the QC configure page, a thin view over
// pages::QcConfigPageModel. Edits go into the model as they are typed, so
// the QC request of a run start holds what the page shows.
#include <QWidget>
#include <array>

#include "pages/qc_config_page_model.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace qv::ui {

class ProfileChooserBox;

inline constexpr const char* kQcConfigPageTitle = " QC Configure Page ";

class QcConfigPage : public QWidget {
    Q_OBJECT
  public:
    explicit QcConfigPage(pages::QcConfigPageModel& model, QWidget* parent = nullptr);
    // Re-reads the model into the widgets.
    void refresh();

  private:
    void build();
    void onSaveAs();

    // One disk type's row: label, minimum read, read size, minimum write,
    // write size.
    struct Row {
        QLineEdit* label = nullptr;
        std::array<QLineEdit*, 4> numbers{};
    };

    pages::QcConfigPageModel& model_;
    QComboBox* qcType_ = nullptr;
    ProfileChooserBox* profiles_ = nullptr;
    std::array<Row, 3> rows_{};
    QPushButton* save_ = nullptr;
    QPushButton* saveAs_ = nullptr;
    QPushButton* delete_ = nullptr;
};

}  // namespace qv::ui
