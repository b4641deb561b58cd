// SPDX-License-Identifier: Apache-2.0
#include "ui/serial_edit.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

namespace qv::ui {
namespace {

using records::SerialCharset;

// Checks that SerialEdit keeps its text within the character set of its mode, both while typing
// and when the mode changes, and that advance() counts in that mode's radix while keeping width
// and letter case.
TEST(SerialEditBox, TypingIsCleanedUnderItsMode) {
    SerialEdit box;
    EXPECT_EQ(box.mode(), SerialCharset::kUnrestricted);
    QSignalSpy edited(&box, &SerialEdit::serialEdited);
    box.setMode(SerialCharset::kUpperHex);
    // The lower-case b is dropped, not raised to B.
    QTest::keyClicks(&box, "AbC9");
    EXPECT_EQ(box.text(), QStringLiteral("AC9"));
    ASSERT_FALSE(edited.isEmpty());
    EXPECT_EQ(edited.last().at(0).toString(), QStringLiteral("AC9"));

    box.setMode(SerialCharset::kUnrestricted);
    box.setText(QStringLiteral("a*1é2"));
    box.setMode(SerialCharset::kDecimalDigits);  // text already there is cleaned at once
    EXPECT_EQ(box.text(), QStringLiteral("12"));
    // The é was refused after the 1 had been kept, so the cursor sits between 1 and 2.
    EXPECT_EQ(box.cursorPosition(), 1);  // where the last refused character was
}

TEST(SerialEditBox, AdvanceUsesTheModesRadixAndCase) {
    SerialEdit box;
    box.setMode(SerialCharset::kUpperHex);
    box.setText(QStringLiteral("0FFFFFFF"));
    box.advance(1);
    EXPECT_EQ(box.text(), QStringLiteral("10000000"));
    box.setMode(SerialCharset::kLowerHex);
    box.setText(QStringLiteral("00fe"));
    // Hex fe plus 2 is 100, padded back to four digits.
    box.advance(2);
    EXPECT_EQ(box.text(), QStringLiteral("0100"));
    box.setMode(SerialCharset::kDecimalDigits);
    box.setText(QStringLiteral("0099"));
    box.advance(3);
    EXPECT_EQ(box.text(), QStringLiteral("0102"));
}

}  // namespace
}  // namespace qv::ui
