// SPDX-License-Identifier: Apache-2.0
#include "ui/statistics_dialog.h"

#include <QtCharts/QChartView>
#include <QtCore/QTimer>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>

#include "ui/dialog_units.h"
#include "ui/statistics_charts.h"

namespace qv::ui {
namespace {

// Shows the statistics of today or of a chosen range, computed off the GUI thread. refresh()
// starts a worker or, while one is active, only notes that another run is wanted. The worker reads
// the source through CountingSource and posts its result back to the dialog's thread. There the
// handler joins the worker, rebuilds labels and tabs through showStatistics(), and starts the next
// run if one was asked for. Widgets are touched on the GUI thread alone; rowsRead_ is the atomic
// counter through which the worker reports progress.
std::int32_t dateNumber(QDate date) {
    return date.year() * 10000 + date.month() * 100 + date.day();
}

QChartView* viewOf(std::unique_ptr<QChart> chart) {
    auto* view = new QChartView(chart.release());  // the view owns its chart
    view->setRenderHint(QPainter::Antialiasing);
    // Small enough for a 1366x768 screen at scale 2; the dialog grows it.
    view->setMinimumSize(320, 160);
    return view;
}

// Counts the rows another source hands over, for the progress line.
class CountingSource final : public records::ResultSource {
  public:
    // Keeps references only. Source and counter must outlive it, and the dialog's destructor waits
    // for the worker for that reason.
    CountingSource(records::ResultSource& inner, std::atomic<long>& rows)
        : inner_(inner), rows_(rows) {}
    int readRows(const records::DateRange& range, const records::RowSink& sink,
                 records::SourceNotes& notes) override {
        return inner_.readRows(
            range,
            [this, &sink](const records::ResultRow& row) {
                // Relaxed order is enough: the number only feeds the progress text, and no other
                // data is read on the strength of it.
                rows_.fetch_add(1, std::memory_order_relaxed);
                sink(row);
            },
            notes);
    }

  private:
    records::ResultSource& inner_;
    std::atomic<long>& rows_;
};

}  // namespace

// The source is read on the worker thread, so it has to stay valid until the dialog is destroyed.
// The constructor already starts the first read.
StatisticsDialog::StatisticsDialog(records::ResultSource& source, QDate today, QWidget* parent)
    : QDialog(parent), source_(source), today_(today) {
    setWindowTitle(QStringLiteral("Statistics"));
    auto* layout = new QVBoxLayout(this);

    outlierLabel_ = new QLabel;
    outlierLabel_->setObjectName(QStringLiteral("outlier"));
    outlierLabel_->setWordWrap(true);
    outlierLabel_->setStyleSheet(
        QStringLiteral("QLabel{background:#fde2e2;color:#8a1c1c;font-weight:bold;padding:6px}"));
    layout->addWidget(outlierLabel_);

    auto* rangeRow = new QHBoxLayout;
    todayButton_ = new QRadioButton(QStringLiteral("Today"));
    rangeButton_ = new QRadioButton(QStringLiteral("From"));
    fromEdit_ = new QDateEdit(today);
    fromEdit_->setObjectName(QStringLiteral("from"));
    toEdit_ = new QDateEdit(today);
    toEdit_->setObjectName(QStringLiteral("to"));
    for (QDateEdit* edit : {fromEdit_, toEdit_}) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        // Choosing a day means the range, not today.
        connect(edit, &QDateEdit::dateChanged, this, [this] { rangeButton_->setChecked(true); });
    }
    auto* show = new QPushButton(QStringLiteral("Show"));
    show->setObjectName(QStringLiteral("show"));
    rangeRow->addWidget(todayButton_);
    rangeRow->addWidget(rangeButton_);
    rangeRow->addWidget(fromEdit_);
    rangeRow->addWidget(new QLabel(QStringLiteral("to")));
    rangeRow->addWidget(toEdit_);
    rangeRow->addWidget(show);
    rangeRow->addStretch();
    layout->addLayout(rangeRow);
    // Set before toggled is connected further down, so it does not start a read; the refresh() at
    // the end of the constructor does.
    todayButton_->setChecked(true);

    summaryLabel_ = new QLabel;
    summaryLabel_->setObjectName(QStringLiteral("summary"));
    summaryLabel_->setWordWrap(true);
    layout->addWidget(summaryLabel_);

    progress_ = new QProgressBar;
    progress_->setObjectName(QStringLiteral("progress"));
    progress_->setRange(0, 0);  // the number of rows is not known before
    progress_->setTextVisible(true);
    progress_->hide();
    layout->addWidget(progress_);
    progressTimer_ = new QTimer(this);
    connect(progressTimer_, &QTimer::timeout, this, [this] {
        progress_->setFormat(QStringLiteral("Reading the result tables: %1 rows").arg(rowsRead()));
    });

