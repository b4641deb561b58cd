/*
 * Joins one station's model to the main window: the constructor creates the models, then pages,
 * menus and status panes, and then hooks up the notification queue, the volume notices and the
 * timer. Queue wakeups and volume notices are reposted to the GUI thread before they touch the
 * model. Operation actions, timer ticks and drains end in refreshAll(), which copies model state
 * into the widgets. start() has to follow construction, and the first close stops the timer and
 * closes the station.
 */
#include "ui/mp_tool_dlg.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QSocketNotifier>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>

#include "app/station_assembly.h"
#include "ui/barcode_dlg.h"
#include "ui/dialog_units.h"
#include "ui/dlg_pw.h"
#include "ui/main_page_default.h"
#include "ui/power_sheet.h"
#include "ui/result_check.h"

namespace qv::ui {

CMP_ToolDlg::CMP_ToolDlg(app::StationAssembly& station, const PageFactory& makePages)
    : station_(station) {
    setObjectName(controlName(102));
    setWindowTitle(QStringLiteral("QV250 MP Tool v1.0.2"));
    // The window passes itself as the view, and window() is read only after the models exist; the
    // pages below take the model by reference.
    station_.createModels(*this);
    model_ = &station_.window();

    sheet_ = new CPowerSheet(*model_, this);
    page_ = new MainPageDefault(*model_, sheet_);
    sheet_->addTab(page_, page_->windowTitle());
    // Without a factory both page pointers stay null and refresh stays empty, so the sheet holds
    // just the execution page.
    ConfigPages pages = makePages ? makePages(station_, sheet_) : ConfigPages{};
    refreshPages_ = pages.refresh;
    if (pages.mpPage) {
        sheet_->addTab(pages.mpPage, pages.mpPage->windowTitle());
    }
    if (pages.qcPage) {
        sheet_->addTab(pages.qcPage, pages.qcPage->windowTitle());
    }
    // refreshAll() uses the menu actions and panes, which do not exist yet at this point, so no
    // tab may change until they do.
    sheet_->setAfterChange([this] { refreshAll(); });
    setCentralWidget(sheet_);
    buildMenus();

    const int widths[5] = {100, 100, 300, 100, 100};
    for (int i = 0; i < 5; ++i) {
        panes_[i] = new QLabel(this);
        panes_[i]->setObjectName(QStringLiteral("pane%1").arg(i));
        panes_[i]->setMinimumWidth(widths[i]);
        statusBar()->addWidget(panes_[i]);
    }

    // Engine threads post from anywhere; draining happens on this thread,
    // in posting order.
    QPointer<CMP_ToolDlg> self(this);
    station_.queue().setWakeup([self] {
        if (self) {
            // Several wakeups can queue several drains; the first empties the queue and the later
            // ones merely refresh.
            QMetaObject::invokeMethod(
                self,
                [self] {
                    if (self) {
                        self->drainNotifications();
                    }
                },
                Qt::QueuedConnection);
        }
    });
    station_.platform().setVolumeNoticeHandler([self](const platform::VolumeNotice& notice) {
        // Only the flag is copied, since the notice is a reference that need not live until the
        // queued call runs.
        const bool arrival = notice.arrival;
        // The receiver is the application, which can outlive the window, so a queued call may
        // arrive after the window is gone; the test of self drops it.
        QMetaObject::invokeMethod(
            qApp,
            [self, arrival] {
                if (!self) {
                    return;
                }
                if (arrival) {
                    self->model_->volumeArrived();
                } else {
                    self->model_->volumeRemoved();
                }
            },
            Qt::QueuedConnection);
    });
    const int fd = station_.platform().volumeNoticeDescriptor();
    // A negative descriptor means there is nothing to watch, and no notifier is made.
    if (fd >= 0) {
        noticeNotifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(noticeNotifier_, &QSocketNotifier::activated, this,
                [this] { station_.platform().pollVolumeNotices(); });
    }

    timer_ = new QTimer(this);
    // The timer is only set up here and begins ticking in start(), so no tick reaches the model
    // before the station has started.
    connect(timer_, &QTimer::timeout, this, [this] {
        model_->timerTick();
        refreshAll();
    });
    refreshAll();
}

// Both callbacks sit in the station, which is held by reference and can outlive the window, so
// they are cleared here.
CMP_ToolDlg::~CMP_ToolDlg() {
    station_.queue().setWakeup({});
    station_.platform().setVolumeNoticeHandler({});
}

// The station starts before the timer so that ticks find it running; the final drain handles what
// start-up posted without waiting for the event loop.
void CMP_ToolDlg::start() {
    station_.start();
    timer_->start(1000);
    drainNotifications();
}

void CMP_ToolDlg::buildMenus() {
    menuBar()->addMenu(QString());  // the template's empty first entry
    operationMenuMenu_ = menuBar()->addMenu(QStringLiteral("&Operation"));
    operationMenu_ = operationMenuMenu_->menuAction();
    // Each action refreshes right after its handler, so enabled states and pane texts follow at
    // once; the id becomes the object name.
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
        // The dialog lives on the stack and exec() blocks until it closes, so the captured window
        // and the model stay valid for its reads.
        ResultCheck dialog([this](records::FlashBlock& block,
                                  std::uint32_t address) { model_->debugRead(block, address); },
                           QString::fromStdString(station_.context().workDir + "/compare.temp"),
                           this);
        dialog.exec();
    });
    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    QAction* errors = help->addAction(QStringLiteral("&Error Code List"));
    errors->setObjectName(controlName(32789));
    // Connected directly instead of through add(): it triggers no refresh and stays usable while
    // the Operation menu is disabled.
    connect(errors, &QAction::triggered, this, [this] { model_->openErrorList(); });
}

