// SPDX-License-Identifier: Apache-2.0
#pragma once
// SerialEdit: the serial text box of the MP configure page. Its mode is the
// character set of the chosen serial type; every change the operator makes
// is cleaned under that mode, and a mode change cleans the text at once.
#include <QLineEdit>
#include <cstdint>

#include "pages/edit_rules.h"

namespace qv::ui {

class SerialEdit : public QLineEdit {
    Q_OBJECT
  public:
    explicit SerialEdit(QWidget* parent = nullptr);

    records::SerialCharset mode() const { return mode_; }
    void setMode(records::SerialCharset mode);
    // The counter of the mode moved on by n; the whole text is replaced.
    void advance(std::uint32_t n);

  Q_SIGNALS:
    // The operator's change, after cleaning.
    void serialEdited(const QString& text);

  private:
    void filterText();

    records::SerialCharset mode_ = records::SerialCharset::kUnrestricted;
};

}  // namespace qv::ui
