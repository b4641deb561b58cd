// SPDX-License-Identifier: Apache-2.0
#pragma once
// Helpers of the configure page and dialog tests: controls by id, the
// operator's list choice, and modal dialogs closed by a queued handler.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QTimer>
#include <functional>
#include <memory>

#include "ui/dialog_units.h"

namespace qv::ui::testing {

template <typename T = QWidget>
T* control(QWidget& parent, int id) {
    T* found = parent.findChild<T*>(controlName(id));
    EXPECT_NE(found, nullptr) << "no control " << id;
    return found;
}

// What a mouse choice in the list does: select, then "activated".
inline void choose(QComboBox* list, int index) {
    list->setCurrentIndex(index);
    Q_EMIT list->activated(index);
}

// Runs `handle` on the modal widget of type T as soon as one is open; the
// handler must close it. Gives up after about two seconds, so a dialog
// that never opens cannot leave a handler behind for a later test.
template <typename T>
void whenModal(std::function<void(T*)> handle) {
    auto* timer = new QTimer;
    auto ticks = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, ticks, handle] {
        if (auto* widget = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            handle(widget);
        } else if (++*ticks > 400) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "no modal " << T::staticMetaObject.className() << " opened";
        }
    });
    timer->start(5);
}

}  // namespace qv::ui::testing
