// SPDX-License-Identifier: Apache-2.0
#include "ui/execution_page.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "ui/caption_button.h"
#include "ui/dialog_units.h"
#include "ui/message_list.h"
#include "ui/slot_progress_bar.h"
#include "ui/status_field.h"

namespace qv::ui {
namespace {

// Draws the execution page and passes the operator's presses to the model. Button, list and key
// handlers call a press or choose method on page_ and then refresh(), which copies the model's
// state back into the widgets, so the widgets hold no state of their own that counts. Every
// control goes through place(), which records its rectangle at zoom 1; resizeEvent() picks a zoom
// and applyZoom() lays the records out again. The slot tiles are deleted and rebuilt when the
// model's tile generation changes, so refresh() has to do that before it touches a tile.
struct TileLayout {
    QRect box;
    int buttonHeight;
    int fieldHeight;
};

// Selection box rectangles (pixels) by slot count, with H and E.
std::vector<TileLayout> tileLayouts(int count) {
    std::vector<TileLayout> out;
    // The right and bottom edges are given as one past the last pixel, while QRect's corner
    // constructor takes the last pixel itself, hence the - 1. A box from 80 to 380 comes out 300
    // wide.
    auto add = [&out](int l, int t, int r, int b, int h, int e) {
        out.push_back({QRect(QPoint(l, t), QPoint(r - 1, b - 1)), h, e});
    };
    switch (count) {
        case 1:
            add(80, 100, 380, 120, 300, 20);
            break;
        case 2:
            add(30, 120, 230, 135, 200, 15);
            add(240, 120, 440, 135, 200, 15);
            break;
        case 4:
            add(50, 105, 180, 120, 130, 15);
            add(240, 105, 370, 120, 130, 15);
            add(50, 285, 180, 300, 130, 15);
            add(240, 285, 370, 300, 130, 15);
            break;
        // Any count other than 1, 2 and 4 gets the eight-tile grid: two rows of four columns,
        // filled left to right, so slot 4 (from 0) starts the second row.
        default: {
            const int columns[4][2] = {{30, 130}, {135, 235}, {240, 340}, {345, 445}};
            for (int row = 0; row < 2; ++row) {
                for (const auto& c : columns) {
                    add(c[0], row == 0 ? 140 : 310, c[1], row == 0 ? 155 : 325, 100, 15);
                }
            }
        }
    }
    return out;
}

// A rectangle of the unzoomed page at `zoom`, edges rounded so that
// neighbours stay neighbours.
QRect zoomed(const QRect& base, double zoom) {
    // Edges are rounded, not widths. At zoom 1.5 a box from 140 to 155 ends at lround(232.5) - 1 =
    // 232, and the button whose top is 155 starts at 233, so there is neither a gap nor an
    // overlap.
    const auto at = [zoom](int v) { return static_cast<int>(std::lround(v * zoom)); };
    return QRect(QPoint(at(base.left()), at(base.top())),
                 QPoint(at(base.right() + 1) - 1, at(base.bottom() + 1) - 1));
}

// Invalid for the default colour.
QColor statusColour(pages::StatusColour colour) {
    switch (colour) {
        case pages::StatusColour::kRed:
            return QColor(255, 0, 0);
        case pages::StatusColour::kBlue:
            return QColor(0, 0, 255);
        case pages::StatusColour::kDarkRed:
            return QColor(200, 0, 0);
        case pages::StatusColour::kGreen:
            return QColor(0, 200, 0);
        default:
            return {};
    }
}

}  // namespace

ExecutionPage::ExecutionPage(pages::MainWindowModel& window, QWidget* parent)
    : QWidget(parent), window_(window), page_(window.executionPage()) {
    setObjectName(controlName(149));
    setWindowTitle(QStringLiteral("  Execution Page  "));
    baseFont_ = dialogFont();
    setFont(baseFont_);
    const DialogUnits du(baseFont_);

    cleanPort_ = new QPushButton(QStringLiteral("Clean Port"), this);
    cleanPort_->setObjectName(controlName(2));
    place(cleanPort_, du.rect(319, 3, 50, 20));
    scan_ = new CaptionButton(QStringLiteral("Scan"), this);
    scan_->setObjectName(controlName(3));
    place(scan_, du.rect(319, 23, 50, 60));
    start_ = new CaptionButton(QStringLiteral("START"), this);
    start_->setObjectName(controlName(1));
    place(start_, du.rect(369, 3, 100, 80));
    auto* pool = new QGroupBox(QStringLiteral("Device Pool"), this);
    pool->setObjectName(QStringLiteral("devicePool"));  // the template gives it no id
    // Set before place(), which recognises the pool by this pointer and keeps its rectangle in
    // poolBase_ for tileShift().
    pool_ = pool;
    place(pool, du.rect(8, 58, 300, 255));
    // The pool is a sibling of the tiles and the slot count list, not their parent, so it goes to
    // the bottom of the stacking order to stay behind them.
    pool->lower();
    messages_ = new MessageList(this);
    messages_->setObjectName(controlName(1201));
    place(messages_, du.rect(319, 83, 210, 140));
    productLabel_ = new QLineEdit(this);
    productLabel_->setObjectName(controlName(1284));
    productLabel_->setReadOnly(true);
    productLabel_->setAlignment(Qt::AlignCenter);
    place(productLabel_, du.rect(8, 2, 300, 55));
    baseProductFont_ = toQFont(LogicalFont{80, 18, 900});
    productLabel_->setFont(baseProductFont_);

    buildChipTable(du.rect(319, 223, 210, 90));

    slotCount_ = new QComboBox(this);
    slotCount_->setObjectName(controlName(1289));
    // Filling an empty combo box selects its first item and emits currentIndexChanged. The signal
    // is connected further down, so this does not reach the model as a choice.
    slotCount_->addItems({QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Four"),
                          QStringLiteral("Eight")});
    place(slotCount_, du.rect(255, 64, 50, 14));

    const char* modeCaptions[4] = {"MP", "SATA", "3.5\" PATA", "2.5\" PATA"};
    const int modeIds[4] = {1318, 1319, 1320, 1321};
    const int modeY[4] = {10, 32, 47, 62};
    const int modeW[4] = {25, 33, 49, 49};
    for (int i = 0; i < 4; ++i) {
        modes_[i] = new QCheckBox(QString::fromLatin1(modeCaptions[i]), this);
        modes_[i]->setObjectName(controlName(modeIds[i]));
        place(modes_[i], du.rect(474, modeY[i], modeW[i] + 10, 10));
        // toggled also fires when code changes the box, so refresh() blocks signals while it sets
        // the ticks.
        connect(modes_[i], &QCheckBox::toggled, this,
                [this, i](bool on) { page_.setModeBox(i, on); });
    }
    // The page's size at zoom 1, from which every zoom is worked out. Until it is set,
    // resizeEvent() does nothing.
    baseSize_ = QSize(du.x(535), du.y(320));
    setMinimumSize(minimumSizeHint());

    // Created before the first refresh(), which starts and stops it according to the model's
    // period.
    autorunTimer_ = new QTimer(this);
    connect(autorunTimer_, &QTimer::timeout, this, [this] {
        page_.autorunTimerFired();
        refresh();
    });
    connect(scan_, &QPushButton::clicked, this, [this] {
        page_.pressScan();
        refresh();
    });
    connect(cleanPort_, &QPushButton::clicked, this, [this] {
        page_.pressCleanPort();
        refresh();
    });
    connect(start_, &QPushButton::clicked, this, [this] {
        page_.pressStart();
        refresh();
    });
    connect(slotCount_, &QComboBox::currentIndexChanged, this, [this](int index) {
        page_.chooseSlotCount(index);
        refresh();
    });
    // Click focus takes the label out of Tab traversal, although orderTabStops() still gives it a
    // place in the chain; its text can still be selected with the mouse.
    productLabel_->setFocusPolicy(Qt::ClickFocus);
    // tileGeneration_ starts at -1, so a model generation of any other value makes this first call
    // build the tiles. orderTabStops() needs them, as it uses the tick box of each slot in use.
    refresh();
    orderTabStops();
    start_->setFocus();
}

// Column 0 gets its fixed row names here. Columns 1 and 2 get empty items, because refresh()
// writes into the existing items without checking for null.
void ExecutionPage::buildChipTable(const QRect& base) {
    chipTable_ = new QTableWidget(7, 3, this);
    chipTable_->setObjectName(controlName(1288));
    place(chipTable_, base);
    chipTable_->setHorizontalHeaderLabels(
        {QStringLiteral("Object"), QStringLiteral("Chip Value"), QStringLiteral("Update Value")});
    chipTable_->verticalHeader()->hide();
    chipTable_->setSelectionBehavior(QAbstractItemView::SelectRows);
    chipTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    chipTable_->setShowGrid(true);
    for (int row = 0; row < 7; ++row) {
        chipTable_->setItem(row, 0, new QTableWidgetItem(pages::kChipTableRows[row]));
        chipTable_->setItem(row, 1, new QTableWidgetItem());
        chipTable_->setItem(row, 2, new QTableWidgetItem());
    }
    fitChipTable();
    chipTable_->setTabKeyNavigation(false);  // one Tab stop; the arrows move inside
}

// Links each widget to the one before it, front to back, since setTabOrder() places its second
// widget right after its first. It has to run again after each rebuild of the tiles, as new tick
// boxes join the end of Qt's focus chain.
void ExecutionPage::orderTabStops() {
    std::vector<QWidget*> chain(modes_.begin(), modes_.end());
    for (int n = 0; n < page_.slotCount(); ++n) {
        chain.push_back(tiles_[n].box);
    }
    for (QWidget* w : std::initializer_list<QWidget*>{start_, scan_, cleanPort_, slotCount_,
                                                      messages_, chipTable_, productLabel_}) {
        chain.push_back(w);
    }
    for (std::size_t i = 1; i < chain.size(); ++i) {
        setTabOrder(chain[i - 1], chain[i]);
    }
}

// Takes a rectangle at zoom 1 and applies the current zoom at once, so tiles built while the page
// is enlarged fit straight away. Records whose widget has been deleted are dropped first;
// otherwise each rebuild would leave dead ones behind.
void ExecutionPage::place(QWidget* widget, const QRect& base) {
    std::erase_if(placed_, [](const Placed& p) { return p.widget.isNull(); });
    placed_.push_back({widget, base});
    if (widget == pool_) {
        poolBase_ = base;
    }
    widget->setGeometry(zoomed(base, zoom_));
    if (auto* button = qobject_cast<CaptionButton*>(widget)) {
        button->setZoom(zoom_);
    }
}

QRect ExecutionPage::unzoomedGeometry(const QWidget* widget) const {
    for (const Placed& p : placed_) {
        if (p.widget == widget) {
            return p.base;
        }
    }
    return {};
}

// The cast cuts fractions: a base width of 803 gives 401, a fit just under 0.5, which the clamp in
// resizeEvent() brings back to kMinZoom.
QSize ExecutionPage::minimumSizeHint() const {
    return QSize(static_cast<int>(baseSize_.width() * kMinZoom),
                 static_cast<int>(baseSize_.height() * kMinZoom));
}

void ExecutionPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (baseSize_.isEmpty()) {
        return;
    }
    // The tighter direction decides, so the page keeps its proportions. A base of 800 by 600 in a
    // window of 1200 by 750 gives min(1.5, 1.25) = 1.25, and the spare width stays empty.
    const double fit = std::min(static_cast<double>(width()) / baseSize_.width(),
                                static_cast<double>(height()) / baseSize_.height());
    const double zoom = std::clamp(fit, kMinZoom, kMaxZoom);
    // Skips a full relayout for changes too small to see. The comparison is with the zoom last
    // applied, so a slow drag still adds up until it passes the limit.
    if (std::abs(zoom - zoom_) > 0.002) {
        zoom_ = zoom;
        applyZoom();
    }
}

