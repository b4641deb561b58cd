// SPDX-License-Identifier: Apache-2.0
#include "ui/profile_chooser_box.h"

#include <QSignalBlocker>

namespace qv::ui {

ProfileChooserBox::ProfileChooserBox(QString folder, QWidget* parent)
    : QComboBox(parent), folder_(std::move(folder)) {}

void ProfileChooserBox::fill(const std::vector<std::string>& names, int selected) {
    const QSignalBlocker blocker(this);
    clear();
    for (const std::string& name : names) {
        addItem(QString::fromStdString(name));
    }
    setCurrentIndex(selected);
}

}  // namespace qv::ui
