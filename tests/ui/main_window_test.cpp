// SPDX-License-Identifier: Apache-2.0
// The main window bound to a whole simulated station: title, menus and
// status bar, the engineering keys, the password guard, "Reset Record", the
// barcode entry at START and the debug dialog.
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <functional>

#include "platform/password_hash.h"
#include "station/version.h"
#include "station_window.h"
#include "ui/barcode_dialog.h"
#include "ui/caption_button.h"
#include "ui/debug_dump_dialog.h"
#include "ui/page_tabs.h"
#include "ui/password_dialog.h"

namespace qv::ui {
namespace {

using testing::StationSetup;
using testing::whenModal;

// Works the main window by menu actions, key sequences and tab changes, and answers the modal
// dialogs these open. A call that opens a dialog blocks until it closes, so whenModal is given its
// handler beforehand; the handler then runs inside the dialog and has to end it. Yes/no and
// password questions can be answered through overrides on the window instead. The two derived
// fixtures prepare a password hash and a station that asks for barcodes. Results are read from the
// window's texts, the ini values and the simulated devices.
class MainWindowTest : public testing::StationWindow {
  protected:
    QAction* action(int id) {
        auto* found = window_->findChild<QAction*>(controlName(id));
        // Reports the missing number, which a bare null pointer would not reveal.
        EXPECT_NE(found, nullptr) << id;
        return found;
    }
    void keys(const char* sequence) {
        // Keyboard shortcuts act only in the active window, so the keys wait until it really is
        // active. The helper must return void, as ASSERT_TRUE leaves it by a plain return.
        window_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        QTest::keySequence(window_.get(), QKeySequence(QString::fromLatin1(sequence)));
    }
    // Gathers the five panes in order, so a test can compare the whole status bar at once and
    // notice a change in a pane it did not expect.
    QStringList paneTexts() {
        QStringList texts;
        for (int i = 0; i < 5; ++i) {
            texts << window_->statusPane(i)->text();
        }
        return texts;
    }
};

TEST_F(MainWindowTest, TitleMenusAndStatusBarAsAtStartUp) {
    StationSetup setup;
    setup.record = "PASS=2\r\nFAIL=1\r\n";
    open(setup);
    EXPECT_EQ(window_->windowTitle(),
              QStringLiteral("QV250 MP Tool v") + QString::fromLatin1(qv::station::kVersion));
    EXPECT_EQ(window_->pageTabs()->count(), 3);

    const QList<QAction*> top = window_->menuBar()->actions();
    ASSERT_EQ(top.size(), 3);
    EXPECT_EQ(top[0]->text(), QString());
    EXPECT_EQ(top[1]->text(), QStringLiteral("&Operation"));
    EXPECT_FALSE(top[1]->isEnabled());
    EXPECT_EQ(top[2]->text(), QStringLiteral("&Help"));
    QStringList operations;
    for (QAction* a : top[1]->menu()->actions()) {
        operations << a->text();
    }
    EXPECT_EQ(operations, (QStringList{"Reset Record", "Erase All", "Relink All",
                                       "Safe Removal All", "Debug Dialog"}));
    EXPECT_FALSE(action(32785)->isEnabled());
    EXPECT_EQ(top[2]->menu()->actions().value(0)->text(), QStringLiteral("&Error Code List"));

    // Stored totals 2 and 1: the share is cut, not rounded.
    EXPECT_EQ(paneTexts(), (QStringList{"Pass : 2", "Fail : 1", "Record : 3 (66%)", "Last Pass : 0",
                                        "Last Fail : 0"}));
    const int widths[5] = {100, 100, 300, 100, 100};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(window_->statusPane(i)->width(), widths[i]) << i;
    }
}

TEST_F(MainWindowTest, ClosingWithoutAProfileShowsItsMessageThenEndsTheApplication) {
    StationSetup setup;
    setup.profileName.clear();
    open(setup);
    QString shown;
    bool windowStood = false;
    whenModal<QMessageBox>([&](QMessageBox* box) {
        shown = box->text();
        // Noted while the message is up: the window must still stand behind it and go only after
        // it is accepted.
        windowStood = window_->isVisible();
        box->accept();
    });
    // The close is put off until the event loop runs. Called before exec(), it would end the last
    // window before there was a loop to quit, and exec() would wait for the 99 timer.
    QTimer::singleShot(0, window_.get(), [this] { window_->close(); });
    QTimer::singleShot(10000, [] { QCoreApplication::exit(99); });  // a process left running
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_EQ(shown, QStringLiteral("Please enter a profile name"));
    EXPECT_TRUE(windowStood);
    EXPECT_FALSE(window_->isVisible());
}

TEST_F(MainWindowTest, ClosingDuringEraseAllWaitsWithTheWindowLive) {
    StationSetup setup;
    setup.timeScale = 5.0;  // the erase lasts about 0.6 s
    open(setup);
    station_->window().eraseAll();
    // The erase must still be going when the window is closed, or the close would have nothing to
    // wait for.
    ASSERT_TRUE(station_->engine().eraseInProgress());
    window_->close();
    EXPECT_TRUE(window_->isVisible());
    EXPECT_EQ(lastLine(), QString::fromLatin1(kClosingAfterEraseText));

    QTimer::singleShot(20000, [] { QCoreApplication::exit(99); });  // a hung close
    // Returns 0 only if the application ends by itself; the erase goes on while this loop keeps
    // the window live.
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(window_->isVisible());
    EXPECT_FALSE(station_->engine().eraseInProgress());
}

TEST_F(MainWindowTest, EngineeringKeysStandInForTheFrameGestures) {
    open();
    keys("Ctrl+Shift+E");  // the close box
    EXPECT_TRUE(window_->operationMenuAction()->isEnabled());
    // The configure page's engineering buttons follow the same keys as the Operation menu, both on
    // and off.
    EXPECT_TRUE(station_->mpPage().states().engineeringButtons);
    EXPECT_FALSE(action(32785)->isEnabled());
    keys("Ctrl+Shift+H");  // the maximise box
    EXPECT_FALSE(window_->operationMenuAction()->isEnabled());
    EXPECT_FALSE(station_->mpPage().states().engineeringButtons);
    keys("Ctrl+Shift+D");  // the caption stretch
    // This key frees the debug item alone; the menu that holds it stays disabled.
    EXPECT_TRUE(action(32785)->isEnabled());
    EXPECT_FALSE(window_->operationMenuAction()->isEnabled());
}

TEST_F(MainWindowTest, ResetRecordAsksFirstThenClearsPanesAndTotals) {
    StationSetup setup;
    setup.record = "PASS=5\r\nFAIL=3\r\n";
    open(setup);
    QString asked;
    bool answer = false;
    // Captures by reference, so changing `answer` later changes the reply without a new override.
    window_->yesNoOverride = [&](const QString& text) {
        asked = text;
        return answer;
    };
    const QStringList before = paneTexts();
    // Answered with no: the panes and the stored totals must both stay as they were.
    action(32782)->trigger();
    EXPECT_EQ(asked, QStringLiteral("Reset the Record?"));
    EXPECT_EQ(paneTexts(), before);
    EXPECT_EQ(otherIni("Record", "PASS"), "5");

    answer = true;
    action(32782)->trigger();
    // With a total of 0 there is no share to work out, so the Record pane drops its percentage.
    EXPECT_EQ(paneTexts(), (QStringList{"Pass : 0", "Fail : 0", "Record : 0", "Last Pass : 0",
                                        "Last Fail : 0"}));
    EXPECT_EQ(otherIni("Record", "PASS"), "0");
    EXPECT_EQ(otherIni("Record", "FAIL"), "0");
}

TEST_F(MainWindowTest, MaintenanceCommandsReachEveryReadyDevice) {
    using platform::sim::VendorKind;
    // Each command is counted at the simulated device, where its request arrives, and not in the
    // window that sent it.
    const struct {
        int id;
        std::function<std::uint64_t(int bridge)> count;
    } cases[] = {
        {32778, [this](int b) { return sim().requestCount(b, VendorKind::kEraseFlash); }},
        {32776, [this](int b) { return sim().requestCount(b, VendorKind::kRelink); }},
        {32777, [this](int b) { return sim().ejectRequestCount(b); }},
    };
    for (const auto& c : cases) {
        // A new station for every command, closed by hand at the end of the pass. The lambdas call
        // sim() only when used, so they reach the current station. The framework calls TearDown
        // once more after the last pass.
        open();
        at<QComboBox>(1289)->setCurrentIndex(1);  // "Two": slots 1 and 2 ready
        settleScan();
        // Counts are taken after the scan, so requests made while opening are not credited to the
        // command.
        const std::uint64_t before[3] = {c.count(1), c.count(2), c.count(3)};
        action(c.id)->trigger();
        // An erase goes on after the trigger returns, so the counts are read only when it has
        // ended.
        station_->engine().waitForErase();
        window_->drainNotifications();
        EXPECT_GT(c.count(1), before[0]) << c.id;
        EXPECT_GT(c.count(2), before[1]) << c.id;
        EXPECT_EQ(c.count(3), before[2]) << c.id;  // not shown, so not ready
        TearDown();
    }
}

// Makes the hash of "Secret" but leaves opening the station to the test, because the control text
// that holds the hash must be ready before open().
class PasswordGuard : public MainWindowTest {
  protected:
    void SetUp() override {
        const auto hash = platform::hashPassword("Secret");
        ASSERT_TRUE(hash);
        hash_ = *hash;
    }
    // Switches to `tab` while the prompt gets `typed` (nullopt: Esc).
    int switchWithPrompt(int tab, std::optional<QString> typed) {
        // The reply is prepared first because the tab change below blocks in the prompt. The
        // returned index is the new tab when the password was accepted and the old one when it was
        // refused.
        whenModal<PasswordDialog>([typed](PasswordDialog* dialog) {
            auto* edit = dialog->findChild<QLineEdit*>();
            if (!typed) {
                QTest::keyClick(edit, Qt::Key_Escape);
                return;
            }
            QTest::keyClicks(edit, *typed);
            QTest::keyClick(edit, Qt::Key_Return);
        });
        window_->pageTabs()->setCurrentIndex(tab);
        return window_->pageTabs()->currentIndex();
    }
    std::string hash_;
};

TEST_F(PasswordGuard, PromptAtEveryChangeToAConfigurePage) {
    StationSetup setup;
    setup.control = "PasswordHash=" + hash_ + "\r\n";
    open(setup);
    // Esc refuses the change just as a wrong password does, so the execution page stays in front.
    EXPECT_EQ(switchWithPrompt(1, std::nullopt), 0);
    EXPECT_EQ(switchWithPrompt(1, QStringLiteral("secret")), 0);  // case counts
    EXPECT_EQ(switchWithPrompt(2, QStringLiteral("Secret")), 2);
    window_->pageTabs()->setCurrentIndex(0);  // no prompt back to the execution page
    EXPECT_EQ(window_->pageTabs()->currentIndex(), 0);
    EXPECT_EQ(switchWithPrompt(1, QStringLiteral("Secret")), 1);
}

TEST_F(PasswordGuard, ARefusedPromptLeavesStartWithTheFocus) {
    // Ctrl+Tab from START, then Esc or a wrong password: the page stays,
    // and the next Enter (a scanner's) must still start.
    const std::optional<QString> answers[] = {std::nullopt, QStringLiteral("wrong")};
    for (const std::optional<QString>& typed : answers) {
        StationSetup setup;
        setup.control = "PasswordHash=" + hash_ + "\r\n";
        setup.mpBox = true;
        open(setup);
        window_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        ASSERT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(page().startButton()));
        whenModal<PasswordDialog>([typed](PasswordDialog* dialog) {
            auto* edit = dialog->findChild<QLineEdit*>();
            if (typed) {
                QTest::keyClicks(edit, *typed);
            }
            QTest::keyClick(edit, typed ? Qt::Key_Return : Qt::Key_Escape);
        });
        QTest::keyClick(page().startButton(), Qt::Key_Tab, Qt::ControlModifier);
        EXPECT_EQ(window_->pageTabs()->currentIndex(), 0);
        // The window becomes active again once the prompt has gone.
        window_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(page().startButton()))
            << typed.has_value();
        QWidget* focused = QApplication::focusWidget();
        QTest::keyClick(focused ? focused : window_.get(), Qt::Key_Return);
        settleRun();
        EXPECT_EQ(station_->engine().runsStarted(), 1u) << typed.has_value();
        TearDown();
    }
}

