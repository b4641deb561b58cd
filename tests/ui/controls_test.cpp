// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include "ui/barcode_dialog.h"
#include "ui/caption_button.h"
#include "ui/debug_dump_dialog.h"
#include "ui/edit_controls.h"
#include "ui/message_list.h"
#include "ui/password_dialog.h"
#include "ui/slot_progress_bar.h"

namespace qv::ui {
namespace {

// Checks the look and the input handling of the small widgets and dialogs, each test building its
// own. Looks are tested by grabbing a widget into an image and searching its pixels;
// containsColour wants one pixel of exactly the given red, green and blue and ignores alpha, so
// blended letter edges do not count but solid strokes do. Input is tested with synthetic keys,
// wheel events and signals, followed by a look at the widget's text or state.
bool containsColour(const QImage& image, const QColor& colour) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y).rgb() == colour.rgb()) {
                return true;
            }
        }
    }
    return false;
}

TEST(CaptionButtonLook, AutoFontWidthForPassIn200Pixels) {
    // 200 wide less the two edges, times 0.7, over four characters.
    EXPECT_EQ(autoFontWidth(196, 4), 34);
    // An empty caption gives width 0 instead of a division by zero.
    EXPECT_EQ(autoFontWidth(196, 0), 0);
    CaptionButton button(QStringLiteral("PASS"));
    button.resize(200, 100);
    // The 96 is the button's height of 100 less two pixels at top and bottom; the 34 is the width
    // worked out above.
    EXPECT_EQ(button.captionLogicalFont(), (LogicalFont{96, 34, 900}));
    // The stand-in face is stretched to about that average width.
    EXPECT_NEAR(QFontMetrics(button.captionFont()).averageCharWidth(), 34, 3);
    EXPECT_LE(QFontMetrics(button.captionFont()).height(), 96);
    // The lower bound catches a face that stays within the height but comes out too small.
    EXPECT_GE(QFontMetrics(button.captionFont()).height(), 90);

    const struct {
        const char* caption;
        LogicalFont font;
    } fixed[] = {{"START", {40, 10, 400}},
                 {"STOP", {40, 10, 400}},
                 {"Scan", {20, 10, 900}},
                 {"Busy", {20, 10, 900}}};
    // The button keeps its 200 by 100 size here, so these captions have fonts that do not follow
    // the space available.
    for (const auto& c : fixed) {
        button.setText(QString::fromLatin1(c.caption));
        EXPECT_EQ(button.captionLogicalFont(), c.font) << c.caption;
    }
    button.setText(QStringLiteral("Quorvane"));
    // Eight characters share the same width: 196 * 0.7 / 8 is 17.15, cut to 17.
    EXPECT_EQ(button.captionLogicalFont(), (LogicalFont{96, 17, 900}));
    // A hint carries its own vertical offset as leading line breaks: three before F5, four before
    // Enter.
    EXPECT_EQ(captionStyle(QStringLiteral("Scan")).hint, QStringLiteral("\n\n\nF5"));
    EXPECT_EQ(captionStyle(QStringLiteral("START")).hint, QStringLiteral("\n\n\n\nEnter"));
}

TEST(CaptionButtonLook, AutoSizedCaptionsStayInsideTheButtonFrame) {
    // The status button of each slot-count layout: the caption's line
    // (descenders included) fits the rectangle its height was taken from.
    const QSize tiles[] = {{300, 300}, {200, 200}, {130, 130}, {100, 100}};
    const QColor orange(255, 100, 0);
    for (const QSize& size : tiles) {
        CaptionButton button(QStringLiteral("Quorvane"));
        button.resize(size);
        const QFont font = button.captionFont();
        EXPECT_LE(QFontMetrics(font).height(), size.height() - 4) << size.width();
        // No caption ink on the two-pixel edge of the button.
        const QImage image = button.grab().toImage();
        // The grabbed image is in device pixels, so the two-pixel edge becomes four at a ratio of
        // 2.
        const int edge = 2 * static_cast<int>(image.devicePixelRatio());
        int inkOnEdge = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const bool onEdge =
                    x < edge || y < edge || x >= image.width() - edge || y >= image.height() - edge;
                const QColor c = image.pixelColor(x, y);
                // A range around the caption's orange rather than an exact match, so that blended
                // pixels of a letter's rim are counted too.
                if (onEdge && c.red() > 200 && c.green() > 40 && c.green() < 160 && c.blue() < 80) {
                    ++inkOnEdge;
                }
            }
        }
        EXPECT_EQ(inkOnEdge, 0) << size.width();
        // Proves that the caption was drawn at all; a blank button would also have no ink on its
        // edge.
        EXPECT_TRUE(containsColour(image, orange)) << size.width();
    }
}

