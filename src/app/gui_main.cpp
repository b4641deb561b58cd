// SPDX-License-Identifier: Apache-2.0
#include "app/gui_main.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "app/headless.h"
#include "assembly/station_assembly.h"
#include "ui/advanced_setting_dialog.h"
#include "ui/caption_button.h"
#include "ui/execution_page.h"
#include "ui/main_window.h"

namespace qv::app {
namespace {

constexpr int kEightSlots = 3;  // the slot-count list's "Eight"

void settle() {
    // Layouts, scroll bars and the window manager's frame settle over a few
    // event rounds.
    QEventLoop loop;
    QTimer::singleShot(300, &loop, &QEventLoop::quit);
    loop.exec();
}

bool savePixmap(const QPixmap& picture, const QString& folder, const QString& name) {
    const QString path = QDir(folder).filePath(name);
    if (picture.isNull() || !picture.save(path, "PNG")) {
        std::fprintf(stderr, "qv250-mp: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

bool savePicture(QWidget& window, const QString& folder, const QString& name) {
    settle();
    return savePixmap(window.grab(), folder, name);
}

// The Advanced Setting dialog as it opens (narrow), and the whole screen
// with the window and its window-manager frame on it.
bool takeLaterPictures(ui::MainWindow& window, assembly::StationAssembly& station,
                       const QString& folder) {
    bool saved = true;
    {
        ui::AdvancedSettingDialog dialog(station.ini(), station.context().workDir,
                                         station.mpPage().currentProfileName(),
                                         station.mpPage().chipCode(), &station.queue(), &window);
        dialog.show();
        saved = savePicture(dialog, folder, QStringLiteral("advanced-setting-narrow.png"));
    }
    window.activateWindow();
    settle();
    QScreen* screen = window.screen();
    if (!screen) {
        return false;
    }
    // Named by the display's own pixels, whatever the scale factor.
    const QSize pixels = screen->size() * screen->devicePixelRatio();
    return saved &&
           savePixmap(screen->grabWindow(0), folder,
                      QStringLiteral("window-%1x%2.png").arg(pixels.width()).arg(pixels.height()));
}

// The documentation's pictures (QV250_SCREENSHOT_DIR, used by
// scripts/screenshot): the execution page with eight slots after the scan,
// then START with the stored mode boxes, the page once the run ended, the
// Advanced Setting dialog and the whole screen. The window closes itself
// afterwards.
void takeScreenshots(ui::MainWindow& window, assembly::StationAssembly& station,
                     const QString& folder) {
    station.engine().waitForScan();
    window.drainNotifications();
    station.window().executionPage().chooseSlotCount(kEightSlots);
    station.engine().waitForScan();
    window.drainNotifications();
    if (!savePicture(window, folder, QStringLiteral("execution-page-before-run.png"))) {
        QApplication::exit(kExitStartupRefused);
        return;
    }
    window.executionPage()->startButton()->click();
    auto* poll = new QTimer(&window);
    QObject::connect(poll, &QTimer::timeout, &window, [&window, &station, folder, poll] {
        if (station.engine().runInProgress()) {
            return;
        }
        poll->stop();
        station.engine().waitForRun();
        window.drainNotifications();
        const bool saved =
            savePicture(window, folder, QStringLiteral("execution-page-after-run.png")) &&
            takeLaterPictures(window, station, folder);
        window.close();
        QApplication::exit(saved ? kExitOk : kExitStartupRefused);
    });
    poll->start(100);
}

}  // namespace

void showStartupMessage(int argc, char** argv, const char* text) {
    QApplication app(argc, argv);
    QMessageBox::information(nullptr, QStringLiteral("QV250 MP Tool"), QString::fromUtf8(text));
}

int runWindow(int argc, char** argv, const CliOptions& options, bool madeNow) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("MP TOOL"));
    std::string error;
    std::unique_ptr<assembly::StationAssembly> station =
        assembly::StationAssembly::create(stationOptions(options), error);
    if (!station) {
        QMessageBox::critical(nullptr, QStringLiteral("QV250 MP Tool"),
                              QString::fromStdString(error));
        return kExitStartupRefused;
    }
    int status = 0;
    {
        ui::MainWindow window(*station);
        if (options.userStation) {
            // Where the profiles, logs and result tables of this station are.
            window.setWindowTitle(window.windowTitle() + QStringLiteral(" - ") +
                                  QString::fromStdString(options.workDir));
        }
        const char* pictures = std::getenv("QV250_SCREENSHOT_DIR");
        const char* maximized = std::getenv("QV250_SCREENSHOT_MAXIMIZED");
        if (pictures && *pictures && maximized && *maximized == '1') {
            window.showMaximized();  // the picture of a big screen
        } else {
            window.show();
        }
        if (madeNow) {
            // Not blocking: the window is up and working behind it.
            auto* notice = new QMessageBox(
                QMessageBox::Information, QStringLiteral("QV250 MP Tool"),
                QStringLiteral("A new station working directory was made in\n%1\n\n"
                               "Profiles go into its Profile folder, logs and result "
                               "tables into Log.")
                    .arg(QString::fromStdString(options.workDir)),
                QMessageBox::Ok, &window);
            notice->setAttribute(Qt::WA_DeleteOnClose);
            notice->open();
        }
        // The station starts (first scan, the 1-second timer) once its
        // window is up.
        window.start();
        if (pictures && *pictures) {
            const QString folder = QString::fromLocal8Bit(pictures);
            QTimer::singleShot(0, &window, [&window, &station, folder] {
                takeScreenshots(window, *station, folder);
            });
        }
        status = QApplication::exec();
        window.close();
    }
    if (!station->simStateError().empty()) {
        std::fprintf(stderr, "qv250-mp: %s\n", station->simStateError().c_str());
    }
    return status;
}

}  // namespace qv::app
