// SPDX-License-Identifier: Apache-2.0
#pragma once
// Building blocks shared by the configure pages and their dialogs: controls
// placed in dialog units with their id as object name, and the copies
// between a widget and a model value that leave an unchanged widget alone
// (so the caret of a box being typed in does not jump).
#include <QColor>
#include <QComboBox>
#include <QLineEdit>
#include <QString>
#include <QStringList>
#include <string>

#include "pages/profile_chooser.h"
#include "ui/dialog_units.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QKeyEvent;
class QPushButton;

namespace qv::ui {

class ProfileChooserBox;

inline const QColor kLabelColour{0, 0, 200};
inline const QColor kPathColour{10, 100, 180};
inline const QColor kRecommendColour{200, 0, 200};

inline QString qtText(const std::string& text) {
    return QString::fromStdString(text);
}
inline std::string stdText(const QString& text) {
    return text.toStdString();
}

// Places a made control; id 0 means "no id" (no object name). An invalid
// colour keeps the style's text colour.
void place(QWidget* control, const DialogUnits& du, int id, int x, int y, int w, int h);

QLabel* makeLabel(QWidget* parent, const DialogUnits& du, int id, const QString& text, int x, int y,
                  int w, int h, const QColor& colour = kLabelColour);
QGroupBox* makeGroup(QWidget* parent, const DialogUnits& du, const QString& title, int x, int y,
                     int w, int h, const QColor& colour = kLabelColour);
QCheckBox* makeCheckBox(QWidget* parent, const DialogUnits& du, int id, const QString& caption,
                        int x, int y, int w, int h);
QPushButton* makeButton(QWidget* parent, const DialogUnits& du, int id, const QString& caption,
                        int x, int y, int w, int h);
// Lets every button of a configure page take Enter when it has the focus,
// as Space. A page is no dialog, so auto-default gives it no default
// button that would take the Enter of its fields.
void pressFocusedButtonOnEnter(QWidget& page);
// For a dialog whose buttons are not auto-default (so Enter in a field
// presses none of them): Enter on the button that has the focus presses
// it. True when the key was taken.
bool pressFocusedButton(QWidget& dialog, QKeyEvent& event);
// A drop-down list; h is the height of its open list, the closed box keeps
// the style's height.
QComboBox* makeList(QWidget* parent, const DialogUnits& du, int id, const QStringList& entries,
                    int x, int y, int w, int h);
// An edit that takes decimal digits only.
QLineEdit* makeNumberEdit(QWidget* parent, const DialogUnits& du, int id, int x, int y, int w,
                          int h);
void setTextColour(QWidget* control, const QColor& colour);

// A file chooser: the chosen file's full path, or "" when cancelled. A save
// chooser adds `defaultSuffix` to a name typed without one and does not ask
// before replacing a file.
QString askFileName(QWidget* parent, bool save, const QString& folder, const QString& preset,
                    const QStringList& filters, const QString& defaultSuffix = QString());

// Model to widget.
void showText(QLineEdit* edit, const std::string& text);
void showNumber(QLineEdit* edit, int value);
void showSelection(QComboBox* list, int index);
void showChooser(ProfileChooserBox* box, const pages::ProfileChooser& chooser);
// Widget to model: the number a digits box holds, 0 when empty or too big.
int numberOf(const QLineEdit* edit);

}  // namespace qv::ui
