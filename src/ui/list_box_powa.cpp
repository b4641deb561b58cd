/*
 * Keeps a list of coloured lines in which a leading digit, held in each item's user data, picks
 * the colour and is left out of the shown text.
 */
#include "ui/list_box_powa.h"

namespace qv::ui {

QColor lineColour(const QString& storedText) {
    if (storedText.startsWith(QLatin1Char('1'))) {
        return QColor(255, 0, 0);
    }
    if (storedText.startsWith(QLatin1Char('2'))) {
        return QColor(0, 0, 255);
    }
    return Qt::black;
}

ListBoxPowa::ListBoxPowa(QWidget* parent) : QListWidget(parent) {
    setUniformItemSizes(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Selection is not highlighted: the colours carry the meaning.
    setStyleSheet(QStringLiteral("QListWidget::item:selected { background: transparent; }"));
}

void ListBoxPowa::addLine(const QString& text, int colourCode) {
    // The code must be one digit, as mid(1) drops one character: code 1 with "Fail" is stored as
    // "1Fail" and shown as "Fail".
    const QString stored = QString::number(colourCode) + text;
    auto* item = new QListWidgetItem(stored.mid(1));
    item->setData(Qt::UserRole, stored);
    item->setForeground(lineColour(stored));
    addItem(item);
    setCurrentItem(item);
    scrollToItem(item);
}

QString ListBoxPowa::storedText(int row) const {
    const QListWidgetItem* it = item(row);
    return it ? it->data(Qt::UserRole).toString() : QString();
}

}  // namespace qv::ui
