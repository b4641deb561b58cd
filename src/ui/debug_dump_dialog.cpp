// SPDX-License-Identifier: Apache-2.0
#include "ui/debug_dump_dialog.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>

#include "ui/dialog_units.h"

namespace qv::ui {

DebugDumpDialog::DebugDumpDialog(pages::DebugDumpModel::FlashReader reader,
                                 const QString& copyFilePath, QWidget* parent)
    : QDialog(parent), model_(std::move(reader), copyFilePath.toStdString()) {
    setObjectName(QStringLiteral("DebugDumpDialog"));
    setWindowTitle(QStringLiteral("Debug"));
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Address: 0x"), this), 0, 0);
    address_ = new QLineEdit(this);
    address_->setObjectName(controlName(1147));
    address_->setMaxLength(8);
    grid->addWidget(address_, 0, 1);
    list_ = new QComboBox(this);
    list_->setObjectName(controlName(1020));
    for (const char* text : pages::kDebugAddressTexts) {
        list_->addItem(QString::fromLatin1(text));
    }
    list_->setCurrentIndex(-1);
    grid->addWidget(list_, 0, 2);
    auto* scan = new QPushButton(QStringLiteral("Scan"), this);
    scan->setObjectName(controlName(113));
    compare_ = new QPushButton(QStringLiteral("Compare"), this);
    compare_->setObjectName(controlName(1003));
    compare_->setEnabled(false);
    copy_ = new QPushButton(QStringLiteral("Copy"), this);
    copy_->setObjectName(controlName(1004));
    copy_->setEnabled(false);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(controlName(1));
    grid->addWidget(scan, 0, 3);
    grid->addWidget(compare_, 0, 4);
    grid->addWidget(copy_, 0, 5);
    grid->addWidget(cancel, 0, 6);
    dump_ = new QListWidget(this);
    dump_->setObjectName(controlName(1184));
    dump_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The 256 dump lines want 760x360; a small screen gets scroll bars.
    dump_->setMinimumSize(320, 160);
    grid->addWidget(dump_, 1, 0, 1, 7);
    status_ = new QLineEdit(this);
    status_->setObjectName(controlName(1005));
    status_->setReadOnly(true);
    status_->setAlignment(Qt::AlignCenter);
    grid->addWidget(status_, 2, 0, 1, 7);
    resize(fittedToScreen(*this, sizeHint().expandedTo(QSize(800, 480))));

    connect(address_, &QLineEdit::textEdited, this,
            [this](const QString& text) { model_.setAddressText(text.toStdString()); });
    const auto chooseAddress = [this](int index) {
        model_.selectAddress(index);
        const QSignalBlocker blocker(address_);
        address_->clear();
    };
    connect(list_, &QComboBox::currentIndexChanged, this, chooseAddress);
    // Choosing the entry already shown changes no index but is a choice all
    // the same: the typed address must not win over it.
    connect(list_, &QComboBox::activated, this, chooseAddress);
    connect(scan, &QPushButton::clicked, this, [this] {
        model_.scan();
        showLines();
    });
    connect(copy_, &QPushButton::clicked, this, [this] {
        model_.copy();
        showLines();
    });
    connect(compare_, &QPushButton::clicked, this, [this] {
        model_.compare();
        showLines();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void DebugDumpDialog::showLines() {
    dump_->clear();
    for (const std::string& line : model_.lines()) {
        // The list's tab stops stand for the dialog's 4-unit stops.
        const QString raw = QString::fromStdString(line);
        // Each tab becomes exactly two spaces rather than padding to a column, so "A\tB" is shown
        // as "A  B". Code that needs the real separators must read the UserRole text, not the
        // display text.
        QString shown = raw;
        shown.replace(QLatin1Char('\t'), QStringLiteral("  "));
        // Constructing the item with the list as parent appends it and hands over ownership, so
        // the clear() above deletes the old items.
        auto* item = new QListWidgetItem(shown, dump_);
        item->setData(Qt::UserRole, raw);
    }
    compare_->setEnabled(model_.compareEnabled());
    copy_->setEnabled(model_.copyEnabled());
    status_->setText(QString::fromStdString(model_.status()));
}

}  // namespace qv::ui