TEST_F(PasswordGuard, NoPromptWithPasswordCheckOrWithoutAPassword) {
    // Two ways past the prompt: a stored hash with a PasswordCheck that matches it, and no
    // password at all. Only the second logs the notice that the pages are open.
    const struct {
        bool hashStored;
        const char* check;
    } cases[] = {{true, "Secret"}, {false, ""}};
    for (const auto& c : cases) {
        StationSetup setup;
        if (c.hashStored) {
            setup.control = "PasswordHash=" + hash_ + "\r\nPasswordCheck=" + c.check + "\r\n";
        }
        open(setup);
        int prompts = 0;
        // Answers as a cancelled prompt, so a prompt that should not come would fail both the
        // count and the tab index.
        window_->passwordOverride = [&prompts]() -> std::optional<std::string> {
            ++prompts;
            return std::nullopt;
        };
        window_->pageTabs()->setCurrentIndex(1);
        EXPECT_EQ(window_->pageTabs()->currentIndex(), 1) << c.hashStored;
        EXPECT_EQ(prompts, 0);
        EXPECT_EQ(linesSaying(QStringLiteral(
                      "No station password is set: the configure pages open without a prompt")),
                  c.hashStored ? 0 : 1);
        TearDown();
    }
}

class BarcodeEntry : public MainWindowTest {
  protected:
    void SetUp() override {
        StationSetup setup;
        // In the pattern, letters must match exactly, * takes a varying character and the length
        // is fixed: "AB12" passes, "ab12" fails the code check and "AB123" the length check.
        setup.profile = testing::settingOnlyProfile(0, "AB**");
        setup.mpBox = true;
        open(setup);
        at<QComboBox>(1289)->setCurrentIndex(1);  // "Two"
        settleScan();
    }
    // Static, so handlers can call it without capturing the fixture. The closing Return submits
    // the text, and a further dialog may open before it comes back.
    static void type(BarcodeDialog* dialog, const QString& text) {
        auto* edit = dialog->findChild<QLineEdit*>(controlName(1005));
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    // The click returns only after the barcode dialogs have ended, so their handlers must be set
    // before this call.
    void pressStart() {
        QTest::mouseClick(at(1), Qt::LeftButton);
        window_->drainNotifications();
    }
};

TEST_F(BarcodeEntry, OneCheckedBarcodePerReadySlotBecomesItsSerial) {
    QStringList titles;
    whenModal<BarcodeDialog>([&titles](BarcodeDialog* first) {
        titles << first->windowTitle();
        // Set from inside the first handler, before the first barcode is typed: the Return that
        // accepts "AB12" brings up the second dialog, which needs its handler by then.
        whenModal<BarcodeDialog>([&titles](BarcodeDialog* second) {
            titles << second->windowTitle();
            type(second, QStringLiteral("AB34"));
        });
        type(first, QStringLiteral("AB12"));
    });
    pressStart();
    EXPECT_EQ(titles, (QStringList{"Barcode of Device 01", "Barcode of Device 02"}));
    // Two barcodes, but one run covers both slots.
    EXPECT_EQ(station_->engine().runsStarted(), 1u);
    settleRun();
    EXPECT_EQ(station_->context().slotSerial[0], "AB12");
    EXPECT_EQ(station_->context().slotSerial[1], "AB34");
    EXPECT_EQ(window_->statusPane(0)->text(), QStringLiteral("Pass : 2"));
}

TEST_F(BarcodeEntry, RefusalOrAbortAbandonsTheStart) {
    const struct {
        const char* typed;  // nullptr: "Abort"
        const char* box;
    } cases[] = {{"ab12", "Product Code Check Fail!"},
                 {"AB1-", "Barcode length is wrong!"},  // "-" empties the box
                 {"AB123", "Barcode length is wrong!"},
                 {nullptr, nullptr}};
    // All four cases share one station, so each also proves that the refusal before it left START
    // ready for use.
    for (const auto& c : cases) {
        QString shown;
        whenModal<BarcodeDialog>([&](BarcodeDialog* dialog) {
            // Esc closes an ordinary QDialog; here only a barcode or "Abort" may end it.
            QTest::keyClick(dialog, Qt::Key_Escape);  // ignored
            ASSERT_TRUE(dialog->isVisible());
            if (!c.typed) {
                // "Abort" shows no error box, so `shown` stays empty for this case.
                dialog->findChild<QPushButton*>(controlName(1001))->click();
                return;
            }
            // Set before typing, because the Return opens the error box while type() is still
            // running.
            whenModal<QMessageBox>([&shown](QMessageBox* box) {
                shown = box->windowTitle() + ": " + box->text();
                box->accept();
            });
            type(dialog, QString::fromLatin1(c.typed));
        });
        pressStart();
        EXPECT_EQ(shown, c.box ? QStringLiteral("Error: ") + QString::fromLatin1(c.box) : QString())
            << (c.typed ? c.typed : "Abort");
        EXPECT_EQ(startCaption(), QStringLiteral("START"));
        EXPECT_TRUE(at(1318)->isEnabled());
    }
    EXPECT_EQ(station_->engine().runsStarted(), 0u);
}

TEST_F(BarcodeEntry, ABarcodeGivenToAnotherDeviceIsRefusedInTheDialog) {
    QString refusalShown;
    whenModal<BarcodeDialog>([&](BarcodeDialog* first) {
        whenModal<BarcodeDialog>([&](BarcodeDialog* second) {
            whenModal<BarcodeDialog>([&](BarcodeDialog* again) {
                auto* label = again->findChild<QLabel*>(QStringLiteral("refusal"));
                refusalShown = label ? label->text() : QString();
                type(again, QStringLiteral("AB34"));
            });
            type(second, QStringLiteral("AB12"));
        });
        type(first, QStringLiteral("AB12"));
    });
    pressStart();
    EXPECT_EQ(refusalShown, QStringLiteral("Barcode AB12 is already given to device 01"));
    EXPECT_EQ(linesSaying(QStringLiteral("Barcode AB12 is already given to device 01")), 1);
    EXPECT_EQ(station_->engine().runsStarted(), 1u);
    settleRun();
    EXPECT_EQ(station_->context().slotSerial[1], "AB34");
}

TEST_F(BarcodeEntry, EnterOnTheFocusedAbortAbandonsTheStart) {
    bool stillAsking = false;
    whenModal<BarcodeDialog>([&stillAsking](BarcodeDialog* dialog) {
        auto* abort = dialog->findChild<QPushButton*>(controlName(1001));
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        QTest::keyClick(dialog->findChild<QLineEdit*>(controlName(1005)), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), abort);
        QTest::keyClick(abort, Qt::Key_Return);
        stillAsking = QApplication::activeModalWidget() == dialog;
        if (stillAsking) {
            QTest::mouseClick(abort, Qt::LeftButton);  // let the test end
        }
    });
    pressStart();
    EXPECT_FALSE(stillAsking);
    EXPECT_EQ(station_->engine().runsStarted(), 0u);
    EXPECT_EQ(lastLine(), QStringLiteral("The run did not start: no barcode taken for device 01"));
}

