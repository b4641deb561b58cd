// SPDX-License-Identifier: Apache-2.0
#pragma once
// PageTabs: the tabs of the three pages. Every tab change goes
// through the main window model (tab lock during a run, password prompt).
#include <QTabWidget>
#include <functional>

#include "pages/main_window_model.h"

namespace qv::ui {

class PageTabs : public QTabWidget {
    Q_OBJECT
  public:
    PageTabs(pages::MainWindowModel& window, QWidget* parent = nullptr);
    // Called after every accepted change (the pages refresh then).
    void setAfterChange(std::function<void()> afterChange) {
        afterChange_ = std::move(afterChange);
    }

  private:
    void onCurrentChanged(int index);

    pages::MainWindowModel& window_;
    std::function<void()> afterChange_;
    bool changing_ = false;
};

}  // namespace qv::ui
