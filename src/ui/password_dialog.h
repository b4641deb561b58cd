// SPDX-License-Identifier: Apache-2.0
#pragma once
// PasswordDialog: "Enter Password". Enter accepts the typed text (result 100),
// Esc leaves with 0. The password is never shown or kept.
#include <QDialog>
#include <optional>
#include <string>

class QLineEdit;

namespace qv::ui {

class PasswordDialog : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kSuccess = 100;
    explicit PasswordDialog(QWidget* parent = nullptr);
    QString typed() const;
    // Runs modally; the typed text, or nullopt on Esc.
    static std::optional<std::string> ask(QWidget* parent);

  private:
    QLineEdit* edit_;
};

}  // namespace qv::ui