TEST(CaptionButtonLook, TheKeyHintsStayInsideTheirButtons) {
    // Scan and START at the execution page's size and at a squeezed one.
    const struct {
        const char* caption;
        QSize size;
        QColor hint;
    } cases[] = {{"Scan", {75, 97}, QColor(140, 170, 0)},
                 {"Scan", {75, 70}, QColor(140, 170, 0)},
                 {"START", {150, 130}, QColor(0, 80, 180)},
                 {"START", {150, 100}, QColor(0, 80, 180)}};
    for (const auto& c : cases) {
        CaptionButton button(QString::fromLatin1(c.caption));
        button.resize(c.size);
        const QImage image = button.grab().toImage();
        // Needed besides the row check below: with no hint drawn, lowest stays -1 and that check
        // would pass.
        EXPECT_TRUE(containsColour(image, c.hint)) << c.caption << " " << c.size.height();
        // The hint's last pixel row lies above the button's bottom edge.
        int lowest = -1;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixelColor(x, y).rgb() == c.hint.rgb()) {
                    // Rows are visited from top to bottom, so the last match leaves the lowest
                    // row.
                    lowest = y;
                }
            }
        }
        // For the 70 pixel high button at ratio 1 the limit is 68, so the hint may reach row 67 at
        // most.
        EXPECT_LT(lowest, image.height() - 2 * static_cast<int>(image.devicePixelRatio()))
            << c.caption << " " << c.size.height();
    }
}

TEST(DialogTitles, PasswordAndBarcodeDialogsAreWideEnoughForTheirTitles) {
    PasswordDialog password;
    BarcodeDialog barcode(1, QStringLiteral("AB"));
    for (QDialog* dialog : {static_cast<QDialog*>(&password), static_cast<QDialog*>(&barcode)}) {
        // Shown first, so that width() is the size the dialog really takes on screen.
        dialog->show();
        QFont bold = dialog->font();
        // The title is measured in bold, as a wider estimate, and 100 pixels must remain beside
        // it.
        bold.setBold(true);
        EXPECT_GT(dialog->width(),
                  QFontMetrics(bold).horizontalAdvance(dialog->windowTitle()) + 100)
            << qPrintable(dialog->windowTitle());
        dialog->hide();
    }
}

TEST(CaptionButtonLook, DrawsByCaptionPressedButNeverGreyed) {
    CaptionButton pass(QStringLiteral("PASS"));
    pass.resize(200, 100);
    EXPECT_TRUE(containsColour(pass.grab().toImage(), QColor(0, 200, 0)));
    pass.setText(QStringLiteral("FAIL"));
    EXPECT_TRUE(containsColour(pass.grab().toImage(), QColor(250, 0, 0)));
    pass.setText(QString());
    const QImage empty = pass.grab().toImage();
    // Without a caption, nothing of the red FAIL may be left over from the previous drawing.
    EXPECT_FALSE(containsColour(empty, QColor(250, 0, 0)));

    CaptionButton scan(QStringLiteral("Scan"));
    scan.resize(75, 98);
    const QImage enabled = scan.grab().toImage();
    EXPECT_TRUE(containsColour(enabled, QColor(140, 170, 0)));  // the "F5" hint
    scan.setEnabled(false);
    // The whole image must be equal, pixel for pixel: a disabled Scan button looks just like an
    // enabled one.
    EXPECT_EQ(scan.grab().toImage(), enabled);

    CaptionButton start(QStringLiteral("START"));
    start.resize(150, 130);
    const QImage normal = start.grab().toImage();
    start.setDown(true);
    EXPECT_NE(start.grab().toImage(), normal);
}