// Fonts and rectangles are scaled from their stored base values, not from the current ones, so
// rounding does not build up over many resizes. The fonts are set before fitChipTable(), which
// measures text with them.
void ExecutionPage::applyZoom() {
    QFont font = baseFont_;
    font.setPointSizeF(baseFont_.pointSizeF() * zoom_);
    setFont(font);
    QFont product = baseProductFont_;
    // QFont needs a pixel size above zero, hence the floor of 1.
    product.setPixelSize(std::max(1, static_cast<int>(baseProductFont_.pixelSize() * zoom_)));
    productLabel_->setFont(product);
    // The header's font is its class's, not the page's: zoom it too.
    chipTable_->horizontalHeader()->setFont(font);
    std::erase_if(placed_, [](const Placed& p) { return p.widget.isNull(); });
    for (const Placed& p : placed_) {
        p.widget->setGeometry(zoomed(p.base, zoom_));
        if (auto* button = qobject_cast<CaptionButton*>(p.widget.data())) {
            button->setZoom(zoom_);
        }
    }
    fitChipTable();
}

// Sees the keys that the focused child leaves unhandled. They go to the model directly rather than
// through the buttons, so pressScan() and pressStart() decide what a press does in the current
// state.
void ExecutionPage::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F5) {
        page_.pressScan();
        refresh();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // A held Enter is one press: its repeats would stop the run once
        // the stop guard's second has passed, or start the next one.
        if (!event->isAutoRepeat()) {
            page_.pressStart();
            refresh();
        }
        event->accept();  // Enter is consumed: it never closes the window
        return;
    }
    QWidget::keyPressEvent(event);
}

