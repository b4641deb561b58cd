// SPDX-License-Identifier: Apache-2.0
#pragma once
// DebugDumpDialog: the "Debug" dialog over pages::DebugDumpModel. Each dump
// line keeps its text with tabs under Qt::UserRole; the list shows the tab
// stops as spaces.
#include <QDialog>

#include "pages/debug_dump.h"

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace qv::ui {

class DebugDumpDialog : public QDialog {
    Q_OBJECT
  public:
    DebugDumpDialog(pages::DebugDumpModel::FlashReader reader, const QString& copyFilePath,
                    QWidget* parent = nullptr);
    pages::DebugDumpModel& model() { return model_; }

  private:
    void showLines();

    pages::DebugDumpModel model_;
    QLineEdit* address_;
    QComboBox* list_;
    QPushButton* compare_;
    QPushButton* copy_;
    QListWidget* dump_;
    QLineEdit* status_;
};

}  // namespace qv::ui
