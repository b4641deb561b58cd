// SPDX-License-Identifier: Apache-2.0
// The MP page with a line database: the counting serials of a START come
// from the line's reservation, and a START the line cannot serve does not
// run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "pages/mp_config_page_model.h"
#include "records/serial_number.h"
#include "support/station_folder.h"

namespace qv::pages {
namespace {

using testing::StationFolder;

// Runs the page model on a profile written to a temporary station folder, with a scripted line
// link in place of the database. The path under test has two steps: buildRunRequest prepares the
// run and reserves nothing, then commitSerialAdvance asks the line for serials and writes the
// following serial and the remaining range into the profile. A nonzero result from the second step
// means the run must not start. The tests compare what the line was asked, what the page shows and
// what the file holds.
constexpr const char* kProfile =
    "[Setting]\r\nVID=0BDA\r\nPID=9210\r\nReversion=1.23\r\nProduct_String=L\r\n"
    "[GUI]\r\nSetup=0\r\nSN=3\r\nSPIsize=2\r\nLogFile=0\r\nUSB_Type=0\r\nLog_Format=2\r\n"
    "ChipOperation=1\r\nVerifyChip=1\r\nVerifyChip_SN=1\r\nSN_RANGE=10\r\n"
    "Barcode_String_Check=0099\r\n";

class ScriptedLine final : public station::LineLink {
  public:
    station::ReservationStatus status = station::ReservationStatus::kReserved;
    // The first serial, how many are left from there, and the reservation's id. The values differ
    // from the profile's 0099 and 10, so a test can tell whose numbers the page used.
    station::SerialReservation answer{"0500", 50, 17};
    std::vector<station::SerialReservationRequest> asked;
    std::vector<std::int64_t> returned;
    bool takesBack = true;

