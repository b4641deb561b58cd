// SPDX-License-Identifier: Apache-2.0
#include "ui/password_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "ui/dialog_units.h"

namespace qv::ui {

PasswordDialog::PasswordDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(controlName(146));
    setWindowTitle(QStringLiteral("Enter Password"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Enter Password"), this));
    edit_ = new QLineEdit(this);
    edit_->setObjectName(QStringLiteral("passwordEdit"));
    edit_->setEchoMode(QLineEdit::Password);
    layout->addWidget(edit_);
    // exec() then returns 100 rather than Qt's usual Accepted, which is why ask() compares with
    // kSuccess. Enter on an empty edit also counts, giving an empty string and not nullopt.
    connect(edit_, &QLineEdit::returnPressed, this, [this] { done(kSuccess); });
    fitWindowTitle(*this);
}

QString PasswordDialog::typed() const {
    return edit_->text();
}

std::optional<std::string> PasswordDialog::ask(QWidget* parent) {
    PasswordDialog dialog(parent);
    if (dialog.exec() != kSuccess) {
        return std::nullopt;
    }
    return dialog.typed().toStdString();
}

}  // namespace qv::ui
