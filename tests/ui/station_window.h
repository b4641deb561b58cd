// SPDX-License-Identifier: Apache-2.0
#pragma once
// A whole station behind the main window for the window tests: the built-in
// simulated station (eight healthy bridges) on a fast clock, a private
// working directory with Other.ini and one MP profile, the real pages, and
// helpers that wait for the engine and then drain its notifications, so
// every test sees a settled window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <filesystem>
#include <memory>
#include <string>

#include "assembly/station_assembly.h"
#include "config_test_support.h"
#include "platform/sim/sim_station.h"
#include "support/temp_dir.h"
#include "ui/execution_page.h"
#include "ui/main_window.h"
#include "ui/message_list.h"

namespace qv::ui::testing {

// Update the setting block only, no verify: a run of a few milliseconds.
inline std::string settingOnlyProfile(int serialType, const std::string& serialText) {
    return "[Setting]\r\n"
           "VID=1D6B\r\n"
           "PID=0250\r\n"
           "Use_Vendor_Name=1\r\n"
           "Manu=Quorvane\r\n"
           "Product=Window Test\r\n"
           "Reversion=1.00\r\n"
           "Product_String=WINDOW TEST\r\n"
           "[GUI]\r\n"
           "Setup=0\r\n"
           "SN=" +
           std::to_string(serialType) +
           "\r\n"
           "SPIsize=2\r\n"
           "LogFile=0\r\n"
           "Log_Format=2\r\n"
           "ChipOperation=1\r\n"
           "VerifyChip=0\r\n"
           "SN_RANGE=100000\r\n"
           "Barcode_String_Check=" +
           serialText + "\r\n";
}

struct StationSetup {
    std::string profile = settingOnlyProfile(3, "0001");
    // Empty: no profile file and no [LastUsed] UserProfile.
    std::string profileName = "Test";
    // Extra lines of Other.ini [Control] and the [GUI] mode boxes.
    std::string control;
    bool mpBox = false;
    std::string record = "PASS=0\r\nFAIL=0\r\n";
    double timeScale = 50.0;
};

class StationWindow : public ::testing::Test {
  protected:
    void open(const StationSetup& setup = {}) {
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
        std::filesystem::create_directories(dir_.path() / "Profile");
        if (!setup.profileName.empty()) {
            qv::testing::writeBytes(dir_.file("Profile/" + setup.profileName + ".ini"),
                                    setup.profile);
        }
        qv::testing::writeBytes(dir_.file("Other.ini"),
                                "[Control]\r\nInterface=0\r\nLocatePort=0\r\n" + setup.control +
                                    "[LastUsed]\r\nUserProfile=" + setup.profileName +
                                    "\r\n[GUI]\r\nMP=" + (setup.mpBox ? "1" : "0") +
                                    "\r\n[Record]\r\n" + setup.record);
        assembly::StationOptions options;
        options.simDefault = true;
        options.timeScale = setup.timeScale;
        std::string error;
        station_ = assembly::StationAssembly::create(options, error);
        ASSERT_TRUE(station_) << error;
        window_ = std::make_unique<MainWindow>(*station_);
        window_->show();
        window_->start();
        settleScan();
    }

    void TearDown() override {
        window_.reset();
        station_.reset();
        if (!previous_.empty()) {
            std::filesystem::current_path(previous_);
        }
    }

    void settleScan() {
        station_->engine().waitForScan();
        window_->drainNotifications();
    }
    void settleRun() {
        station_->engine().waitForRun();
        window_->drainNotifications();
        settleScan();
    }

    // A control of the execution page (the configure pages reuse ids).
    template <typename T = QWidget>
    T* at(int id) {
        return control<T>(page(), id);
    }
    ExecutionPage& page() { return *window_->executionPage(); }
    platform::sim::SimStation& sim() {
        return dynamic_cast<platform::sim::SimStation&>(station_->platform());
    }
    QString startCaption() { return at<QAbstractButton>(1)->text(); }
    QString lastLine() {
        MessageList* list = page().messageList();
        return list->count() ? list->item(list->count() - 1)->text() : QString();
    }
    int linesSaying(const QString& text) {
        MessageList* list = page().messageList();
        int n = 0;
        for (int i = 0; i < list->count(); ++i) {
            n += list->item(i)->text() == text ? 1 : 0;
        }
        return n;
    }
    std::string otherIni(const std::string& section, const std::string& key) {
        return station_->ini().getString(dir_.file("Other.ini"), section, key, "", 256);
    }
    void post(station::Notification n) {
        station_->queue().post(std::move(n));
        window_->drainNotifications();
    }

    qv::testing::TempDir dir_;
    std::filesystem::path previous_;
    std::unique_ptr<assembly::StationAssembly> station_;
    std::unique_ptr<MainWindow> window_;
};

}  // namespace qv::ui::testing
