#pragma once
// CMP_ToolDlg: the main window. A thin view over engine::MainWindowModel:
// it drains the engine's notification queue on the GUI thread in posting
// order, runs the 1-second timer, turns volume notices into the model's
// device-change follow-up and provides the dialogs the model asks for.
#include <QMainWindow>
#include <array>
#include <functional>

#include "engine/main_window_model.h"

class QLabel;
class QMenu;
class QAction;
class QSocketNotifier;
class QTimer;

namespace qv::app {
class StationAssembly;
}

namespace qv::ui {

class BarcodeDlg;
class CPowerSheet;
class MainPageDefault;

class CMP_ToolDlg : public QMainWindow, public engine::MainWindowView {
    Q_OBJECT
  public:
    // The two configure pages, made once the models exist; `refresh`
    // re-reads their models into the widgets.
    struct ConfigPages {
        QWidget* mpPage = nullptr;
        QWidget* qcPage = nullptr;
        std::function<void()> refresh;
    };
    using PageFactory = std::function<ConfigPages(app::StationAssembly&, QWidget* parent)>;
    CMP_ToolDlg(app::StationAssembly& station, const PageFactory& makePages);
    ~CMP_ToolDlg() override;

    // Start-up after construction: the model's start (first scan,
    // counters, profile refresh) and the timer.
    void start();

    MainPageDefault* executionPage() const { return page_; }
    CPowerSheet* sheet() const { return sheet_; }
    QAction* operationMenuAction() const { return operationMenu_; }
    QAction* debugDialogAction() const { return debugDialog_; }
    QLabel* statusPane(int index) const { return panes_[index]; }
    // Drains queued notifications now (tests call it; the queue's wakeup
    // schedules it otherwise).
    void drainNotifications();
    // Tests replace the modal dialogs.
    std::function<bool(const QString&)> yesNoOverride;
    std::function<std::optional<std::string>()> passwordOverride;

    // engine::MainWindowView
    void showMessageBox(const std::string& text, const std::string& caption) override;
    bool askYesNo(const std::string& text, const std::string& caption) override;
    std::optional<std::string> askBarcode(int slot, const std::string& pattern) override;
    void abortBarcodeDialog() override;
    std::optional<std::string> askPassword() override;
    void openErrorList(const std::string& path) override;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void refreshAll();
    void buildMenus();

    app::StationAssembly& station_;
    engine::MainWindowModel* model_ = nullptr;
    std::function<void()> refreshPages_;
    MainPageDefault* page_ = nullptr;
    CPowerSheet* sheet_ = nullptr;
    QMenu* operationMenuMenu_ = nullptr;
    QAction* operationMenu_ = nullptr;
    QAction* debugDialog_ = nullptr;
    std::array<QLabel*, 5> panes_{};
    QTimer* timer_ = nullptr;
    QSocketNotifier* noticeNotifier_ = nullptr;
    BarcodeDlg* openBarcode_ = nullptr;
    bool drainScheduled_ = false;
    bool closed_ = false;
};

}  // namespace qv::ui
