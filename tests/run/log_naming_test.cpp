// SPDX-License-Identifier: Apache-2.0
// A slot's log file name: by date, or by serial (the slot's own, or the
// chip's for a run that sets none), never outside Log/.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chip/setting_image.h"
#include "records/run_log.h"
#include "run/run_orchestration.h"
#include "support/run_station.h"

namespace qv::run {
namespace {

using qv::testing::Station;
using records::kLogByDate;
using records::kLogBySerial;
using station::kOperationUpdateChip;
using station::kOperationVerifyChip;
using station::kVerifySerial;

class LogNamingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        station_.scan();
        station_.select(1);
        station_.context.run.profileName = "Demo";
        station_.context.run.fwPath = "/fw/250ExFW_demo.bin";
        station_.context.run.isoPath = "";
    }
    // Programs bridge 1 with a valid setting block holding `serial`.
    void programChip(const std::string& serial) {
        chip::ChipSettingImage image = qv::testing::mpSettings(station_.ini).settingImage;
        chip::stampSerialNumber(image, serial);
        station_.sim.setFlash(1, 0, image);
    }
    station::StationContext& context() { return station_.context; }

    Station station_;
};

TEST_F(LogNamingTest, NamesByDateAndBySerial) {
    struct Case {
        const char* name;
        std::int32_t naming;
        std::uint32_t operations;
        std::uint32_t verifyItems;
        const char* slotSerial;
        const char* chipSerial;  // nullptr: erased chip
        const char* file;
        const char* serialAfter;
    };
    const Case cases[] = {
        {"by date", kLogByDate, kOperationUpdateChip, 0, "0099", nullptr, "Log/20240131.log",
         "0099"},
        {"update: the slot's serial", kLogBySerial, kOperationUpdateChip, 0, "0099", "CHIP",
         "Log/0099.txt", "0099"},
        {"update with empty serial", kLogBySerial, kOperationUpdateChip, 0, "", nullptr,
         "Log/0000000000000000.txt", "0000000000000000"},
        {"verify with SN item", kLogBySerial, kOperationVerifyChip, kVerifySerial, "0100", "CHIP",
         "Log/0100.txt", "0100"},
        {"verify without SN item: the chip's", kLogBySerial, kOperationVerifyChip, 0, "0100",
         "SN123", "Log/SN123.txt", "SN123"},
        {"disk only: the chip's", kLogBySerial, 0, 0, "", "SN777", "Log/SN777.txt", "SN777"},
        {"disk only, blank chip", kLogBySerial, 0, 0, "old", nullptr, "Log/0000000000000000.txt",
         "0000000000000000"},
        {"barcode with a path in it", kLogBySerial, kOperationUpdateChip, 0, "../../up", nullptr,
         "Log/____up.txt", "../../up"},
        {"chip serial with a path in it", kLogBySerial, 0, 0, "", "..\\x:y", "Log/__x_y.txt",
         "..\\x:y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.chipSerial != nullptr) {
            programChip(c.chipSerial);
        } else {
            station_.sim.setFlash(1, 0, std::vector<std::uint8_t>(512, 0xFF));
        }
        context().run.logNaming = c.naming;
        context().run.operations = c.operations;
        context().run.verifyItems = c.verifyItems;
        context().slotSerial[0] = c.slotSerial;
        nameSlotLog(context(), 0);
        EXPECT_EQ(context().slotLogFile[0], c.file);
        EXPECT_EQ(context().slotSerial[0], c.serialAfter);
    }
}

}  // namespace
}  // namespace qv::run