int ExecutionPage::tileShift(int firstBoxTop) const {
    QStyleOptionGroupBox option;
    option.initFrom(pool_);
    // Worked out on the unzoomed page, as the tile rectangles are.
    option.fontMetrics = QFontMetrics(baseFont_);
    // Replaces the zoomed size that initFrom() took from the live widget. The style then answers
    // in the pool's own coordinates, which is why poolBase_.y() is added below.
    option.rect = QRect(QPoint(0, 0), poolBase_.size());
    option.text = pool_->title();
    option.lineWidth = 1;
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    option.textAlignment = Qt::AlignLeft;
    const QRect frame =
        style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxFrame, pool_);
    const QRect label =
        style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, pool_);
    // Clear of the frame's top line and of the title, with a small gap.
    const int clear = poolBase_.y() + std::max(frame.top() + 1, label.bottom() + 1) + 3;
    // With the pool at y 95, the frame top at 7 and the title's bottom at 15, clear is 95 + 16 + 3
    // = 114. A first box at 105 moves down by 9; one at 120 stays put.
    return std::max(0, clear - firstBoxTop);
}

void ExecutionPage::fitChipTable() {
    // "Object" as wide as its longest row name; the two value columns share
    // the rest, so the table has no empty stretch and cuts less.
    const QFontMetrics metrics(chipTable_->font());
    // The vertical header is hidden, but its section size still sets the row height.
    chipTable_->verticalHeader()->setDefaultSectionSize(metrics.height() + 4);
    const int padding = 2 * chipTable_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 12;
    int object = metrics.horizontalAdvance(QStringLiteral("Object")) + padding;
    for (const char* row : pages::kChipTableRows) {
        object = std::max(object, metrics.horizontalAdvance(QString::fromLatin1(row)) + padding);
    }
    QHeaderView* header = chipTable_->horizontalHeader();
    // Lifts the style's own minimum width, which could otherwise keep columns wider than asked for
    // at a small zoom.
    header->setMinimumSectionSize(1);
    header->setSectionResizeMode(0, QHeaderView::Fixed);
    header->setSectionResizeMode(1, QHeaderView::Stretch);
    header->setSectionResizeMode(2, QHeaderView::Stretch);
    chipTable_->setColumnWidth(0, object);
}

