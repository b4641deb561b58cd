// SPDX-License-Identifier: Apache-2.0
#include "ui/barcode_dialog.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "pages/barcode_check.h"
#include "ui/dialog_units.h"
#include "ui/edit_controls.h"

namespace qv::ui {

BarcodeDialog::BarcodeDialog(int deviceNumber, QString pattern, QWidget* parent,
                             const QString& previousRefusal)
    : QDialog(parent),
      pattern_(std::move(pattern)),
      expectedLength_(static_cast<int>(pages::barcodeLength(pattern_.toStdString()))) {
    const QString title = QString::fromStdString(pages::barcodeDialogTitle(deviceNumber));
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    auto* device = new QLineEdit(title, this);
    device->setObjectName(controlName(1006));
    device->setReadOnly(true);
    device->setAlignment(Qt::AlignCenter);
    layout->addWidget(device);
    if (!previousRefusal.isEmpty()) {
        auto* refused = new QLabel(previousRefusal, this);
        refused->setObjectName(QStringLiteral("refusal"));
        refused->setStyleSheet(QStringLiteral("color: red"));
        refused->setAlignment(Qt::AlignCenter);
        refused->setWordWrap(true);
        layout->addWidget(refused);
    }
    auto* prompt = new QLabel(QStringLiteral("Scan or Enter the Barcode"), this);
    prompt->setAlignment(Qt::AlignCenter);
    layout->addWidget(prompt);
    edit_ = new HexEdit(this);
    edit_->setObjectName(controlName(1005));
    edit_->setAlignment(Qt::AlignCenter);
    layout->addWidget(edit_);
    abort_ = new QPushButton(QStringLiteral("Abort"), this);
    abort_->setObjectName(controlName(1001));
    // Not the dialog's default: Enter in the box confirms the barcode.
    abort_->setAutoDefault(false);
    layout->addWidget(abort_);
    connect(abort_, &QPushButton::clicked, this, [this] {
        expectedLength_ = 0;
        QDialog::reject();
    });
    connect(edit_, &QLineEdit::returnPressed, this, &BarcodeDialog::accept);
    edit_->setFocus();
    fitWindowTitle(*this);
}

void BarcodeDialog::accept() {
    barcode_ = edit_->text();
    const pages::BarcodeVerdict verdict = pages::checkBarcode(
        barcode_.toStdString(), pattern_.toStdString(), static_cast<std::size_t>(expectedLength_));
    if (verdict != pages::BarcodeVerdict::kAccepted) {
        refusal_ = QString::fromUtf8(pages::barcodeVerdictText(verdict));
        if (showRefusalBox_) {
            QMessageBox::warning(this, QStringLiteral("Error"), refusal_);
        }
        expectedLength_ = 0;
    }
    QDialog::accept();
}

void BarcodeDialog::closeEvent(QCloseEvent* event) {
    closeRequested_ = true;
    expectedLength_ = 0;
    QDialog::done(QDialog::Rejected);
    event->accept();
}

void BarcodeDialog::keyPressEvent(QKeyEvent* event) {
    // Without auto-default Abort ignores Enter even when it has the focus,
    // so a keyboard could not abort: Enter presses it there.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && abort_->hasFocus()) {
        event->accept();
        if (!event->isAutoRepeat()) {
            abort_->click();
        }
        return;
    }
    QDialog::keyPressEvent(event);
}

// Goes past this class's accept, which would check the half-typed text and could open the refusal
// box.
void BarcodeDialog::closeFromOutside() {
    expectedLength_ = 0;
    QDialog::accept();
}

}  // namespace qv::ui
