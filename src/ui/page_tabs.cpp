// SPDX-License-Identifier: Apache-2.0
#include "ui/page_tabs.h"

#include <QSignalBlocker>
#include <QTabBar>

namespace qv::ui {

PageTabs::PageTabs(pages::MainWindowModel& window, QWidget* parent)
    : QTabWidget(parent), window_(window) {
    tabBar()->setMinimumHeight(30);
    connect(this, &QTabWidget::currentChanged, this, &PageTabs::onCurrentChanged);
}

void PageTabs::onCurrentChanged(int index) {
    if (changing_) {
        return;
    }
    changing_ = true;
    const int active = window_.changePage(index);
    if (active != currentIndex()) {
        // A refused change is switched back with signals blocked, so other listeners do not see
        // it.
        const QSignalBlocker blocker(this);
        setCurrentIndex(active);
    }
    changing_ = false;
    if (afterChange_) {
        afterChange_();
    }
}

}  // namespace qv::ui
