#pragma once
// Help > Statistics: the line's yield, failure reasons and speeds from the
// result tables, for today or a chosen range, as charts.
#include <QtCore/QDate>
#include <QtWidgets/QDialog>

#include "records/result_source.h"

class QChartView;
class QDateEdit;
class QLabel;
class QRadioButton;
class QTabWidget;
class QVBoxLayout;

namespace qv::ui {

class StatisticsDialog : public QDialog {
    Q_OBJECT
  public:
    StatisticsDialog(records::ResultSource& source, QDate today, QWidget* parent = nullptr);

    // Reads the source again for the chosen days and redraws.
    void refresh();

  private:
    records::ResultSource& source_;
    QDate today_;
    QRadioButton* todayButton_;
    QRadioButton* rangeButton_;
    QDateEdit* fromEdit_;
    QDateEdit* toEdit_;
    QLabel* outlierLabel_;
    QLabel* summaryLabel_;
    QTabWidget* tabs_;
};

}  // namespace qv::ui
