#pragma once
// Dialog units to pixels with the platform's rule: x by the dialog font's
// average character width / 4, y by its height / 8.
#include <QFont>
#include <QRect>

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

// Object name that carries a control id, so tests find controls by id.
QString controlName(int id);

}  // namespace qv::ui
