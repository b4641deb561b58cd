// SPDX-License-Identifier: Apache-2.0
#include "ui/dialog_units.h"

#include <QApplication>
#include <QFontMetrics>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace qv::ui {

DialogUnits::DialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    // The platform averages the widths of the 52 Latin letters.
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    baseWidth_ = (metrics.horizontalAdvance(letters) / 26 + 1) / 2;
    baseHeight_ = metrics.height();
    if (baseWidth_ <= 0) {
        baseWidth_ = 6;
    }
    if (baseHeight_ <= 0) {
        baseHeight_ = 13;
    }
}

int DialogUnits::x(int units) const {
    return units * baseWidth_ / 4;
}
int DialogUnits::y(int units) const {
    return units * baseHeight_ / 8;
}

QRect DialogUnits::rect(int left, int top, int w, int h) const {
    return QRect(x(left), y(top), x(w), y(h));
}

QFont dialogFont() {
    QFont font = QApplication::font();
    font.setPointSize(8);
    return font;
}

int titleFitWidth(const QWidget& window) {
    QFont bold = window.font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    // The icon and three frame buttons, each about a square of the title
    // bar's height, and the frame's margins.
    const int button = metrics.height() + 10;
    return metrics.horizontalAdvance(window.windowTitle()) * 11 / 10 + 4 * button + 24;
}

void fitWindowTitle(QWidget& window) {
    window.setMinimumWidth(std::max(window.minimumWidth(), titleFitWidth(window)));
}

QSize fittedToScreen(const QWidget& window, QSize wanted) {
    const QWidget* shownOn = window.parentWidget() ? window.parentWidget()->window() : &window;
    const QScreen* screen = shownOn->screen();
    if (screen == nullptr) {
        return wanted;
    }
    const QSize room =
        screen->availableGeometry().size() - QSize(kFrameAllowanceX, kFrameAllowanceY);
    return wanted.boundedTo(room.expandedTo(QSize(1, 1)));
}

QString controlName(int id) {
    return QStringLiteral("id%1").arg(id);
}

}  // namespace qv::ui
