// SPDX-License-Identifier: Apache-2.0
#pragma once
// The edit family: each reacts to the operator's changes by the rule of
// records/edit_rules.h (a refused character clears the whole text).
#include <QLineEdit>

namespace qv::ui {

// Hexadecimal digits only.
class HexEdit : public QLineEdit {
    Q_OBJECT
  public:
    explicit HexEdit(QWidget* parent = nullptr);
};

// Decimal digits only.
class DecimalEdit : public QLineEdit {
    Q_OBJECT
  public:
    explicit DecimalEdit(QWidget* parent = nullptr);
};

// One two-bit value, a digit 0..3; the mouse wheel steps it.
class TwoBitEdit : public QLineEdit {
    Q_OBJECT
  public:
    explicit TwoBitEdit(QWidget* parent = nullptr);

  protected:
    void wheelEvent(QWheelEvent* event) override;
};

// Read-only path box that always shows the end of its text.
class PathField : public QLineEdit {
    Q_OBJECT
  public:
    explicit PathField(QWidget* parent = nullptr);
    void setTailText(const QString& text);

  protected:
    // Every paint first selects the whole text with the caret at its end,
    // so a click or a focus change never leaves the start of a path shown.
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace qv::ui