TEST(MessageListLines, ColourDigitAndNewestVisible) {
    MessageList list;
    list.resize(200, 100);
    list.addLine(QStringLiteral("blue"), 2);
    list.addLine(QStringLiteral("x"), 12);
    EXPECT_EQ(list.item(0)->text(), QStringLiteral("blue"));
    EXPECT_EQ(list.item(0)->foreground().color(), QColor(0, 0, 255));
    EXPECT_EQ(list.item(1)->text(), QStringLiteral("2x"));  // "12x": red, shows "2"
    EXPECT_EQ(list.item(1)->foreground().color(), QColor(255, 0, 0));
    list.addLine(QStringLiteral("QCSATA : Read for 1.00 MB / Sec\n"), 0);
    EXPECT_EQ(list.item(2)->text(), QStringLiteral("QCSATA : Read for 1.00 MB / Sec"));
    // The stored text keeps the colour digit and the line break, both of which the shown text
    // drops.
    EXPECT_EQ(list.storedText(2), QStringLiteral("0QCSATA : Read for 1.00 MB / Sec\n"));
    // Far more lines than fit in 100 pixels, so the newest is visible only if the list has
    // scrolled to it.
    for (int i = 0; i < 500; ++i) {
        list.addLine(QStringLiteral("line %1").arg(i), 0);
    }
    EXPECT_EQ(list.currentRow(), list.count() - 1);
    EXPECT_EQ(list.item(list.count() - 1)->foreground().color(), QColor(Qt::black));
    EXPECT_EQ(list.storedText(list.count() - 1), QStringLiteral("0line 499"));
    list.show();
    // Lets the pending layout and scrolling run before the item's rectangle is compared with the
    // viewport.
    QApplication::processEvents();
    const QListWidgetItem* newest = list.item(list.count() - 1);
    EXPECT_TRUE(list.viewport()->rect().contains(list.visualItemRect(newest)));
}

TEST(SlotProgressBar, MarqueeKeepsPosition) {
    SlotProgressBar bar;
    bar.setPosition(40);
    bar.setMarquee(true);
    EXPECT_TRUE(bar.marquee());
    bar.setMarquee(false);
    EXPECT_FALSE(bar.marquee());
    // The position set before the marquee is still there after it ends.
    EXPECT_EQ(bar.value(), 40);
}

