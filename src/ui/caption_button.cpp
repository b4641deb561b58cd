// SPDX-License-Identifier: Apache-2.0
#include "ui/caption_button.h"

#include <algorithm>
#include <cmath>

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

namespace qv::ui {
namespace {

constexpr LogicalFont kSmallFont{20, 10, 900};
constexpr LogicalFont kMediumFont{40, 10, 400};

constexpr int kEdge = 2;  // the system's edge width and height
constexpr int kFocusInset = 4;

}  // namespace

// Size and weight are set before the width is measured, since both affect the average character
// width that the stretch is worked out from.
QFont toQFont(const LogicalFont& logical, bool fitCell) {
    QFont font(QStringLiteral("Arial"));
    const int cell = std::max(1, logical.height);
    font.setPixelSize(cell);
    const int natural = QFontMetrics(font).height();
    if (fitCell && natural > cell) {
        // Scales the size by the overshoot: a cell of 40 whose line measures 46 gives 40 * 40 / 46
        // = 34. Line heights are rounded, so the loop takes off further pixels while the line is
        // still too high, stopping at 1.
        int size = std::max(1, cell * cell / natural);
        font.setPixelSize(size);
        while (size > 1 && QFontMetrics(font).height() > cell) {
            font.setPixelSize(--size);
        }
    }
    font.setWeight(static_cast<QFont::Weight>(std::clamp(logical.weight, 1, 1000)));
    if (logical.width > 0) {
        // Qt sizes fonts by height only; stretch the glyphs of whatever face
        // stands in for Arial until its average width is the asked one.
        const int natural = std::max(1, QFontMetrics(font).averageCharWidth());
        // Stretch is a percentage: a wanted width of 10 against a natural 16 gives 62.
        font.setStretch(std::clamp(logical.width * 100 / natural, 1, 4000));
    }
    return font;
}

// For "PASS" on a button 100 pixels wide, the rectangle less its edges is 96, 96 * 0.7 is cut to
// 67, and 67 / 4 gives 16. The result 0 for an empty caption tells toQFont to leave the width
// alone.
int autoFontWidth(int shrunkWidth, int characters) {
    if (characters <= 0) {
        return 0;
    }
    return static_cast<int>(shrunkWidth * 0.7) / characters;
}

// Matches the whole caption, case included. Any other text gets the defaults: small font, black,
// no hint.
CaptionStyle captionStyle(const QString& caption) {
    CaptionStyle s;
    if (caption == QLatin1String("Scan")) {
        s.font = CaptionStyle::Font::kSmall;
        s.colour = QColor(160, 200, 0);
        s.hint = QStringLiteral("\n\n\nF5");
        s.hintColour = QColor(140, 170, 0);
    } else if (caption == QLatin1String("START")) {
        s.font = CaptionStyle::Font::kMedium;
        s.colour = QColor(0, 100, 200);
        s.hint = QStringLiteral("\n\n\n\nEnter");
        s.hintColour = QColor(0, 80, 180);
    } else if (caption == QLatin1String("STOP")) {
        s.font = CaptionStyle::Font::kMedium;
        s.colour = QColor(200, 0, 100);
    } else if (caption == QLatin1String("PASS")) {
        s = {CaptionStyle::Font::kAuto, QColor(0, 200, 0), {}, Qt::black};
    } else if (caption == QLatin1String("FAIL")) {
        s = {CaptionStyle::Font::kAuto, QColor(250, 0, 0), {}, Qt::black};
    } else if (caption == QLatin1String("DISK")) {
        s = {CaptionStyle::Font::kAuto, QColor(0, 0, 200), {}, Qt::black};
    } else if (caption == QLatin1String("CHIP")) {
        s = {CaptionStyle::Font::kAuto, QColor(0, 100, 150), {}, Qt::black};
    } else if (caption == QLatin1String("VODD")) {
        s = {CaptionStyle::Font::kAuto, QColor(0, 150, 0), {}, Qt::black};
    } else if (caption == QLatin1String("Quorvane")) {
        s = {CaptionStyle::Font::kAuto, QColor(255, 100, 0), {}, Qt::black};
    } else if (caption == QLatin1String("N")) {
        s = {CaptionStyle::Font::kAuto, Qt::black, {}, Qt::black};
    }
    return s;
}

CaptionButton::CaptionButton(const QString& caption, QWidget* parent)
    : QPushButton(caption, parent), smallFont_(toQFont(kSmallFont)) {}

void CaptionButton::setZoom(double zoom) {
    if (zoom == zoom_) {
        return;
    }
    zoom_ = zoom;
    smallFont_ = toQFont(zoomedFont(kSmallFont));
    update();
}

LogicalFont CaptionButton::zoomedFont(const LogicalFont& font) const {
    const auto at = [this](int v) { return std::max(1, static_cast<int>(std::lround(v * zoom_))); };
    return {at(font.height), at(font.width), font.weight};
}

LogicalFont CaptionButton::captionLogicalFont() const {
    switch (captionStyle(text()).font) {
        case CaptionStyle::Font::kMedium:
            return zoomedFont(kMediumFont);
        case CaptionStyle::Font::kAuto: {
            const QRect shrunk = rect().adjusted(kEdge, kEdge, -kEdge, -kEdge);
            return {shrunk.height(), autoFontWidth(shrunk.width(), static_cast<int>(text().size())),
                    900};
        }
        case CaptionStyle::Font::kSmall:
        default:
            return zoomedFont(kSmallFont);
    }
}

QFont CaptionButton::captionFont() const {
    // Only the auto font is fitted to its cell, as its height comes from the button; the fixed
    // fonts use theirs as the pixel size.
    return toQFont(captionLogicalFont(), captionStyle(text()).font == CaptionStyle::Font::kAuto);
}

void CaptionButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOptionButton option;
    option.initFrom(this);
    option.state = isDown() ? QStyle::State_Sunken : QStyle::State_Raised;
    option.state |= QStyle::State_Enabled;  // disabled buttons are not greyed
    style()->drawControl(QStyle::CE_PushButtonBevel, &option, &painter, this);

    const QString caption = text();
    if (caption.isEmpty()) {
        return;
    }
    const CaptionStyle captionLook = captionStyle(caption);
    if (!captionLook.hint.isEmpty()) {
        // The hint sits on its line ("\n\n\nF5": the fourth), but never
        // below the button's edge: the face standing in for Arial may have
        // a far larger line spacing than the face the layout was made for.
        const QFontMetrics metrics(smallFont_);
        const int line = static_cast<int>(captionLook.hint.count(QLatin1Char('\n')));
        const int top = std::max(
            0, std::min(line * metrics.lineSpacing(), height() - kEdge - metrics.height()));
        painter.setFont(smallFont_);
        painter.setPen(captionLook.hintColour);
        painter.drawText(QRect(0, top, width(), metrics.height()), Qt::AlignHCenter | Qt::AlignTop,
                         captionLook.hint.section(QLatin1Char('\n'), -1));
    }
    painter.setFont(captionFont());
    painter.setPen(captionLook.colour);
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, caption);
    if (hasFocus()) {
        // The keyboard's place: Enter or Space presses this button.
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        // Shown from the start, not only once the keyboard moved it.
        focus.state |= QStyle::State_KeyboardFocusChange;
        focus.rect = rect().adjusted(kFocusInset, kFocusInset, -kFocusInset, -kFocusInset);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

}  // namespace qv::ui
