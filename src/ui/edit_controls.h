#pragma once
// The edit family: each reacts to the operator's changes by the rule of
// records/edit_rules.h (a refused character clears the whole text).
#include <QLineEdit>

namespace qv::ui {

class CHexEdit : public QLineEdit {
    Q_OBJECT
  public:
    explicit CHexEdit(QWidget* parent = nullptr);
};

class CDecimalEdit : public QLineEdit {
    Q_OBJECT
  public:
    explicit CDecimalEdit(QWidget* parent = nullptr);
};

class CNumEdit : public QLineEdit {
    Q_OBJECT
  public:
    explicit CNumEdit(QWidget* parent = nullptr);

  protected:
    void wheelEvent(QWheelEvent* event) override;
};

// Read-only path box that always shows the end of its text.
class CTailEdit : public QLineEdit {
    Q_OBJECT
  public:
    explicit CTailEdit(QWidget* parent = nullptr);
    void setTailText(const QString& text);

  protected:
    // Every paint first selects the whole text with the caret at its end,
    // so a click or a focus change never leaves the start of a path shown.
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace qv::ui