TEST_F(BarcodeEntry, AnEmptyEnterSaysTheRunDidNotStartAndTheCloseBoxEndsTheStation) {
    whenModal<BarcodeDialog>([&](BarcodeDialog* dialog) {
        whenModal<QMessageBox>([](QMessageBox* box) { box->accept(); });
        type(dialog, QString());
    });
    pressStart();
    EXPECT_EQ(linesSaying(QStringLiteral("The run did not start: no barcode taken for device 01")),
              1);

    whenModal<BarcodeDialog>([&](BarcodeDialog* dialog) { dialog->close(); });
    pressStart();
    EXPECT_EQ(linesSaying(QStringLiteral("The run did not start: no barcode taken for device 01")),
              2);
    QApplication::processEvents();
    EXPECT_FALSE(window_->isVisible());
    EXPECT_EQ(station_->engine().runsStarted(), 0u);
}

TEST_F(BarcodeEntry, AVolumeComingOrGoingClosesTheDialogAtTheNextTick) {
    // The order matters: the first pass takes device 2 away and the second puts it back. Device 1
    // stays throughout, so START still has a slot to ask about.
    for (const bool unplug : {true, false}) {
        bool stillOpenBeforeTick = false;
        whenModal<BarcodeDialog>([&](BarcodeDialog* dialog) {
            ASSERT_TRUE(unplug ? sim().unplug(2) : sim().plug(2));
            // Lets pending events through without a tick, to show that the change by itself leaves
            // the dialog open.
            QApplication::processEvents();
            stillOpenBeforeTick = dialog->isVisible();
            window_->timerTick();
            // If the dialog stayed open, the click in pressStart() would never return. It is
            // closed here so that the test fails instead of hanging.
            if (dialog->isVisible()) {
                ADD_FAILURE() << "the tick left the barcode dialog open";
                dialog->closeFromOutside();
            }
        });
        pressStart();
        EXPECT_TRUE(stillOpenBeforeTick);
        EXPECT_EQ(startCaption(), QStringLiteral("START")) << unplug;
        EXPECT_EQ(station_->engine().runsStarted(), 0u);
        settleScan();  // the tick asked for a scan
    }
}

