// SPDX-License-Identifier: Apache-2.0
#pragma once
// Help > Statistics: the line's yield, failure reasons and speeds from the
// result tables, for today or a chosen range, as charts.
#include <QtCore/QDate>
#include <QtWidgets/QDialog>
#include <atomic>
#include <memory>
#include <thread>

#include "records/result_source.h"
#include "records/result_statistics.h"

class QChartView;
class QDateEdit;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QRadioButton;
class QTabWidget;
class QVBoxLayout;

namespace qv::ui {

class StatisticsDialog : public QDialog {
    Q_OBJECT
  public:
    StatisticsDialog(records::ResultSource& source, QDate today, QWidget* parent = nullptr);

    ~StatisticsDialog() override;

    // Reads the source again for the chosen days on a worker thread, the
    // window staying live, and redraws when it has done (a refresh asked
    // meanwhile follows at once).
    void refresh();
    // True while the worker reads; for tests that wait for the charts.
    bool busy() const { return worker_.joinable(); }
    // The rows read so far by the current worker.
    long rowsRead() const { return rowsRead_.load(); }

  Q_SIGNALS:
    void shown();  // the charts of the last refresh are on the dialog

  private:
    void startWorker();
    void showStatistics(const records::Statistics& stats, int error);

    records::ResultSource& source_;
    QDate today_;
    QRadioButton* todayButton_;
    QRadioButton* rangeButton_;
    QDateEdit* fromEdit_;
    QDateEdit* toEdit_;
    QLabel* outlierLabel_;
    QLabel* summaryLabel_;
    QTabWidget* tabs_;
    QProgressBar* progress_;
    QPushButton* showButton_;
    QTimer* progressTimer_;
    std::atomic<long> rowsRead_{0};
    bool pending_ = false;
    std::thread worker_;
};

}  // namespace qv::ui
