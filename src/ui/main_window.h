// SPDX-License-Identifier: Apache-2.0
#pragma once
// MainWindow: the main window. A thin view over pages::MainWindowModel:
// it drains the engine's notification queue on the GUI thread in posting
// order, runs the 1-second timer, turns volume notices into the model's
// device-change follow-up and provides the dialogs the model asks for.
#include <QMainWindow>
#include <array>
#include <atomic>
#include <functional>
#include <memory>

#include "pages/main_window_model.h"

class QLabel;
class QMenu;
class QAction;
class QSocketNotifier;
class QTimer;

namespace qv::assembly {
class StationAssembly;
}

namespace qv::ui {

class BarcodeDialog;
class PageTabs;
class ExecutionPage;

// Keyboard stand-ins for the right double-clicks on the window frame,
// which this desktop's window system never hands to a program.
inline constexpr const char* kShowEngineeringKeys = "Ctrl+Shift+E";  // the close box
inline constexpr const char* kHideEngineeringKeys = "Ctrl+Shift+H";  // the maximise box
inline constexpr const char* kDebugDialogKeys = "Ctrl+Shift+D";      // the caption stretch

// The message-list line of a close that waits for Erase All to end.
inline constexpr const char* kClosingAfterEraseText = "Closing once Erase All has ended";

class MainWindow : public QMainWindow, public pages::MainWindowView {
    Q_OBJECT
  public:
    // The two configure pages, made once the models exist; `refresh`
    // re-reads their models into the widgets.
    struct ConfigPages {
        QWidget* mpPage = nullptr;
        QWidget* qcPage = nullptr;
        std::function<void()> refresh;
    };
    using PageFactory = std::function<ConfigPages(assembly::StationAssembly&, QWidget* parent)>;
    // The station's own MP and QC configure pages.
    static ConfigPages stationPages(assembly::StationAssembly& station, QWidget* parent);

    MainWindow(assembly::StationAssembly& station, const PageFactory& makePages = stationPages);
    ~MainWindow() override;

    // Start-up after construction: the model's start (first scan,
    // counters, profile refresh) and the timer.
    void start();
    // What timer 1000 does each second (tests call it instead of waiting).
    void timerTick();

    // The window's own widgets (it owns them), for the tests and gui_main.
    ExecutionPage* executionPage() const { return executionPage_; }
    PageTabs* pageTabs() const { return tabs_; }
    QAction* operationMenuAction() const { return operationMenu_; }
    QAction* debugDialogAction() const { return debugDialog_; }
    QLabel* statusPane(int index) const { return panes_[index]; }
    // Drains queued notifications now (tests call it; the queue's wakeup
    // schedules it otherwise).
    void drainNotifications();
    // Tests replace the modal dialogs.
    std::function<bool(const QString&)> yesNoOverride;
    std::function<std::optional<std::string>()> passwordOverride;

    // pages::MainWindowView
    void showMessageBox(const std::string& text, const std::string& caption) override;
    bool askYesNo(const std::string& text, const std::string& caption) override;
    std::optional<std::string> askBarcode(int slot, const std::string& pattern) override;
    void abortBarcodeDialog() override;
    bool askBarcodeAgain(int slot, const std::string& refusal) override;
    bool confirmReprogram(const std::string& question) override;
    std::optional<std::string> askPassword() override;
    void openErrorList(const std::string& path) override;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void refreshAll();
    void buildPages(const PageFactory& makePages);
    void focusStartWhenBack();
    void buildMenus();
    void openStatistics();
    void buildShortcuts();
    void engineeringGesture(int hitTestCode, int clientX, int clientY);
    void onVolumeNotice(bool arrival);
    // The window's first size: the pages at their own size, but never more
    // than the screen holds (the pages zoom out or scroll).
    void fitToScreen();
    void buildStatusBar();

    assembly::StationAssembly& station_;
    pages::MainWindowModel* model_ = nullptr;
    std::function<void()> refreshPages_;
    ExecutionPage* executionPage_ = nullptr;
    bool shownOnce_ = false;
    PageTabs* tabs_ = nullptr;
    QMenu* operationMenuMenu_ = nullptr;
    QAction* operationMenu_ = nullptr;
    QAction* debugDialog_ = nullptr;
    std::array<QLabel*, 5> panes_{};
    QTimer* timer_ = nullptr;
    QSocketNotifier* noticeNotifier_ = nullptr;
    BarcodeDialog* openBarcode_ = nullptr;
    QString barcodeRefusal_;       // shown in the next barcode dialog
    QTimer* eraseWait_ = nullptr;  // polls a close that waits for Erase All
    // Set by the engine thread that schedules a drain, cleared by the drain,
    // so a burst of notifications costs one queued call.
    std::shared_ptr<std::atomic<bool>> drainScheduled_;
    bool closed_ = false;
};

}  // namespace qv::ui
