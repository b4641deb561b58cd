// SPDX-License-Identifier: Apache-2.0
#include "ui/main_window.h"

#include <utility>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QShowEvent>
#include <QSocketNotifier>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <algorithm>

#include "assembly/station_assembly.h"
#include "records/result_table_reader.h"
#include "station/version.h"
#include "ui/barcode_dialog.h"
#include "ui/caption_button.h"
#include "ui/debug_dump_dialog.h"
#include "ui/dialog_units.h"
#include "ui/execution_page.h"
#include "ui/mp_config_page.h"
#include "ui/page_tabs.h"
#include "ui/password_dialog.h"
#include "ui/qc_config_page.h"
#include "ui/statistics_dialog.h"

namespace qv::ui {
namespace {

constexpr int kPaneWidths[5] = {100, 100, 300, 100, 100};

// A status-bar pane of its own width that gives way on a small screen.
class StatusPane final : public QLabel {
  public:
    StatusPane(int width, QWidget* parent) : QLabel(parent), width_(width) {}
    QSize sizeHint() const override { return {width_, QLabel::sizeHint().height()}; }
    QSize minimumSizeHint() const override {
        return {width_ / 3, QLabel::minimumSizeHint().height()};
    }

  private:
    int width_;
};

// A page in a scroll area: the page fills it, and scrolls only where the
// window is smaller than the page can be.
QScrollArea* scrolled(QWidget* page) {
    auto* area = new QScrollArea;
    area->setObjectName(page->objectName() + QStringLiteral("Scroll"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setWidget(page);
    return area;
}
constexpr int kHitTestCaption = 2;
// A point on the caption above the client stretch x 350..450.
constexpr int kCaptionX = 400;
constexpr int kCaptionY = -10;

}  // namespace

MainWindow::ConfigPages MainWindow::stationPages(assembly::StationAssembly& station,
                                                 QWidget* parent) {
    ConfigPages pages;
    auto* mp = new MpConfigPage(station.mpPage(), station.ini(), parent);
    auto* qc = new QcConfigPage(station.qcPage(), parent);
    pages.mpPage = mp;
    pages.qcPage = qc;
    pages.refresh = [mp, qc] {
        mp->refresh();
        qc->refresh();
    };
    return pages;
}

MainWindow::MainWindow(assembly::StationAssembly& station, const PageFactory& makePages)
    : station_(station), drainScheduled_(std::make_shared<std::atomic<bool>>(false)) {
    setObjectName(controlName(102));
    setWindowTitle(QStringLiteral("QV250 MP Tool v") + QString::fromLatin1(station::kVersion));
    setFont(dialogFont());
    station_.createModels(*this);
    model_ = &station_.window();
    // An installed station's shared files lie beside its program's folder.
    model_->setInstalledDataDirs({QDir::cleanPath(QCoreApplication::applicationDirPath() +
                                                  QStringLiteral("/../share/qv250-mp"))
                                      .toStdString()});

    buildPages(makePages);
    buildMenus();
    buildShortcuts();

    buildStatusBar();

    // Engine threads post from anywhere; draining happens on this thread,
    // in posting order. The call goes to the application object, which
    // outlives the window; the window is checked on the GUI thread.
    QPointer<MainWindow> self(this);
    std::shared_ptr<std::atomic<bool>> scheduled = drainScheduled_;
    station_.queue().setWakeup([self, scheduled] {
        if (scheduled->exchange(true)) {
            return;
        }
        QMetaObject::invokeMethod(
            qApp,
            [self] {
                if (self) {
                    self->drainNotifications();
                }
            },
            Qt::QueuedConnection);
    });
    station_.platform().setVolumeNoticeHandler([self](const platform::VolumeNotice& notice) {
        const bool arrival = notice.arrival;
        if (QThread::currentThread() == qApp->thread()) {
            // Raised by a call of this thread (the handler is cleared before
            // the window goes): only flags change, so it is safe at once.
            if (self) {
                self->onVolumeNotice(arrival);
            }
            return;
        }
        QMetaObject::invokeMethod(
            qApp,
            [self, arrival] {
                if (self) {
                    self->onVolumeNotice(arrival);
                }
            },
            Qt::QueuedConnection);
    });
    const int fd = station_.platform().volumeNoticeDescriptor();
    if (fd >= 0) {
        noticeNotifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(noticeNotifier_, &QSocketNotifier::activated, this,
                [this] { station_.platform().pollVolumeNotices(); });
    }

    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("timer1000"));
    connect(timer_, &QTimer::timeout, this, &MainWindow::timerTick);
    refreshAll();
    fitToScreen();
    executionPage_->startButton()->setFocus();
}

void MainWindow::buildStatusBar() {
    for (int i = 0; i < 5; ++i) {
        panes_[i] = new StatusPane(kPaneWidths[i], this);
        panes_[i]->setObjectName(QStringLiteral("pane%1").arg(i));
        statusBar()->addWidget(panes_[i]);
    }
}

void MainWindow::fitToScreen() {
    adjustSize();
    // The status panes at their own widths where the screen allows.
    int panes = 2 * kFrameAllowanceX;
    for (const int width : kPaneWidths) {
        panes += width + statusBar()->layout()->spacing();
    }
    // A scroll area asks for less than its page: ask for the page's size.
    const QWidget* area = tabs_->widget(0);
    const QSize grow = (executionPage_->sizeHint() - area->sizeHint()).expandedTo(QSize(0, 0));
    resize(fittedToScreen(
        *this, QSize(std::max(width() + grow.width(), panes), height() + grow.height())));
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The first Enter (a scanner's too) starts: not the tab bar's focus.
    if (!shownOnce_) {
        shownOnce_ = true;
        executionPage_->startButton()->setFocus(Qt::ActiveWindowFocusReason);
    }
}

MainWindow::~MainWindow() {
    station_.queue().setWakeup({});
    station_.platform().setVolumeNoticeHandler({});
}

void MainWindow::start() {
    station_.start();
    timer_->start(1000);
    drainNotifications();
}

void MainWindow::timerTick() {
    if (!noticeNotifier_) {
        // Back ends without a descriptor deliver their timed notices here.
        station_.platform().pollVolumeNotices();
    }
    model_->timerTick();
    refreshAll();
    if (model_->closeReady()) {
        close();  // a close that waited on a start which ended without a notice
    }
}

void MainWindow::onVolumeNotice(bool arrival) {
    if (arrival) {
        model_->volumeArrived();
    } else {
        model_->volumeRemoved();
    }
}

void MainWindow::buildMenus() {
    menuBar()->addMenu(QString());  // the template's empty first entry
    operationMenuMenu_ = menuBar()->addMenu(QStringLiteral("&Operation"));
    operationMenu_ = operationMenuMenu_->menuAction();
    auto add = [this](const char* caption, int id, auto handler) {
        QAction* action = operationMenuMenu_->addAction(QString::fromLatin1(caption));
        action->setObjectName(controlName(id));
        connect(action, &QAction::triggered, this, [this, handler] {
            handler();
            refreshAll();
        });
        return action;
    };
    add("Reset Record", 32782, [this] { model_->resetRecord(); });
    add("Erase All", 32778, [this] { model_->eraseAll(); });
    add("Relink All", 32776, [this] { model_->relinkAll(); });
    add("Safe Removal All", 32777, [this] { model_->safeRemovalAll(); });
    debugDialog_ = add("Debug Dialog", 32785, [this] {
        DebugDumpDialog dialog([this](pages::FlashBlock& block,
                                      std::uint32_t address) { model_->debugRead(block, address); },
                               QString::fromStdString(station_.context().workDir + "/compare.temp"),
                               this);
        dialog.exec();
    });
    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    QAction* errors = help->addAction(QStringLiteral("&Error Code List"));
    errors->setObjectName(controlName(32789));
    connect(errors, &QAction::triggered, this, [this] { model_->openErrorList(); });
    QAction* statistics = help->addAction(QStringLiteral("&Statistics"));
    statistics->setObjectName(QStringLiteral("statistics"));
    connect(statistics, &QAction::triggered, this, [this] { openStatistics(); });
}

void MainWindow::openStatistics() {
    records::LogFolderSource source(station_.context().workDir + "/Log");
    const platform::CalendarTime now = station_.context().services.clock.localTime();
    StatisticsDialog dialog(source, QDate(now.year, now.month, now.day), this);
    dialog.exec();
}

void MainWindow::buildShortcuts() {
    struct Gesture {
        const char* keys;
        int hitTestCode;
        int x;
        int y;
    };
    // Points outside the caption stretch for the frame buttons.
    const Gesture gestures[3] = {{kShowEngineeringKeys, 20, -1, 1},
                                 {kHideEngineeringKeys, 9, -1, 1},
                                 {kDebugDialogKeys, kHitTestCaption, kCaptionX, kCaptionY}};
    for (const Gesture& g : gestures) {
        auto* shortcut = new QShortcut(QKeySequence(QString::fromLatin1(g.keys)), this);
        connect(shortcut, &QShortcut::activated, this,
                [this, g] { engineeringGesture(g.hitTestCode, g.x, g.y); });
    }
}

void MainWindow::engineeringGesture(int hitTestCode, int clientX, int clientY) {
    model_->engineeringGesture(hitTestCode, clientX, clientY);
    refreshAll();
}

void MainWindow::drainNotifications() {
    drainScheduled_->store(false);
    if (closed_) {
        return;  // nothing may raise a dialog once the window is gone
    }
    while (auto n = station_.queue().tryPop()) {
        model_->handle(*n);
    }
    refreshAll();
    if (model_->closeReady()) {
        // The run the close box stopped has ended: close for real, from the
        // event loop rather than inside this drain.
        QTimer::singleShot(0, this, [this] { close(); });
    }
}

void MainWindow::buildPages(const PageFactory& makePages) {
    tabs_ = new PageTabs(*model_, this);
    executionPage_ = new ExecutionPage(*model_, tabs_);
    tabs_->addTab(scrolled(executionPage_), executionPage_->windowTitle());
    ConfigPages pages = makePages ? makePages(station_, tabs_) : ConfigPages{};
    refreshPages_ = pages.refresh;
    if (pages.mpPage) {
        tabs_->addTab(scrolled(pages.mpPage), pages.mpPage->windowTitle());
    }
    if (pages.qcPage) {
        tabs_->addTab(scrolled(pages.qcPage), pages.qcPage->windowTitle());
    }
    tabs_->setAfterChange([this] {
        refreshAll();
        focusStartWhenBack();
    });
    setCentralWidget(tabs_);
}

void MainWindow::focusStartWhenBack() {
    // Back on the execution page (a refused password among the ways), the
    // tab bar may take the focus once the prompt has gone, and Enter would
    // not reach the page: START takes it, as at the start. Queued, as the
    // tab widget hands out the focus after the change.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (tabs_->currentIndex() == 0 && !executionPage_->isAncestorOf(focusWidget())) {
                executionPage_->startButton()->setFocus(Qt::OtherFocusReason);
            }
        },
        Qt::QueuedConnection);
}

