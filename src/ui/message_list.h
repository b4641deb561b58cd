// SPDX-License-Identifier: Apache-2.0
#pragma once
// MessageList: the coloured message list. Each stored item text starts with
// one colour digit that is not shown ("1" red, "2" blue, else black); the
// newest line is selected so the list always shows it.
#include <QListWidget>

namespace qv::ui {

QColor lineColour(const QString& storedText);

class MessageList : public QListWidget {
    Q_OBJECT
  public:
    explicit MessageList(QWidget* parent = nullptr);
    // Stores "%d%s" and shows the text without its first character, on one
    // line.
    void addLine(const QString& text, int colourCode);
    QString storedText(int row) const;
};

}  // namespace qv::ui
