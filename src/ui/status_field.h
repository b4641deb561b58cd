// SPDX-License-Identifier: Apache-2.0
#pragma once
// The one-line status field of a slot tile: read-only and centred like an
// edit, it shows the beginning of a text too long for it and elides the
// end ("Fail: Chip Disc..."), where an edit would scroll to the end and
// hide how the text starts. The whole text is its tooltip then.
#include <QLineEdit>

namespace qv::ui {

class StatusField : public QLineEdit {
    Q_OBJECT
  public:
    explicit StatusField(QWidget* parent = nullptr);
    void setStatus(const QString& text);
    const QString& status() const { return status_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void showFitted();
    int textRoom() const;

    QString status_;
};

}  // namespace qv::ui
