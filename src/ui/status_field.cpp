// SPDX-License-Identifier: Apache-2.0
#include "ui/status_field.h"

#include <QStyle>
#include <QStyleOptionFrame>

namespace qv::ui {
namespace {

// QLineEdit keeps this much room on each side of its text.
constexpr int kLineEditSideMargin = 2;

}  // namespace

StatusField::StatusField(QWidget* parent) : QLineEdit(parent) {
    setReadOnly(true);
    setAlignment(Qt::AlignCenter);
}

void StatusField::setStatus(const QString& text) {
    // A repeated text returns early and costs no new eliding; an empty text goes through to the
    // display even when it repeats.
    if (text == status_ && !text.isEmpty()) {
        return;
    }
    status_ = text;
    showFitted();
}

void StatusField::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    showFitted();
}

// The style's contents width less the text margins and the edit's own side room: 100 pixels with
// no text margins leave 96.
int StatusField::textRoom() const {
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    const QMargins margins = textMargins();
    return contents.width() - margins.left() - margins.right() - 2 * kLineEditSideMargin;
}

void StatusField::showFitted() {
    // Eliding starts from status_, not from the text on display, so widening the field brings back
    // what was cut.
    const QString shown = fontMetrics().elidedText(status_, Qt::ElideRight, textRoom());
    setText(shown);
    setCursorPosition(0);  // the beginning stays in view
    setToolTip(shown == status_ ? QString() : status_);
}

}  // namespace qv::ui
