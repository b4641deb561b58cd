// SPDX-License-Identifier: Apache-2.0
#include "ui/slot_progress_bar.h"

#include <algorithm>

namespace qv::ui {

// Switches a percent bar between normal and busy display; setPosition() stores the value even
// while busy, so setMarquee(false) can restore it, capped at 100 for display.
SlotProgressBar::SlotProgressBar(QWidget* parent) : QProgressBar(parent) {
    setRange(0, 100);
    setTextVisible(false);
}

void SlotProgressBar::setMarquee(bool on) {
    if (on) {
        setRange(0, 0);  // Qt's busy indicator
    } else {
        setRange(0, 100);
        setValue(std::min(position_, 100));
    }
}

void SlotProgressBar::setPosition(int value) {
    position_ = value;
    if (!marquee()) {
        setValue(std::min(value, 100));
    }
}

}  // namespace qv::ui