    tabs_ = new QTabWidget;
    layout->addWidget(tabs_, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    showButton_ = show;
    connect(show, &QPushButton::clicked, this, &StatisticsDialog::refresh);
    // Fires when Today is switched on and when it is switched off. Picking a day while Today is
    // chosen therefore reloads by way of rangeButton_; with the range already chosen, a new day
    // waits for Show.
    connect(todayButton_, &QRadioButton::toggled, this, &StatisticsDialog::refresh);
    resize(fittedToScreen(*this, QSize(820, 620)));
    refresh();
}

StatisticsDialog::~StatisticsDialog() {
    // The worker reads the source this dialog was given: it ends first. Its
    // queued result dies with the dialog.
    if (worker_.joinable()) {
        worker_.join();
    }
}

void StatisticsDialog::refresh() {
    // worker_ stays joinable until the result handler has joined it, so this also covers a
    // finished read whose result is still queued. Several requests in that time collapse into one
    // more run, which takes the dates as they stand then.
    if (worker_.joinable()) {
        pending_ = true;
        return;
    }
    startWorker();
}

void StatisticsDialog::startWorker() {
    records::DateRange range;
    if (todayButton_->isChecked()) {
        // Days are packed as decimal digits: 5 March 2024 becomes 2024 * 10000 + 3 * 100 + 5 =
        // 20240305, so numeric order is date order.
        range.from = range.to = dateNumber(today_);
    } else {
        range.from = dateNumber(fromEdit_->date());
        range.to = dateNumber(toEdit_->date());
    }
    rowsRead_.store(0);
    progress_->setFormat(QStringLiteral("Reading the result tables"));
    progress_->show();
    progressTimer_->start(100);
    // The range is taken from the widgets beforehand and copied, since the thread must not touch
    // them. worker_ must not be joinable here: assigning to a joinable std::thread ends the
    // program.
    worker_ = std::thread([this, range] {
        CountingSource counted(source_, rowsRead_);
        int error = 0;
        auto stats =
            std::make_shared<records::Statistics>(records::statisticsFrom(counted, range, error));
        // The queued call runs on the dialog's thread. The shared pointer in the closure keeps the
        // statistics alive after the worker's function has returned.
        QMetaObject::invokeMethod(
            this,
            [this, stats, error] {
                // Joined first, because startWorker() below assigns worker_ again. The thread has
                // nothing left to do after posting, so the wait is short.
                worker_.join();
                progressTimer_->stop();
                progress_->hide();
                showStatistics(*stats, error);
                // Cleared before the restart, so a request made during the next read is noted
                // anew. shown() is emitted only when no further run follows.
                if (pending_) {
                    pending_ = false;
                    startWorker();
                } else {
                    Q_EMIT shown();
                }
            },
            Qt::QueuedConnection);
    });
}

void StatisticsDialog::showStatistics(const records::Statistics& stats, int error) {
    QStringList outliers;
    for (const records::SlotOutlier& o : stats.outliers) {
        outliers << QStringLiteral(
                        "Slot %1 fails far more often than the others: %2 % against "
                        "%3 % (one-sided Fisher exact test, p = %4, Bonferroni over "
                        "the slots). Check its port and cable.")
                        .arg(o.slot)
                        .arg(100 * o.failRate, 0, 'f', 1)
                        .arg(100 * o.othersFailRate, 0, 'f', 1)
                        .arg(o.pValue, 0, 'g', 2);
    }
    outlierLabel_->setText(outliers.join(QLatin1Char('\n')));
    outlierLabel_->setVisible(!outliers.isEmpty());

    QString summary = error != 0
                          ? QStringLiteral("The Log folder cannot be read (error %1).").arg(error)
                          : QStringLiteral(
                                "%1 runs, %2 slot results: %3 PASS, %4 FAIL; %5 serial "
                                "numbers used, %6 of them more than once.")
                                .arg(stats.runs)
                                .arg(stats.rows)
                                .arg(stats.pass)
                                .arg(stats.fail)
                                .arg(stats.serialsUsed)
                                .arg(stats.duplicates.size());
    if (stats.notes.tornLines > 0) {
        summary += QStringLiteral(" %1 torn line(s) skipped.").arg(stats.notes.tornLines);
    }
    summaryLabel_->setText(summary);

    while (tabs_->count() > 0) {
        // removeTab() does not delete the page, so it is deleted here, and the charts inside go
        // with it.
        QWidget* page = tabs_->widget(0);
        tabs_->removeTab(0);
        delete page;
    }
    tabs_->addTab(viewOf(makeYieldChart(stats)), QStringLiteral("Yield per slot"));
    tabs_->addTab(viewOf(makeReasonsChart(stats)), QStringLiteral("Failure reasons"));
    auto* speeds = new QWidget;
    auto* speedLayout = new QVBoxLayout(speeds);
    for (auto& chart : makeSpeedCharts(stats)) {
        speedLayout->addWidget(viewOf(std::move(chart)));
    }
    if (speedLayout->count() == 0) {
        speedLayout->addWidget(new QLabel(QStringLiteral("No QC speeds in these days.")));
    }
    auto* scroll = new QScrollArea;
    scroll->setWidget(speeds);
    scroll->setWidgetResizable(true);
    tabs_->addTab(scroll, QStringLiteral("Speeds"));
}

}  // namespace qv::ui
