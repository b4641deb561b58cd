#pragma once
// ExecutionPage: the execution page, a thin view over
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

class SlotProgressBar;
class MessageList;
class CaptionButton;
class StatusField;

class ExecutionPage : public QWidget {
    Q_OBJECT
  public:
    explicit ExecutionPage(pages::MainWindowModel& window, QWidget* parent = nullptr);
    // Re-reads the model after any event or notification.
    void refresh();

    CaptionButton* startButton() const { return start_; }
    CaptionButton* scanButton() const { return scan_; }
    MessageList* messageList() const { return messages_; }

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
        CaptionButton* button = nullptr;
        StatusField* status = nullptr;
        SlotProgressBar* progress = nullptr;
    };

    pages::MainWindowModel& window_;
    pages::ExecutionPageModel& page_;
    CaptionButton* scan_;
    CaptionButton* start_;
    QPushButton* cleanPort_;
    MessageList* messages_;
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
