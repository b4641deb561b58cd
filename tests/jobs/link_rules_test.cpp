// SPDX-License-Identifier: Apache-2.0
#include "jobs/link_rules.h"

#include <gtest/gtest.h>

#include <memory>

#include "jobs/qc_test.h"
#include "platform/clock.h"
#include "platform/ini_store.h"
#include "platform/sim/sim_station.h"
#include "platform/trace.h"
#include "station/exit_codes.h"
#include "support/temp_dir.h"

namespace qv::jobs {
namespace {

using platform::sim::UsbLink;

// One bridge on slot 0, in the pool as a scan leaves it, QC of QCSATA with
// low minimums.
class LinkRules : public ::testing::Test {
  protected:
    // Each call makes a new station and context, so one test can walk a table of cases. The
    // folder, clock, settings store and queue carry over from case to case. The station comes
    // first because the context's services refer to it.
    void build(UsbLink link, bool twin, double readMBps, double writeMBps, bool ruleOn) {
        platform::sim::StationDescription setup;
        setup.hubPorts = {4};
        platform::sim::BridgeDescription bridge;
        bridge.link = link;
        bridge.superSpeedTwin = twin;
        platform::sim::DiskDescription disk;
        disk.readMBps = readMBps;
        disk.writeMBps = writeMBps;
        bridge.disks = {disk};
        setup.bridges = {bridge};
        station = std::make_unique<platform::sim::SimStation>(clock, setup);
        context = std::make_unique<station::StationContext>(
            platform::Services{*station, clock, trace, ini}, queue);
        context->otherIniPath = folder.file("Other.ini");
        // The key is written for both states, since a 1 from an earlier case would otherwise still
        // be in the same file.
        ini.writeInt(context->otherIniPath, "Control", kCheckUsbLinkKey, ruleOn ? 1 : 0);
        // The slot and the pool entry get the same path, that of the only disk of the only bridge.
        context->slots[0].paths[0].devicePath = station->diskPaths(1)[0];
        context->poolPath[0] = station->diskPaths(1)[0];
        context->poolParentId[0] = station->parentId(1);
        station::resetResultRecord(context->slotResult[0]);
        context->qcRequest.qcType = station::kQcTypeTestDiskSpeed;
        context->qcRequest.modeBits = station::kModeSata;
        context->qcRequest.settings[0] = {"QCSATA", 1, 4, 1, 4};
    }
    // Draining empties the queue, so call this once per case and keep the result. It also keeps
    // one case's alerts out of the next. Payloads that are not message lines are dropped.
    std::vector<std::string> alerts() {
        std::vector<std::string> out;
        for (const station::Notification& n : queue.drain()) {
            const auto* line = std::get_if<station::MessageLine>(&n.payload);
            if (line != nullptr && line->kind == station::LineKind::kAlert) {
                out.push_back(line->text);
            }
        }
        return out;
    }