    station::ReservationStatus reserveSerials(const station::SerialReservationRequest& request,
                                              station::SerialReservation& reservation,
                                              std::string& failure) override {
        // The reservation and the failure text are filled in whatever the status is, so what the
        // page does with them depends on the status alone.
        asked.push_back(request);
        reservation = answer;
        failure = "server gone";
        return status;
    }
    bool returnSerials(const station::SerialReservation& reservation,
                       std::string& failure) override {
        // Just the id is kept, as that is enough to tell which reservation came back. The attempt
        // is recorded even when takesBack makes it fail.
        returned.push_back(reservation.id);
        failure = "server gone";
        return takesBack;
    }
    void runStarted() override {}
    std::string lineRowOf(const station::FinishedSlot&) override { return "row"; }
    bool keepLineRow(const std::string&, std::string&) override { return true; }
    bool deliver(std::string&) override { return true; }
};

struct LineStation : StationFolder {
    // The profile and the LastUsed entry must be on disk before the page is built, so that it
    // opens with "Line". The link and the chip code are set before publish.
    LineStation() {
        writeFile("Profile/Line.ini", kProfile);
        writeFile("Other.ini", "[LastUsed]\r\nUserProfile=Line\r\n");
        page = std::make_unique<MpConfigPageModel>(services(), sink(), workDir());
        page->setLineLink(&line);
        page->setChipCode(0xD106);
        page->publish();
        alerts();
    }
    // Reads the key back from the profile, so the checks see what a later session would load and
    // not just what the page holds in memory.
    std::string stored(const char* key) {
        return ini().getString(profile("Line"), "GUI", key, "", 40);
    }
    // Declared before the page, which is given a pointer to it, so the page is destroyed first.
    ScriptedLine line;
    std::unique_ptr<MpConfigPageModel> page;
};

TEST(LineSerials, TheRunTakesTheLinesSerialsAndTheFileShowsWhereTheLineStands) {
    LineStation station;
    // Twelve devices: more than the file's Range, which the line decides.
    const auto request = station.page->buildRunRequest(station::kModeMp, 12);
    ASSERT_TRUE(request) << ::testing::PrintToString(station.alerts());
    // Nothing is reserved until the run's last step.
    EXPECT_TRUE(station.line.asked.empty());
    ASSERT_EQ(station.page->commitSerialAdvance(12), 0);
    ASSERT_EQ(station.line.asked.size(), 1u);
    const station::SerialReservationRequest& asked = station.line.asked[0];
    EXPECT_EQ(asked.profileName, "Line");
    EXPECT_EQ(asked.serialType, 3);
    EXPECT_EQ(asked.localNext, "0099");
    EXPECT_EQ(asked.localRange, 10);
    EXPECT_EQ(asked.count, 12);

    EXPECT_EQ(station.page->lineSerialStart(), "0500");
    // The line's numbers replace the file's: 0500 plus 12 devices gives 0512, and 50 - 12 leaves
    // 38. Counting on from the file's 0099 would have given 0111.
    EXPECT_EQ(station.page->values().serialText, "0512");
    EXPECT_EQ(station.page->values().serialRange, 38);
    // Written before any worker could start.
    EXPECT_EQ(station.stored("Barcode_String_Check"), "0512");
    EXPECT_EQ(station.stored("SN_RANGE"), "38");
}

TEST(LineSerials, AStartWhoseProfileCannotBeWrittenGivesItsSerialsBack) {
    // The serials are offered back in both rounds. The alert belongs to the round where the line
    // does not take them, since they then stay used up without a run.
    for (const bool takesBack : {true, false}) {
        LineStation station;
        station.line.takesBack = takesBack;
        // The request has to be built while the profile still exists, so that the failure falls in
        // the commit, after the line has already reserved.
        ASSERT_TRUE(station.page->buildRunRequest(station::kModeMp, 3));
        // The profile's folder is gone: the advance cannot be stored.
        std::filesystem::remove_all(station.workDir() + "/Profile");
        EXPECT_NE(station.page->commitSerialAdvance(3), 0);
        // A failed commit also forgets the line's start serial, so no run can pick up numbers that
        // were handed back.
        EXPECT_FALSE(station.page->lineSerialStart());
        EXPECT_EQ(station.line.returned, std::vector<std::int64_t>{17});
        const std::vector<std::string> alerts = station.alerts();
        const bool saidSo =
            std::find(alerts.begin(), alerts.end(),
                      "The serials reserved for this START stay reserved on the line: "
                      "server gone") != alerts.end();
        EXPECT_EQ(saidSo, !takesBack) << ::testing::PrintToString(alerts);
    }
    // A START whose profile was written keeps its serials.
    LineStation kept;
    ASSERT_TRUE(kept.page->buildRunRequest(station::kModeMp, 3));
    ASSERT_EQ(kept.page->commitSerialAdvance(3), 0);
    EXPECT_TRUE(kept.line.returned.empty());
}

TEST(LineSerials, ALineThatCannotServeRefusesTheStart) {
    struct Case {
        station::ReservationStatus status;
        const char* line;
        const char* serialAfter;
        const char* rangeAfter;
    };
    for (const Case& c : {
             Case{station::ReservationStatus::kUnavailable,
                  "START refused: the line database is not usable: server gone", "0099", "10"},
             // The page learns where the line stands, and says the Range is short.
             Case{station::ReservationStatus::kRangeExhausted, records::kNoSerialRangeText, "0500",
                  "50"},
         }) {
        LineStation station;
        // Both statuses refuse the start but leave different files. Unavailable keeps 0099 and 10;
        // an exhausted range stores the line's 0500 and 50, with nothing taken off for the 3
        // devices.
        station.line.status = c.status;
        ASSERT_TRUE(station.page->buildRunRequest(station::kModeMp, 3));
        EXPECT_NE(station.page->commitSerialAdvance(3), 0);
        EXPECT_FALSE(station.page->lineSerialStart());
        EXPECT_EQ(station.alerts(), std::vector<std::string>{c.line});
        EXPECT_EQ(station.stored("Barcode_String_Check"), c.serialAfter);
        EXPECT_EQ(station.stored("SN_RANGE"), c.rangeAfter);
    }
}

TEST(LineSerials, OnlyCountingSerialsOfAnUpdateAreReserved) {
    struct Change {
        const char* key;
        const char* value;
    };
    // A random serial; a verify-only run, which hands out nothing; a run
    // without the MP box, which touches no chip.
    for (const Change& c :
         {Change{"SN", "1"}, Change{"ChipOperation", "0"}, Change{"MP box", ""}}) {
        LineStation station;
        // "MP box" is not a profile key. It marks the case that leaves the profile alone and asks
        // for a run in another mode instead.
        const bool mpBox = std::string(c.key) != "MP box";
        if (mpBox) {
            station.ini().writeString(station.profile("Line"), "GUI", c.key, c.value);
            // The key was changed on disk behind the page, so the profile is chosen again to make
            // the page load it.
            station.page->chooseProfile(0);
        }
        ASSERT_TRUE(station.page->buildRunRequest(mpBox ? station::kModeMp : station::kModeSata, 3))
            << c.key << ::testing::PrintToString(station.alerts());
        // Success here means there was nothing to advance: the run may go on although the line was
        // not asked.
        ASSERT_EQ(station.page->commitSerialAdvance(3), 0);
        EXPECT_TRUE(station.line.asked.empty()) << c.key;
        // None of them uses up a serial.
        EXPECT_EQ(station.stored("Barcode_String_Check"), "0099") << c.key;
        EXPECT_EQ(station.stored("SN_RANGE"), "10") << c.key;
    }
}

}  // namespace
}  // namespace qv::pages
