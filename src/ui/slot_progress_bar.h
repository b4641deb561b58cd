// SPDX-License-Identifier: Apache-2.0
#pragma once
// SlotProgressBar: a slot's progress; above 110 it becomes a running-busy bar.
#include <QProgressBar>

namespace qv::ui {

class SlotProgressBar : public QProgressBar {
    Q_OBJECT
  public:
    explicit SlotProgressBar(QWidget* parent = nullptr);
    void setMarquee(bool on);
    bool marquee() const { return maximum() == 0; }
    // Position kept while the bar runs as a marquee.
    void setPosition(int value);
    int position() const { return position_; }

  private:
    int position_ = 0;
};

}  // namespace qv::ui