    // Members are destroyed in reverse order, so the context goes before the station, and both
    // before the clock, trace, settings store and queue they use. Keep this order when adding
    // fields.
    testing::TempDir folder;
    platform::ManualClock clock;
    platform::NullTraceSink trace;
    platform::IniStore ini;
    station::NotificationQueue queue;
    std::unique_ptr<platform::sim::SimStation> station;
    std::unique_ptr<station::StationContext> context;
};

TEST_F(LinkRules, UsbTwoLinkOnAPortWithASuperSpeedTwinFailsBeforeQcOnlyWhenTheRuleIsOn) {
    struct Case {
        const char* name;
        UsbLink link;
        bool twin;
        bool ruleOn;
        std::int32_t result;
    };
    // Each later case changes one condition of the first: the rule, the twin or the link. Only all
    // three together may fail.
    const Case cases[] = {
        {"fallen back, rule on", UsbLink::kUsb2, true, true, station::kExitLinkBelowPort},
        {"fallen back, rule off", UsbLink::kUsb2, true, false, kQcPassed},
        {"USB 2.0 port without a twin", UsbLink::kUsb2, false, true, kQcPassed},
        {"SuperSpeed link", UsbLink::kUsb3, true, true, kQcPassed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 40 and 30 MB/s lie below the 53.248 MB/s ceiling of USB 2.0, so the speed check cannot
        // be what fails a case here.
        build(c.link, c.twin, 40, 30, c.ruleOn);
        EXPECT_EQ(runQcTest(*context, 0), c.result);
        const std::vector<std::string> got = alerts();
        if (c.result == kQcPassed) {
            EXPECT_TRUE(got.empty());
            EXPECT_EQ(context->errorCode[0], 0);
            continue;
        }
        // The assertion ends the test on a wrong count, so got[0] is not read from an empty list.
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].rfind("Connection : USB2.0 on a USB3.0 port", 0), 0u) << got[0];
        EXPECT_EQ(context->errorCode[0], station::kExitLinkBelowPort);
        EXPECT_EQ(context->slotLogSummary[0], "");  // nothing was measured
    }
}

TEST_F(LinkRules, SpeedAboveWhatTheLinkCarriesFailsWithItsOwnCode) {
    struct Case {
        const char* name;
        UsbLink link;
        double read;
        double write;
        std::int32_t result;
        const char* alert;
    };
    // The speeds sit on both sides of each ceiling: 50 passes and 60 fails against 53.248 for USB
    // 2.0, 1 passes and 20 fails against 1.216 for full speed. In a failing case only one
    // direction is too fast, hence exactly one alert.
    const Case cases[] = {
        {"USB 2.0 reading 300 MB/s", UsbLink::kUsb2, 300, 40, kQcBeyondLink,
         "QCSATA : Read for 300.00 MB / Sec is more than a USB2.0 link carries (53.25 MB / Sec)"},
        {"USB 2.0 writing 60 MB/s", UsbLink::kUsb2, 40, 60, kQcBeyondLink,
         "QCSATA : Write for 60.00 MB / Sec is more than a USB2.0 link carries (53.25 MB / Sec)"},
        {"USB 2.0 at 50 MB/s", UsbLink::kUsb2, 50, 50, kQcPassed, nullptr},
        {"full speed reading 20 MB/s", UsbLink::kUsb11, 20, 1, kQcBeyondLink,
         "QCSATA : Read for 20.00 MB / Sec is more than a USB1.1 link carries (1.22 MB / Sec)"},
        {"full speed at 1 MB/s", UsbLink::kUsb11, 1, 1, kQcPassed, nullptr},
        {"5 Gb/s at 450 MB/s", UsbLink::kUsb3, 450, 400, kQcPassed, nullptr},
        {"5 Gb/s reading 800 MB/s", UsbLink::kUsb3, 800, 400, kQcBeyondLink,
         "QCSATA : Read for 800.00 MB / Sec is more than a USB3.0 link carries (500.00 MB / Sec)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without a twin and with the rule off, the port check stays out of the way and only the
        // measured speed decides.
        build(c.link, false, c.read, c.write, false);
        EXPECT_EQ(runQcTest(*context, 0), c.result);
        const std::vector<std::string> got = alerts();
        if (c.alert == nullptr) {
            EXPECT_TRUE(got.empty());
            continue;
        }
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].rfind(c.alert, 0), 0u) << got[0];
        // The returned result and the slot's error code are separate constants here, whereas the
        // port rule above uses kExitLinkBelowPort for both.
        EXPECT_EQ(context->errorCode[0], station::kExitSpeedBeyondLink);
        // The disk was measured this time, so the summary carries a FAIL line, unlike the empty
        // one left when the port rule stops the run beforehand.
        EXPECT_NE(context->slotLogSummary[0].find("QC Disk Performance : FAIL"), std::string::npos);
    }
}

// The figures match known USB payload limits in units of 10^6 bytes: 19 packets of 64 bytes in
// 1000 frames a second make 1.216, and 13 packets of 512 bytes in 8000 microframes make 53.248. At
// 5 Gb/s ten line bits carry one byte, giving 500.
TEST(LinkCeiling, FiguresPerLink) {
    EXPECT_DOUBLE_EQ(linkCeilingMBps(12), 1.216);
    EXPECT_DOUBLE_EQ(linkCeilingMBps(480), 53.248);
    EXPECT_DOUBLE_EQ(linkCeilingMBps(5000), 500.0);
    // From 10 Gb/s on, 128 of every 132 line bits are data: 1250 * 128 / 132 is 1212.1212 and so
    // on, which never ends, hence the tolerance.
    EXPECT_NEAR(linkCeilingMBps(10000), 1212.12, 0.01);
    EXPECT_NEAR(linkCeilingMBps(20000), 2424.24, 0.01);
    // A link speed of 0 gives a ceiling of exactly 0, which a caller must tell apart from a real
    // limit, as any measured speed would exceed it.
    EXPECT_EQ(linkCeilingMBps(0), 0.0);
}

}  // namespace
}  // namespace qv::jobs
