// SPDX-License-Identifier: Apache-2.0
#include "ui/power_setting_dialog.h"

#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "station/write_failure.h"
#include "ui/config_page_widgets.h"
#include "ui/dialog_units.h"
#include "ui/edit_controls.h"

namespace qv::ui {

namespace {
const char* const kFields[4] = {"[7:6]", "[5:4]", "[3:2]", "[1:0]"};
constexpr int kFirstImageByte = 37;
}  // namespace

PowerSettingDialog::PowerSettingDialog(platform::IniStore& ini, std::string profilePath,
                                       std::string fileLabel, station::NotificationSink* sink,
                                       QWidget* parent)
    : QDialog(parent),
      ini_(ini),
      profilePath_(std::move(profilePath)),
      fileLabel_(std::move(fileLabel)),
      sink_(sink) {
    setWindowTitle(QStringLiteral("Advanced Power Setting"));
    const DialogUnits du(font());
    // The frame is placed in dialog units; on a small screen it scrolls.
    auto* content = new QWidget;
    content->setFixedSize(du.x(175), du.y(297));
    auto* area = new QScrollArea(this);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(content);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(area);

    auto* save = makeButton(content, du, 0, QStringLiteral("Save"), 116, 5, 50, 14);
    connect(save, &QPushButton::clicked, this, &PowerSettingDialog::onSave);

    const config::PowerSettings values = config::loadPowerSettings(ini_, profilePath_);
    readBack_ = values;
    for (int i = 0; i < config::kPowerValueCount; ++i) {
        const int byte = i / 4;
        const int field = i % 4;
        const bool right = byte >= 4;
        const int y = 26 + (byte % 4) * 68 + field * 16;
        // Bytes 37 and 38 name every field; the others only their first.
        QString caption;
        if (byte < 2 || field == 0) {
            caption = QStringLiteral("%1 %2").arg(kFirstImageByte + byte).arg(kFields[field]);
        }
        makeLabel(content, du, 0, caption, right ? 101 : 4, y + 2, 38, 8, QColor());
        edits_[i] = new TwoBitEdit(content);
        place(edits_[i], du, kPowerEditIds[i], right ? 135 : 45, y, 30, 14);
        edits_[i]->setText(QString::number(values[i]));
    }
    resize(fittedToScreen(*this, content->size()));
}

void PowerSettingDialog::keyPressEvent(QKeyEvent* event) {
    if (!pressFocusedButton(*this, *event)) {
        QDialog::keyPressEvent(event);
    }
}

void PowerSettingDialog::onSave() {
    config::PowerSettings values{};
    for (int i = 0; i < config::kPowerValueCount; ++i) {
        values[i] = numberOf(edits_[i]);
    }
    if (!profilePath_.empty()) {
        const int error = config::savePowerSettings(ini_, profilePath_, values, &readBack_);
        if (error != 0 && sink_ != nullptr) {
            station::postWriteFailure(*sink_, fileLabel_, error);
        }
    }
    accept();
}

}  // namespace qv::ui