TEST_F(MainWindowTest, DebugDialogDumpsCopiesAndCompares) {
    open();
    // The debug item starts disabled, and triggering a disabled action does nothing.
    keys("Ctrl+Shift+D");
    QStringList first;
    QStringList statuses;
    bool disabledBeforeScan = false;
    whenModal<DebugDumpDialog>([&](DebugDumpDialog* dialog) {
        auto button = [dialog](int id) { return dialog->findChild<QPushButton*>(controlName(id)); };
        auto* lines = dialog->findChild<QListWidget*>(controlName(1184));
        auto* status = dialog->findChild<QLineEdit*>(controlName(1005));
        // Reads the item's stored data, where the columns are separated by tabs.
        auto firstLine = [lines] { return lines->item(0)->data(Qt::UserRole).toString(); };
        // Saving and comparing need a dump to work on, so both buttons wait for the first one.
        disabledBeforeScan = !button(1003)->isEnabled() && !button(1004)->isEnabled();

        dialog->findChild<QComboBox*>(controlName(1020))->setCurrentIndex(1);  // 0x1000
        button(113)->click();
        // 4096 bytes at 16 to a line make 256 lines.
        EXPECT_EQ(lines->count(), 256);
        first << firstLine();
        // Saves the dump to compare.temp; the next button compares against that file, so the order
        // cannot be swapped.
        button(1004)->click();
        statuses << status->text();
        button(1003)->click();
        statuses << status->text();
        // Equal bytes show as "__", and the compared lines count from 0, where the dump began at
        // 4096 (1000 hex).
        first << firstLine();
        // The typed address is hexadecimal: 1A00 is 4096 + 2560 = 6656, the decimal number that
        // starts the line.
        QTest::keyClicks(dialog->findChild<QLineEdit*>(controlName(1147)), "1A00");
        button(113)->click();
        first << firstLine();
        // Closes the dialog, without which the trigger below would not return.
        button(1)->click();
    });
    action(32785)->trigger();
    EXPECT_TRUE(disabledBeforeScan);
    const QString ff = QStringLiteral("FF\tFF\tFF\tFF\tFF\tFF\tFF\tFF");
    const QString same = QStringLiteral("__\t__\t__\t__\t__\t__\t__\t__\t");
    EXPECT_EQ(first, (QStringList{"004096\t\t1000\t\t" + ff + "\t\t" + ff,
                                  "000000\t\t0000\t\t" + same + "\t\t" + same,
                                  "006656\t\t1A00\t\t" + ff + "\t\t" + ff}));
    EXPECT_EQ(statuses, (QStringList{"Save to compare.temp", "Display Copied Data If Differs"}));
    // The file holds the 4096 raw bytes of the first dump; the later one at 1A00 was not saved.
    EXPECT_EQ(qv::testing::readBytes(dir_.file("compare.temp")), std::string(4096, '\xFF'));
}

}  // namespace
}  // namespace qv::ui
