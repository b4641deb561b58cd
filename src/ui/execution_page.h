// SPDX-License-Identifier: Apache-2.0
#pragma once
// ExecutionPage: the execution page, a thin view over
// pages::ExecutionPageModel (reached through the main window model).
#include <QFont>
#include <QPointer>
#include <QWidget>
#include <array>
#include <vector>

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

    // The page's layout grows with the window and shrinks down to
    // kMinZoom of its size in the dialog font (the window scrolls below).
    static constexpr double kMinZoom = 0.5;
    static constexpr double kMaxZoom = 4.0;
    double zoom() const { return zoom_; }
    QSize sizeHint() const override { return baseSize_; }
    QSize minimumSizeHint() const override;
    // Where a control of the page sits at zoom 1 (an empty rectangle for
    // one the page does not place).
    QRect unzoomedGeometry(const QWidget* widget) const;

    // Widgets the page owns, for the front end to wire and the tests to press.
    CaptionButton* startButton() const { return start_; }
    CaptionButton* scanButton() const { return scan_; }
    MessageList* messageList() const { return messages_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void rebuildTiles();
    // How far the tiles move down so their boxes clear the "Device Pool"
    // frame line and title in the font in use (0 when they already do).
    int tileShift(int firstBoxTop) const;
    void fitChipTable();
    void buildChipTable(const QRect& base);
    // Puts a control at its rectangle of the unzoomed page (pixels of the
    // dialog font), now and at every zoom.
    void place(QWidget* widget, const QRect& base);
    void applyZoom();
    // Keyboard order: mode boxes, slot ticks, START, Scan, then the rest.
    void orderTabStops();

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
    QTableWidget* chipTable_ = nullptr;
    QGroupBox* pool_;
    QComboBox* slotCount_;
    std::array<QCheckBox*, 4> modes_{};
    std::array<Tile, 8> tiles_{};
    int tileGeneration_ = -1;
    std::size_t shownLines_ = 0;
    QTimer* autorunTimer_;
    std::uint32_t autorunPeriod_ = 0;
    bool shownRunning_ = false;

    struct Placed {
        QPointer<QWidget> widget;
        QRect base;
    };
    std::vector<Placed> placed_;
    QFont baseFont_;
    QFont baseProductFont_;
    QRect poolBase_;
    QSize baseSize_;
    double zoom_ = 1.0;
};

}  // namespace qv::ui
