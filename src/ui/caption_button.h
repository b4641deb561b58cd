// SPDX-License-Identifier: Apache-2.0
#pragma once
// CaptionButton: the big owner-drawn buttons of the execution page; the look
// follows the caption (fonts, colours, the F5 and Enter hints).
#include <QColor>
#include <QPushButton>

namespace qv::ui {

// Width of the auto-sized font: (rectangle width x 0.7, cut) / characters.
int autoFontWidth(int shrunkWidth, int characters);

struct CaptionStyle {
    enum class Font { kSmall, kMedium, kAuto } font = Font::kSmall;
    QColor colour = Qt::black;
    QString hint;  // drawn in the small font below ("\n\n\nF5")
    QColor hintColour = Qt::black;
};
CaptionStyle captionStyle(const QString& caption);

// A font as the drawing asks for it, in logical units (pixels).
struct LogicalFont {
    int height = 0;
    int width = 0;  // average character width
    int weight = 400;
    bool operator==(const LogicalFont&) const = default;
};
// The nearest Qt font: "Arial" (or the desktop's stand-in) of pixel size
// `height`, stretched so its average character width comes out at `width`.
// With `fitCell` the whole line (ascent + descent) is at most `height`
// instead: the auto-sized caption takes its height from the button's
// rectangle, and a pixel size of that height lets descenders run out of it.
QFont toQFont(const LogicalFont& logical, bool fitCell = false);

class CaptionButton : public QPushButton {
    Q_OBJECT
  public:
    explicit CaptionButton(const QString& caption, QWidget* parent = nullptr);
    // The font the caption is drawn with in the current rectangle.
    LogicalFont captionLogicalFont() const;
    QFont captionFont() const;

    // The page's zoom: the fixed-size captions (Scan, START, STOP, the
    // hints) grow and shrink with it; the others follow the button's size.
    void setZoom(double zoom);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    LogicalFont zoomedFont(const LogicalFont& font) const;
    double zoom_ = 1.0;
    QFont smallFont_;
};

}  // namespace qv::ui
