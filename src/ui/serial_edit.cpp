// SPDX-License-Identifier: Apache-2.0
#include "ui/serial_edit.h"

#include "config/mp_profile.h"

namespace qv::ui {

// Keeps the serial text within the character set of its mode: user edits and mode changes both
// pass through filterText(), and only user edits then emit serialEdited().
SerialEdit::SerialEdit(QWidget* parent) : QLineEdit(parent) {
    setMaxLength(static_cast<int>(config::kSerialTextLimit));
    connect(this, &QLineEdit::textEdited, this, [this] {
        filterText();
        Q_EMIT serialEdited(text());
    });
}

void SerialEdit::filterText() {
    const pages::FilteredText filtered = pages::filterSerialText(mode_, text().toStdString());
    // A negative caret leaves text and cursor untouched.
    if (filtered.caret < 0) {
        return;
    }
    const QString cleaned = QString::fromStdString(filtered.text);
    // setText() does not emit textEdited, so the handler is not re-entered; it moves the cursor,
    // hence the repositioning.
    setText(cleaned);
    // The caret goes where the last refused character was; QString counts
    // UTF-16 units, the filter code points.
    const QString before = QString::fromStdU32String(
        cleaned.toStdU32String().substr(0, static_cast<std::size_t>(filtered.caret)));
    setCursorPosition(static_cast<int>(before.size()));
}

void SerialEdit::setMode(records::SerialCharset mode) {
    mode_ = mode;
    filterText();
}

void SerialEdit::advance(std::uint32_t n) {
    setText(QString::fromStdString(records::advanceSerialText(mode_, text().toStdString(), n)));
}

}  // namespace qv::ui
