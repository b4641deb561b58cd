#include "ui/dialog_units.h"

#include <QApplication>
#include <QFontMetrics>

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

QString controlName(int id) {
    return QStringLiteral("id%1").arg(id);
}

}  // namespace qv::ui