// Runs until the queue is empty, including anything posted while a notification is handled, then
// refreshes once for the whole batch.
void CMP_ToolDlg::drainNotifications() {
    while (auto n = station_.queue().tryPop()) {
        model_->handle(*n);
    }
    refreshAll();
}

void CMP_ToolDlg::refreshAll() {
    operationMenu_->setEnabled(model_->operationMenuEnabled());
    debugDialog_->setEnabled(model_->debugDialogEnabled());
    const auto& texts = model_->statusPanes();
    for (int i = 0; i < 5; ++i) {
        panes_[i]->setText(QString::fromStdString(texts[i]));
    }
    page_->refresh();
    if (refreshPages_) {
        refreshPages_();
    }
}

void CMP_ToolDlg::showMessageBox(const std::string& text, const std::string& caption) {
    QMessageBox::information(this, QString::fromStdString(caption), QString::fromStdString(text));
}

bool CMP_ToolDlg::askYesNo(const std::string& text, const std::string& caption) {
    // The override receives the text but not the caption, and no box is opened.
    if (yesNoOverride) {
        return yesNoOverride(QString::fromStdString(text));
    }
    return QMessageBox::question(this, QString::fromStdString(caption),
                                 QString::fromStdString(text),
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

// Slots count from 0 here and from 1 in the dialog, so slot 0 is passed as 1. exec() keeps the
// event loop running, so a drain or tick can reach abortBarcodeDialog() meanwhile; openBarcode_ is
// set just for that time and cleared before the local dialog is destroyed.
std::optional<std::string> CMP_ToolDlg::askBarcode(int slot, const std::string& pattern) {
    BarcodeDlg dialog(slot + 1, QString::fromStdString(pattern), this);
    openBarcode_ = &dialog;
    dialog.exec();
    openBarcode_ = nullptr;
    // An expected length of 0 gives nullopt whatever was typed; the result of exec() plays no
    // part.
    if (dialog.expectedLength() == 0) {
        return std::nullopt;
    }
    return dialog.barcode().toStdString();
}

void CMP_ToolDlg::abortBarcodeDialog() {
    if (openBarcode_) {
        openBarcode_->closeFromOutside();
    }
}

std::optional<std::string> CMP_ToolDlg::askPassword() {
    if (passwordOverride) {
        return passwordOverride();
    }
    return DlgPW::ask(this);
}

void CMP_ToolDlg::openErrorList(const std::string& path) {
    // The desktop's default handler, no shell; the result is ignored.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

void CMP_ToolDlg::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers mods = event->modifiers();
    // Both modifiers are required; a handled key returns here, while other keys fall through to
    // the base class.
    if ((mods & Qt::ControlModifier) && (mods & Qt::ShiftModifier)) {
        // Keyboard stand-ins for the non-client gestures.
        switch (event->key()) {
            case Qt::Key_E:
                model_->engineeringGesture(20, -1, 1);  // the close box
                refreshAll();
                return;
            case Qt::Key_H:
                model_->engineeringGesture(9, -1, 1);  // the maximise box
                refreshAll();
                return;
            case Qt::Key_D:
                model_->setDebugDialogEnabled(true);
                refreshAll();
                return;
            default:
                break;
        }
    }
    QMainWindow::keyPressEvent(event);
}

void CMP_ToolDlg::closeEvent(QCloseEvent* event) {
    // closed_ lets a repeated close event pass without closing the station twice. The timer stops
    // first so that no tick follows the station's close.
    if (!closed_) {
        closed_ = true;
        timer_->stop();
        station_.close(true);
    }
    event->accept();
}

}  // namespace qv::ui