// Deleting the widgets also clears their QPointers in placed_, which place() then removes. Entries
// beyond the current slot count stay null, so loops over tiles_ must stop at slotCount().
void ExecutionPage::rebuildTiles() {
    for (Tile& tile : tiles_) {
        delete tile.box;
        delete tile.button;
        delete tile.status;
        delete tile.progress;
        tile = {};
    }
    std::vector<TileLayout> layouts = tileLayouts(page_.slotCount());
    // Measured on the first tile and applied to all of them, so the spacing between rows is kept.
    const int shift = tileShift(layouts.front().box.top());
    for (TileLayout& l : layouts) {
        l.box.translate(0, shift);
    }
    for (int n = 0; n < page_.slotCount(); ++n) {
        const TileLayout& l = layouts[n];
        Tile& tile = tiles_[n];
        tile.box =
            new QCheckBox(QStringLiteral("Device%1").arg(n + 1, 2, 10, QLatin1Char('0')), this);
        tile.box->setObjectName(controlName(301 + n));
        place(tile.box, l.box);
        tile.button = new CaptionButton(QStringLiteral("N"), this);
        tile.button->setObjectName(controlName(3001 + n));
        // The parts are stacked without gaps; bottom() is the last pixel inside, so the next part
        // starts at + 1. For a single slot, before the shift, the box covers 100 to 120, the
        // button runs to 420, the status to 440 and the progress bar to 460.
        place(tile.button, QRect(l.box.left(), l.box.bottom() + 1, l.box.width(), l.buttonHeight));
        tile.status = new StatusField(this);
        tile.status->setObjectName(controlName(1111 + n));
        place(tile.status, QRect(l.box.left(), l.box.bottom() + 1 + l.buttonHeight, l.box.width(),
                                 l.fieldHeight));
        tile.progress = new SlotProgressBar(this);
        tile.progress->setObjectName(controlName(1211 + n));
        place(tile.progress,
              QRect(l.box.left(), l.box.bottom() + 1 + l.buttonHeight + l.fieldHeight,
                    l.box.width(), l.fieldHeight));
        // The big button and the fields only show; the tick is the tile's stop.
        for (QWidget* shown :
             {static_cast<QWidget*>(tile.button), static_cast<QWidget*>(tile.status),
              static_cast<QWidget*>(tile.progress)}) {
            shown->setFocusPolicy(Qt::NoFocus);
        }
        // clicked, unlike toggled, is not emitted by setChecked(), so updating the tick from the
        // model does not come back here as a choice.
        connect(tile.box, &QCheckBox::clicked, this, [this, n](bool on) {
            page_.setSlotBox(n, on);
            refresh();
        });
        // Children added to a parent that is already visible stay hidden until they are shown.
        for (QWidget* w :
             {static_cast<QWidget*>(tile.box), static_cast<QWidget*>(tile.button),
              static_cast<QWidget*>(tile.status), static_cast<QWidget*>(tile.progress)}) {
            w->show();
        }
    }
}

