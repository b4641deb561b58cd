// SPDX-License-Identifier: Apache-2.0
#pragma once
// Dialog units to pixels with the platform's rule: x by the dialog font's
// average character width / 4, y by its height / 8.
#include <QFont>
#include <QRect>

class QWidget;

namespace qv::ui {

class DialogUnits {
  public:
    explicit DialogUnits(const QFont& font);
    int x(int units) const;
    int y(int units) const;
    QRect rect(int x, int y, int w, int h) const;
    int baseWidth() const { return baseWidth_; }
    int baseHeight() const { return baseHeight_; }

  private:
    int baseWidth_;
    int baseHeight_;
};

// The font the windows are laid out with: the desktop's own family at the
// 8 points the dialog templates were drawn for, so that the tiles placed in
// pixels fit the frames placed in dialog units.
QFont dialogFont();

// The width a window needs so the window manager does not cut its title:
// the title in a bold face of the window's font, plus room for the frame's
// icon and buttons. The window manager's own font is not known to the
// program, so this errs on the wide side.
int titleFitWidth(const QWidget& window);
// Makes a small dialog at least that wide.
void fitWindowTitle(QWidget& window);

// Room a window manager's title bar and frame take around a window, which
// the program cannot know before the window is shown.
inline constexpr int kFrameAllowanceX = 16;
inline constexpr int kFrameAllowanceY = 48;
// `wanted`, but no larger than the available part of the screen the window
// is on (or will be, for one not yet shown) minus the frame allowance.
QSize fittedToScreen(const QWidget& window, QSize wanted);

// Object name that carries a control id, so tests find controls by id.
QString controlName(int id);

}  // namespace qv::ui