TEST(EditFamily, RefusedCharacterClearsAndWheelSteps) {
    HexEdit hex;
    QTest::keyClicks(&hex, "AB1");
    EXPECT_EQ(hex.text(), QStringLiteral("AB1"));
    // The refused character is not just ignored: it wipes the AB1 typed before it.
    QTest::keyClicks(&hex, "-");
    EXPECT_EQ(hex.text(), QString());

    TwoBitEdit twoBit;
    QTest::keyClicks(&twoBit, "12");
    EXPECT_EQ(twoBit.text(), QString());
    // An angle delta of 120 is one wheel notch upwards.
    QWheelEvent up(QPointF(1, 1), QPointF(1, 1), QPoint(), QPoint(0, 120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&twoBit, &up);
    // From an empty field the first step gives 0, not 1.
    EXPECT_EQ(twoBit.text(), QStringLiteral("0"));
    twoBit.setText(QStringLiteral("3"));
    QApplication::sendEvent(&twoBit, &up);
    // 3 is the top of the range, so a further notch neither wraps round to 0 nor goes on to 4.
    EXPECT_EQ(twoBit.text(), QStringLiteral("3"));
}

TEST(EditFamily, PathFieldKeepsItsWholeTextSelectedAndShowsTheEnd) {
    PathField field;
    // Much narrower than the path, so the field has to choose which part to show; the cursor at
    // the end brings the tail into view.
    field.resize(60, 24);
    field.show();
    const QString path = QStringLiteral("/a/rather/long/folder/of/firmware/files/250ExFW.bin");
    field.setTailText(path);
    QApplication::processEvents();
    EXPECT_EQ(field.selectedText().toStdString(), path.toStdString());
    EXPECT_EQ(field.cursorPosition(), path.size());
    // A click drops the selection; the next paint takes it back.
    field.deselect();
    // repaint() paints at once, without waiting for the event loop, so the selection can be
    // checked right after it.
    field.repaint();
    EXPECT_EQ(field.selectedText().toStdString(), path.toStdString());
    EXPECT_EQ(field.cursorPosition(), path.size());
}

TEST(BarcodeDialog, ChecksLengthThenPattern) {
    struct Case {
        const char* typed;
        int expected;
        const char* refusal;
    };
    // With the pattern AB**, AB12 passes and keeps length 4. Lower case ab12 has the right length
    // but fails the pattern, and AB123 fits at its start but has five characters. Both refusals
    // set the length to 0.
    const Case cases[] = {{"AB12", 4, ""},
                          {"ab12", 0, "Product Code Check Fail!"},
                          {"AB123", 0, "Barcode length is wrong!"}};
    for (const Case& c : cases) {
        BarcodeDialog dialog(3, QStringLiteral("AB**"));
        // Keeps accept() from putting up a message box that nobody in the test would close; the
        // reason is read from refusal() instead.
        dialog.setShowRefusalBox(false);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Barcode of Device 03"));
        auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("id1005"));
        ASSERT_NE(edit, nullptr);
        edit->setText(QString::fromLatin1(c.typed));
        dialog.accept();
        EXPECT_EQ(dialog.expectedLength(), c.expected) << c.typed;
        EXPECT_EQ(dialog.refusal(), QString::fromLatin1(c.refusal));
    }
}

TEST(BarcodeDialog, AsksForThePatternsLengthInCharacters) {
    // Three bytes of UTF-8, one character.
    BarcodeDialog dialog(1, QString::fromUtf8("\xE4\xB8\xAD*"));
    // One character plus the star makes 2; counting bytes would give 4.
    EXPECT_EQ(dialog.expectedLength(), 2);
}

TEST(BarcodeDialog, EscapeIsIgnoredAndOutsideCloseAborts) {
    BarcodeDialog dialog(1, QStringLiteral("AB**"));
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());
    dialog.closeFromOutside();
    EXPECT_FALSE(dialog.isVisible());
    // An abort ends with length 0, the same value a refused barcode leaves, instead of the
    // pattern's 4.
    EXPECT_EQ(dialog.expectedLength(), 0);
}

TEST(DebugDialog, ChoosingTheShownListEntryAgainClearsTheTypedAddress) {
    std::vector<std::uint32_t> reads;
    DebugDumpDialog dialog(
        [&reads](pages::FlashBlock&, std::uint32_t address) { reads.push_back(address); },
        QStringLiteral("compare.temp"));
    auto* list = dialog.findChild<QComboBox*>(QStringLiteral("id1020"));
    auto* typed = dialog.findChild<QLineEdit*>(QStringLiteral("id1147"));
    auto* scan = dialog.findChild<QPushButton*>(QStringLiteral("id113"));
    // Stops the test here if a control is missing, before the pointers are used.
    ASSERT_TRUE(list && typed && scan);
    list->setCurrentIndex(1);  // 0x1000
    QTest::keyClicks(typed, "1A00");
    scan->click();
    // The entry is already current, so setCurrentIndex(1) would signal no change; activated is
    // what a repeated choice sends.
    Q_EMIT list->activated(1);  // the operator picks 0x1000 once more
    EXPECT_EQ(typed->text(), QString());
    scan->click();
    // The typed address wins over the list on the first scan; once it is cleared, the second scan
    // falls back to the list's 0x1000.
    EXPECT_EQ(reads, (std::vector<std::uint32_t>{0x1A00, 0x1000}));
}

}  // namespace
}  // namespace qv::ui
