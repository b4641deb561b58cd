// SPDX-License-Identifier: Apache-2.0
#include "ui/edit_controls.h"

#include <QWheelEvent>

#include "pages/edit_rules.h"

namespace qv::ui {
namespace {

// Applies a rule on every text the operator edits (not on setText).
template <typename Rule>
void bindRule(QLineEdit* edit, Rule rule) {
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit, rule](const QString& text) {
        const std::string filtered = rule(text.toStdString());
        if (filtered != text.toStdString()) {
            edit->setText(QString::fromStdString(filtered));
        }
    });
}

}  // namespace

HexEdit::HexEdit(QWidget* parent) : QLineEdit(parent) {
    setMaxLength(static_cast<int>(pages::kHexEditMaxLength));
    bindRule(this, [](const std::string& t) { return pages::hexEditText(t); });
}

DecimalEdit::DecimalEdit(QWidget* parent) : QLineEdit(parent) {
    setMaxLength(22);
    bindRule(this, [](const std::string& t) { return pages::decimalEditText(t); });
}

TwoBitEdit::TwoBitEdit(QWidget* parent) : QLineEdit(parent) {
    setMaxLength(22);
    bindRule(this, [](const std::string& t) { return pages::numEditText(t); });
}

void TwoBitEdit::wheelEvent(QWheelEvent* event) {
    const bool up = event->angleDelta().y() > 0;
    setText(QString::fromStdString(pages::numEditWheel(text().toStdString(), up)));
    event->accept();
}

PathField::PathField(QWidget* parent) : QLineEdit(parent) {
    setReadOnly(true);
}

void PathField::setTailText(const QString& text) {
    setText(text);
    selectAll();  // leaves the caret at the end, which scrolls it into view
}

void PathField::paintEvent(QPaintEvent* event) {
    // Only when something changed, so the selection's own repaint ends here.
    if (selectedText() != text() || cursorPosition() != text().size()) {
        selectAll();
    }
    QLineEdit::paintEvent(event);
}

}  // namespace qv::ui