void ExecutionPage::refresh() {
    if (tileGeneration_ != page_.tileGeneration()) {
        tileGeneration_ = page_.tileGeneration();
        rebuildTiles();
        orderTabStops();
    }
    for (int n = 0; n < page_.slotCount(); ++n) {
        const pages::SlotTile& model = page_.tile(n);
        Tile& tile = tiles_[n];
        {
            const QSignalBlocker blocker(tile.box);
            tile.box->setChecked(model.ticked);
        }
        tile.box->setEnabled(model.boxEnabled);
        tile.button->setText(QString::fromStdString(model.buttonCaption));
        const QString status = QString::fromStdString(model.statusText);
        tile.status->setStatus(status);
        QColor colour = statusColour(pages::statusFieldColour(model.statusText));
        if (!colour.isValid()) {
            // Taken from the application's palette, because the field's own may still hold the
            // colour set by an earlier refresh.
            colour = QApplication::palette(tile.status).color(QPalette::Text);
        }
        QPalette palette = tile.status->palette();
        palette.setColor(QPalette::Text, colour);
        tile.status->setPalette(palette);
        tile.progress->setPosition(model.progress);
        tile.progress->setMarquee(model.marquee);
    }
    start_->setText(QString::fromLatin1(page_.startCaption()));
    start_->setEnabled(page_.startEnabled());
    scan_->setEnabled(page_.scanEnabled());
    cleanPort_->setEnabled(page_.cleanPortEnabled());
    {
        // Without the blocker, setting the index would call chooseSlotCount() and enter refresh()
        // again from inside itself.
        const QSignalBlocker blocker(slotCount_);
        slotCount_->setCurrentIndex(page_.slotCountIndex());
    }
    slotCount_->setEnabled(page_.slotCountListEnabled());
    for (int i = 0; i < 4; ++i) {
        const QSignalBlocker blocker(modes_[i]);
        modes_[i]->setChecked(page_.modeBox(i));
        modes_[i]->setEnabled(page_.modeBoxesEnabled());
    }
    const auto& lines = page_.messages();
    // Adds just the lines that are new since the last call: with 5 shown and 8 in the model, those
    // at 5, 6 and 7. This relies on the model appending to its list; a list that shrank would add
    // nothing until it outgrew the old count.
    for (; shownLines_ < lines.size(); ++shownLines_) {
        messages_->addLine(QString::fromStdString(lines[shownLines_].text),
                           static_cast<int>(lines[shownLines_].colour));
    }
    productLabel_->setText(QString::fromStdString(page_.productLabel()));
    const auto& table = page_.chipTable();
    for (int row = 0; row < 7; ++row) {
        for (int column = 1; column <= 2; ++column) {
            QTableWidgetItem* item = chipTable_->item(row, column);
            const QString text = QString::fromStdString(table[row][column - 1]);
            item->setText(text);
            item->setToolTip(text);  // a value wider than its column is cut
        }
    }
    const std::uint32_t period = window_.autorunTimerPeriod();
    // Starting a running QTimer begins its interval again. The main window refreshes every second,
    // so without this check a longer period would never run out.
    if (period != autorunPeriod_) {
        autorunPeriod_ = period;
        if (period == 0) {
            autorunTimer_->stop();
        } else {
            autorunTimer_->start(static_cast<int>(period));
        }
    }
    // Focus goes to START when a run returns to idle, not on every refresh
    // (that would pull it away from a configure page being edited).
    if (shownRunning_ && !page_.running()) {
        start_->setFocus();
    }
    // Stored last, so the test above compares the previous refresh with this one and acts once, on
    // the change from running to idle.
    shownRunning_ = page_.running();
}

}  // namespace qv::ui
