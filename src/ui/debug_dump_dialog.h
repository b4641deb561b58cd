#pragma once
// DebugDumpDialog: the "Debug" dialog over records::DebugDumpModel. Each dump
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
    DebugDumpDialog(records::DebugDumpModel::FlashReader reader, const QString& copyFilePath,
                    QWidget* parent = nullptr);
    records::DebugDumpModel& model() { return model_; }

  private:
    void showLines();

    records::DebugDumpModel model_;
    QLineEdit* address_;
    QComboBox* list_;
    QPushButton* compare_;
    QPushButton* copy_;
    QListWidget* dump_;
    QLineEdit* status_;
};

}  // namespace qv::ui
