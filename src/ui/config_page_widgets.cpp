// SPDX-License-Identifier: Apache-2.0
#include "ui/config_page_widgets.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include "ui/profile_chooser_box.h"

namespace qv::ui {

// All four measures are dialog units. An id of 0 means the control gets no object name.
void place(QWidget* control, const DialogUnits& du, int id, int x, int y, int w, int h) {
    if (id != 0) {
        control->setObjectName(controlName(id));
    }
    control->setGeometry(du.rect(x, y, w, h));
}

// An invalid colour, such as a default QColor, keeps the inherited palette. Both roles are set
// because labels draw with WindowText and edit fields with Text.
void setTextColour(QWidget* control, const QColor& colour) {
    if (!colour.isValid()) {
        return;
    }
    QPalette palette = control->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    control->setPalette(palette);
}

QLabel* makeLabel(QWidget* parent, const DialogUnits& du, int id, const QString& text, int x, int y,
                  int w, int h, const QColor& colour) {
    auto* label = new QLabel(text, parent);
    place(label, du, id, x, y, w, h);
    setTextColour(label, colour);
    return label;
}

QGroupBox* makeGroup(QWidget* parent, const DialogUnits& du, const QString& title, int x, int y,
                     int w, int h, const QColor& colour) {
    // A frame only: the controls inside stay the page's children, so a
    // disabled group does not disable them.
    auto* group = new QGroupBox(title, parent);
    place(group, du, 0, x, y, w, h);
    setTextColour(group, colour);
    group->lower();
    return group;
}

QCheckBox* makeCheckBox(QWidget* parent, const DialogUnits& du, int id, const QString& caption,
                        int x, int y, int w, int h) {
    auto* box = new QCheckBox(caption, parent);
    place(box, du, id, x, y, w, h);
    return box;
}

QPushButton* makeButton(QWidget* parent, const DialogUnits& du, int id, const QString& caption,
                        int x, int y, int w, int h) {
    auto* button = new QPushButton(caption, parent);
    button->setAutoDefault(false);
    place(button, du, id, x, y, w, h);
    return button;
}

void pressFocusedButtonOnEnter(QWidget& page) {
    for (QPushButton* button : page.findChildren<QPushButton*>()) {
        button->setAutoDefault(true);
    }
}

bool pressFocusedButton(QWidget& dialog, QKeyEvent& event) {
    if (event.key() != Qt::Key_Return && event.key() != Qt::Key_Enter) {
        return false;
    }
    auto* button = qobject_cast<QPushButton*>(dialog.focusWidget());
    if (button == nullptr || !button->isEnabled()) {
        return false;
    }
    event.accept();
    if (!event.isAutoRepeat()) {
        button->click();
    }
    return true;
}

QComboBox* makeList(QWidget* parent, const DialogUnits& du, int id, const QStringList& entries,
                    int x, int y, int w, int h) {
    auto* list = new QComboBox(parent);
    list->addItems(entries);
    // addItems selects the first entry of an empty list; -1 shows no choice until showSelection
    // sets one.
    list->setCurrentIndex(-1);
    place(list, du, id, x, y, w, h);
    list->resize(list->width(), list->sizeHint().height());
    return list;
}

QLineEdit* makeNumberEdit(QWidget* parent, const DialogUnits& du, int id, int x, int y, int w,
                          int h) {
    auto* edit = new QLineEdit(parent);
    edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    place(edit, du, id, x, y, w, h);
    return edit;
}

// Returns a null string when the user cancels. In save mode an existing file is returned without
// asking, so a caller that wants a confirmation has to ask itself.
QString askFileName(QWidget* parent, bool save, const QString& folder, const QString& preset,
                    const QStringList& filters, const QString& defaultSuffix) {
    QFileDialog dialog(parent);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (save) {
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        dialog.setDefaultSuffix(defaultSuffix);
    }
    dialog.setDirectory(folder);
    dialog.setNameFilters(filters);
    // Comes after setDirectory, so that a bare file name is looked up in `folder`.
    dialog.selectFile(preset);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return QString();
    }
    return dialog.selectedFiles().front();
}

void showText(QLineEdit* edit, const std::string& text) {
    const QString shown = qtText(text);
    if (edit->text() != shown) {
        edit->setText(shown);
    }
}

// Compares numbers, not text: "007" stays as typed while the value is 7. An empty box with focus
// stays empty for 0 but is overwritten for 5; without focus it gets "0".
void showNumber(QLineEdit* edit, int value) {
    // An emptied box stands for 0 while the operator types.
    if (numberOf(edit) != value || (edit->text().isEmpty() && !edit->hasFocus())) {
        edit->setText(QString::number(value));
    }
}

void showSelection(QComboBox* list, int index) {
    if (list->currentIndex() != index) {
        list->setCurrentIndex(index);
    }
}

// Compares entries and selection first, and refills the box only when one of them differs.
void showChooser(ProfileChooserBox* box, const pages::ProfileChooser& chooser) {
    QStringList shown;
    for (int i = 0; i < box->count(); ++i) {
        shown << box->itemText(i);
    }
    QStringList names;
    for (const std::string& name : chooser.entries()) {
        names << qtText(name);
    }
    if (shown != names || box->currentIndex() != chooser.selection()) {
        box->fill(chooser.entries(), chooser.selection());
    }
}

// Gives 0 for empty text, for text that is no number and for one too large for an int, so callers
// cannot tell these from a typed 0.
int numberOf(const QLineEdit* edit) {
    bool ok = false;
    const int value = edit->text().toInt(&ok);
    return ok ? value : 0;
}

}  // namespace qv::ui
