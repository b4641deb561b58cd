#include "app/gui_main.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>

#include "app/headless.h"
#include "app/station_assembly.h"
#include "ui/mp_tool_dlg.h"

#if __has_include("ui/config_page.h") && __has_include("ui/config_page_qc.h")
#include "ui/config_page.h"
#include "ui/config_page_qc.h"
#define QV_HAVE_CONFIG_PAGES 1
#endif

namespace qv::app {
namespace {

ui::CMP_ToolDlg::ConfigPages makeConfigPages(StationAssembly& station, QWidget* parent) {
    ui::CMP_ToolDlg::ConfigPages pages;
#ifdef QV_HAVE_CONFIG_PAGES
    auto* mp = new ui::ConfigPage(station.mpPage(), station.ini(), parent);
    auto* qc = new ui::ConfigPageQC(station.qcPage(), parent);
    pages.mpPage = mp;
    pages.qcPage = qc;
    pages.refresh = [mp, qc] {
        mp->refresh();
        qc->refresh();
    };
#else
    (void)station;
    (void)parent;
#endif
    return pages;
}

}  // namespace

void showStartupMessage(int argc, char** argv, const char* text) {
    QApplication app(argc, argv);
    QMessageBox::information(nullptr, QStringLiteral("QV250 MP Tool"), QString::fromUtf8(text));
}

int runWindow(int argc, char** argv, const CliOptions& options) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("MP TOOL"));
    std::string error;
    std::unique_ptr<StationAssembly> station = StationAssembly::create(options, error);
    if (!station) {
        QMessageBox::critical(nullptr, QStringLiteral("QV250 MP Tool"),
                              QString::fromStdString(error));
        return kExitStartupRefused;
    }
    int status = 0;
    {
        ui::CMP_ToolDlg window(*station, makeConfigPages);
        window.show();
        window.start();
        status = QApplication::exec();
        window.close();
    }
    return status;
}

}  // namespace qv::app