void MainWindow::refreshAll() {
    operationMenu_->setEnabled(model_->operationMenuEnabled());
    debugDialog_->setEnabled(model_->debugDialogEnabled());
    const auto& texts = model_->statusPanes();
    for (int i = 0; i < 5; ++i) {
        panes_[i]->setText(QString::fromStdString(texts[i]));
    }
    executionPage_->refresh();
    if (refreshPages_) {
        refreshPages_();
    }
}

void MainWindow::showMessageBox(const std::string& text, const std::string& caption) {
    QMessageBox::information(this, QString::fromStdString(caption), QString::fromStdString(text));
}

bool MainWindow::askYesNo(const std::string& text, const std::string& caption) {
    if (yesNoOverride) {
        return yesNoOverride(QString::fromStdString(text));
    }
    return QMessageBox::question(this, QString::fromStdString(caption),
                                 QString::fromStdString(text),
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

std::optional<std::string> MainWindow::askBarcode(int slot, const std::string& pattern) {
    BarcodeDialog dialog(slot + 1, QString::fromStdString(pattern), this,
                         std::exchange(barcodeRefusal_, QString()));
    openBarcode_ = &dialog;
    dialog.exec();
    openBarcode_ = nullptr;
    if (dialog.closeRequested()) {
        // The dialog's close box ends the station as the window's does,
        // once the model has given up this START.
        QTimer::singleShot(0, this, [this] { close(); });
    }
    if (dialog.expectedLength() == 0) {
        return std::nullopt;
    }
    return dialog.barcode().toStdString();
}

void MainWindow::abortBarcodeDialog() {
    if (openBarcode_) {
        openBarcode_->closeFromOutside();
    }
}

bool MainWindow::askBarcodeAgain(int, const std::string& refusal) {
    barcodeRefusal_ = QString::fromStdString(refusal);
    return true;
}

bool MainWindow::confirmReprogram(const std::string& question) {
    return askYesNo(question, "Barcode");
}

std::optional<std::string> MainWindow::askPassword() {
    if (passwordOverride) {
        return passwordOverride();
    }
    return PasswordDialog::ask(this);
}

void MainWindow::openErrorList(const std::string& path) {
    // The desktop's default handler, no shell.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)))) {
        model_->executionPage().addLine(1, "Cannot open " + path + ": no program to show it");
        refreshAll();
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (closed_) {
        event->accept();
        return;
    }
    if (!model_->requestClose()) {
        // A run is going: it stops while the event loop keeps running, so
        // the window repaints and the slots show their STOP; the drain that
        // brings the run's end closes the window.
        event->ignore();
        refreshAll();
        return;
    }
    if (station_.engine().eraseInProgress()) {
        // Erase All cannot be stopped; its workers end by themselves (at
        // the latest at the erase time-out). Wait for them with the event
        // loop running rather than inside the close.
        if (!eraseWait_) {
            model_->executionPage().addLine(0, kClosingAfterEraseText);
            eraseWait_ = new QTimer(this);
            connect(eraseWait_, &QTimer::timeout, this, [this] {
                if (!station_.engine().eraseInProgress()) {
                    eraseWait_->stop();
                    close();
                }
            });
            eraseWait_->start(100);
        }
        event->ignore();
        refreshAll();
        return;
    }
    timer_->stop();
    station_.close(true, true);
    // What closing raises (the MP page's "Please enter a profile name") is
    // shown now, while the window still stands.
    drainNotifications();
    closed_ = true;
    event->accept();
    // The station ends with its window, even when another top-level window
    // is still about: a process without a window would keep the
    // single-instance lock.
    QCoreApplication::exit(0);
}

}  // namespace qv::ui
