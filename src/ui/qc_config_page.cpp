// SPDX-License-Identifier: Apache-2.0
#include "ui/qc_config_page.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "config/station_paths.h"
#include "ui/config_page_widgets.h"
#include "ui/profile_chooser_box.h"

namespace qv::ui {

namespace {

// Rows in QcSettings order: SATA, 3.5" PATA, 2.5" PATA; ids of the label
// box, minimum read, read size, minimum write and write size.
struct RowControls {
    const char* caption;
    std::array<int, 5> ids;
};
constexpr RowControls kRows[] = {
    {"SATA Disk", {1006, 1009, 1013, 1016, 1019}},
    {"3.5\" PATA Disk", {1005, 1008, 1012, 1015, 1018}},
    {"2.5\" PATA Disk", {1007, 1010, 1014, 1017, 1020}},
};
constexpr int kColumnX[5] = {80, 155, 215, 275, 335};
constexpr const char* kHeaders[5] = {"Volume Label", "Minimum Read", "Data Size (MB)",
                                     "Minimum Write", "Data Size (MB)"};

// Returns a reference so that one mapping serves both the edits' writes and refresh()'s reads. The
// column order must match the ids in kRows and the headers after "Volume Label".
std::int32_t& numberField(station::QcTypeSettings& s, int column) {
    switch (column) {
        case 0:
            return s.readMin;
        case 1:
            return s.readSize;
        case 2:
            return s.writeMin;
        default:
            return s.writeSize;
    }
}

}  // namespace

QcConfigPage::QcConfigPage(pages::QcConfigPageModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    setWindowTitle(QString::fromLatin1(kQcConfigPageTitle));
    build();
    pressFocusedButtonOnEnter(*this);
    refresh();
}

void QcConfigPage::build() {
    const DialogUnits du(font());
    QWidget* p = this;

    makeLabel(p, du, 0, QStringLiteral("Select QC Type"), 12, 12, 58, 8);
    qcType_ = makeList(p, du, 1322,
                       {QStringLiteral("Test Disk Speed"), QStringLiteral("Check Disk Size")}, 75,
                       10, 110, 30);
    makeLabel(p, du, 0, QStringLiteral("Profile"), 200, 12, 30, 8);
    profiles_ = new ProfileChooserBox(QString::fromLatin1(config::kQcProfileFolderName), p);
    place(profiles_, du, 1321, 235, 10, 110, 30);
    // Keeps the placed width but takes the height from the combo box's own size hint instead of
    // the 30 units given above.
    profiles_->resize(profiles_->width(), profiles_->sizeHint().height());

    makeGroup(p, du, QStringLiteral("Target"), 6, 30, 390, 78);
    for (int c = 0; c < 5; ++c) {
        makeLabel(p, du, 0, QString::fromLatin1(kHeaders[c]), kColumnX[c], 42, c == 0 ? 70 : 55, 8);
    }
    for (int r = 0; r < 3; ++r) {
        // Rows are 18 units apart, at 54, 72 and 90; the last 12-unit edit ends at 102, inside the
        // group's lower edge at 108.
        const int y = 54 + r * 18;
        makeLabel(p, du, 0, QString::fromLatin1(kRows[r].caption), 12, y + 2, 64, 8);
        Row& row = rows_[r];
        row.label = new QLineEdit(p);
        place(row.label, du, kRows[r].ids[0], kColumnX[0], y, 70, 12);
        // The row number and edit are captured by value because the loop variables are gone when
        // the signal fires; values() is asked again on each edit.
        connect(row.label, &QLineEdit::textEdited, this,
                [this, r, edit = row.label] { model_.values()[r].label = stdText(edit->text()); });
        for (int c = 0; c < 4; ++c) {
            // The label takes slot 0 of ids and kColumnX, so number column c uses slot c + 1: in
            // the SATA row c = 2 is the minimum write, id 1016 at x = 275.
            QLineEdit* edit =
                makeNumberEdit(p, du, kRows[r].ids[c + 1], kColumnX[c + 1], y, 50, 12);
            row.numbers[c] = edit;
            connect(edit, &QLineEdit::textEdited, this,
                    [this, r, c, edit] { numberField(model_.values()[r], c) = numberOf(edit); });
        }
    }

    save_ = makeButton(p, du, 1306, QStringLiteral("Save"), 346, 114, 50, 16);
    saveAs_ = makeButton(p, du, 1291, QStringLiteral("Save As"), 232, 114, 50, 16);
    delete_ = makeButton(p, du, 1292, QStringLiteral("Delete"), 289, 114, 50, 16);
    // Both stay hidden until refresh() finds the model's engineering flag set.
    saveAs_->hide();
    delete_->hide();
    setMinimumSize(du.x(400), du.y(136));

    connect(qcType_, &QComboBox::activated, this, [this](int index) {
        model_.chooseQcType(index);
        refresh();
    });
    connect(profiles_, &QComboBox::activated, this, [this](int index) {
        model_.chooseProfile(index);
        refresh();
    });
    connect(save_, &QPushButton::clicked, this, [this] {
        model_.save();
        refresh();
    });
    connect(saveAs_, &QPushButton::clicked, this, &QcConfigPage::onSaveAs);
    connect(delete_, &QPushButton::clicked, this, [this] {
        model_.deleteProfile();
        refresh();
    });
}

void QcConfigPage::onSaveAs() {
    const QString folder = qtText(config::folderIn(model_.workDir(), config::kQcProfileFolderName));
    const QString chosen =
        askFileName(this, true, folder, QStringLiteral("*.ini"),
                    {QStringLiteral("Initialization Files (*.ini)")}, QStringLiteral("ini"));
    // A cancelled dialog yields an empty name, and the model is left as it was.
    if (!chosen.isEmpty()) {
        model_.saveAs(stdText(chosen));
        refresh();
    }
}

void QcConfigPage::refresh() {
    showChooser(profiles_, model_.chooser());
    showSelection(qcType_, model_.qcType());

    station::QcSettings& values = model_.values();
    for (int r = 0; r < 3; ++r) {
        showText(rows_[r].label, values[r].label);
        for (int c = 0; c < 4; ++c) {
            showNumber(rows_[r].numbers[c], numberField(values[r], c));
            // Only the numbers follow this flag; the volume labels stay editable.
            rows_[r].numbers[c]->setEnabled(model_.numbersEnabled());
        }
    }
    const bool engineering = model_.engineeringButtons();
    for (QPushButton* button : {saveAs_, delete_}) {
        button->setVisible(engineering);
        button->setEnabled(engineering);
    }
}

}  // namespace qv::ui
