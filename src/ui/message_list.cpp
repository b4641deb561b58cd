// SPDX-License-Identifier: Apache-2.0
#include "ui/message_list.h"

#include <QStyledItemDelegate>

namespace qv::ui {
namespace {

// Draws every line as unselected: the colours carry the meaning.
class PlainLineDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem plain(option);
        plain.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
        QStyledItemDelegate::paint(painter, plain, index);
    }
};

}  // namespace

QColor lineColour(const QString& storedText) {
    if (storedText.startsWith(QLatin1Char('1'))) {
        return QColor(255, 0, 0);
    }
    if (storedText.startsWith(QLatin1Char('2'))) {
        return QColor(0, 0, 255);
    }
    return Qt::black;
}

MessageList::MessageList(QWidget* parent) : QListWidget(parent) {
    setUniformItemSizes(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Only a vertical bar, which never covers the newest line.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setItemDelegate(new PlainLineDelegate(this));
}

void MessageList::addLine(const QString& text, int colourCode) {
    const QString stored = QString::number(colourCode) + text;
    // One line per item: line ends some engine texts carry are not shown.
    QString shown = stored.mid(1);
    while (shown.endsWith(QLatin1Char('\n')) || shown.endsWith(QLatin1Char('\r'))) {
        shown.chop(1);
    }
    shown.replace(QLatin1Char('\r'), QLatin1Char(' '));
    shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
    auto* item = new QListWidgetItem(shown);
    item->setToolTip(shown);  // the list never scrolls sideways: long lines are cut
    item->setData(Qt::UserRole, stored);
    item->setForeground(lineColour(stored));
    addItem(item);
    setCurrentItem(item);
    scrollToItem(item);
}

QString MessageList::storedText(int row) const {
    const QListWidgetItem* it = item(row);
    return it ? it->data(Qt::UserRole).toString() : QString();
}

}  // namespace qv::ui
