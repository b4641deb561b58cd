// SPDX-License-Identifier: Apache-2.0
#pragma once
// A station folder for the configure page tests: a fresh working directory
// with its "Profile" folder, the services the pages take (the pages never
// talk to devices, so the platform refuses everything), and the
// notifications they posted.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/ini_store.h"
#include "platform/platform.h"
#include "platform/trace.h"
#include "station/notifications.h"
#include "support/refusing_platform.h"
#include "temp_dir.h"

namespace qv::testing {

using qv::test_support::RefusingPlatform;

class StationFolder {
  public:
    StationFolder() {
        workDir_ = (root_.path() / "station").string();
        std::filesystem::create_directories(workDir_ + "/Profile");
    }

    const std::string& workDir() const { return workDir_; }
    // The folder that holds the station folder: nothing may appear there.
    std::filesystem::path outside() const { return root_.path(); }
    std::string profile(const std::string& name) const {
        return workDir_ + "/Profile/" + name + ".ini";
    }
    std::string otherIni() const { return workDir_ + "/Other.ini"; }

    void writeFile(const std::string& relative, const std::string& text) const {
        const auto path = std::filesystem::path(workDir_) / relative;
        std::filesystem::create_directories(path.parent_path());
        qv::testing::writeBytes(path.string(), text);
    }
    std::string readFile(const std::string& relative) const {
        return qv::testing::readBytes(workDir_ + "/" + relative);
    }

    platform::Services services() { return {platform_, clock_, trace_, ini_}; }
    platform::IniStore& ini() { return ini_; }
    platform::ManualClock& clock() { return clock_; }
    station::NotificationQueue& sink() { return sink_; }

    // Texts of the red lines posted since the last call.
    std::vector<std::string> alerts() {
        takeNotifications();
        return std::exchange(alerts_, {});
    }
    std::vector<std::string> messageBoxes() {
        takeNotifications();
        return std::exchange(boxes_, {});
    }
    std::vector<station::ProfileSummary> summaries() {
        takeNotifications();
        return std::exchange(summaries_, {});
    }

    // Every file below the temporary root, relative to it.
    std::vector<std::string> allFiles() const {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root_.path())) {
            if (entry.is_regular_file()) {
                files.push_back(std::filesystem::relative(entry.path(), root_.path()).string());
            }
        }
        std::sort(files.begin(), files.end());
        return files;
    }

  private:
    void takeNotifications() {
        for (auto& n : sink_.drain()) {
            if (const auto* line = std::get_if<station::MessageLine>(&n.payload);
                line && line->kind == station::LineKind::kAlert) {
                alerts_.push_back(line->text);
            } else if (const auto* box = std::get_if<station::MessageBoxText>(&n.payload)) {
                boxes_.push_back(box->text);
            } else if (const auto* summary = std::get_if<station::ProfileSummary>(&n.payload)) {
                summaries_.push_back(*summary);
            }
        }
    }

    qv::testing::TempDir root_;
    std::string workDir_;
    RefusingPlatform platform_;
    platform::ManualClock clock_{{2026, 3, 4, 23, 30, 0, 0}, 0};
    platform::NullTraceSink trace_;
    platform::IniStore ini_;
    station::NotificationQueue sink_;
    std::vector<std::string> alerts_;
    std::vector<std::string> boxes_;
    std::vector<station::ProfileSummary> summaries_;
};

}  // namespace qv::testing
