// SPDX-License-Identifier: Apache-2.0
#pragma once
// ProfileChooserBox: the profile chooser of both configure pages. The list itself
// comes from the page model's ProfileChooser; this view only mirrors it.
#include <QComboBox>
#include <string>
#include <vector>

namespace qv::ui {

class ProfileChooserBox : public QComboBox {
    Q_OBJECT
  public:
    explicit ProfileChooserBox(QString folder, QWidget* parent = nullptr);
    const QString& folder() const { return folder_; }
    // Replaces the entries and the selection (-1 for none) without
    // signalling a change of selection.
    void fill(const std::vector<std::string>& names, int selected);

  private:
    QString folder_;
};

}  // namespace qv::ui
