#pragma once
// MainPageDefault: the execution page, a thin view over
// pages::ExecutionPageModel (reached through the main window model).
#include <QWidget>
#include <array>

#include "pages/main_window_model.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTimer;

namespace qv::ui {

class CProgressBar;
class ListBoxPowa;
class MyBtn;
class StatusField;

class MainPageDefault : public QWidget {
    Q_OBJECT
  public:
    explicit MainPageDefault(pages::MainWindowModel& window, QWidget* parent = nullptr);
    // Re-reads the model after any event or notification.
    void refresh();

    MyBtn* startButton() const { return start_; }
    MyBtn* scanButton() const { return scan_; }
    ListBoxPowa* messageList() const { return messages_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void rebuildTiles();
    // How far the tiles move down so their boxes clear the "Device Pool"
    // frame line and title in the font in use (0 when they already do).
    int tileShift(int firstBoxTop) const;
    void fitChipTable();

    struct Tile {
        QCheckBox* box = nullptr;
        MyBtn* button = nullptr;
        StatusField* status = nullptr;
        CProgressBar* progress = nullptr;
    };

    pages::MainWindowModel& window_;
    pages::ExecutionPageModel& page_;
    MyBtn* scan_;
    MyBtn* start_;
    QPushButton* cleanPort_;
    ListBoxPowa* messages_;
    QLineEdit* productLabel_;
    QTableWidget* chipTable_;
    QGroupBox* pool_;
    QComboBox* slotCount_;
    std::array<QCheckBox*, 4> modes_{};
    std::array<Tile, 8> tiles_{};
    int tileGeneration_ = -1;
    std::size_t shownLines_ = 0;
    QTimer* autorunTimer_;
    std::uint32_t autorunPeriod_ = 0;
    bool shownRunning_ = false;
};

}  // namespace qv::ui
