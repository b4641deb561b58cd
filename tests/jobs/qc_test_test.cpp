// SPDX-License-Identifier: Apache-2.0
#include "jobs/qc_test.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

#include "platform/clock.h"
#include "platform/format.h"
#include "platform/ini_store.h"
#include "platform/sim/sim_station.h"
#include "platform/trace.h"
#include "volume/speed_measurement.h"
#include "volume/volume_access.h"

namespace qv::jobs {
namespace {

using platform::sim::DiskDescription;
using station::LineKind;
using station::ResultField;

// A message line without its slot, which lines() stores apart in lineSlots. The defaulted
// comparison lets a test compare whole vectors of lines.
struct Line {
    LineKind kind;
    std::string text;
    bool operator==(const Line&) const = default;
};
// GoogleTest finds this operator through the namespace of Line and uses it to print mismatches,
// with alerts marked as red.
std::ostream& operator<<(std::ostream& out, const Line& line) {
    return out << (line.kind == LineKind::kAlert ? "[red] " : "") << '"' << line.text << '"';
}

DiskDescription disk(const std::string& label, double readMBps, double writeMBps,
                     const std::string& fileSystem = "FAT32") {
    DiskDescription d;
    d.label = label;
    d.fileSystem = fileSystem;
    d.caseSensitive = fileSystem == "ext4";
    d.readMBps = readMBps;
    d.writeMBps = writeMBps;
    return d;
}

// The speed printed in a "... : Read for %.2f MB / Sec\n" line.
double speedIn(const std::string& line) {
    // Steps over the five characters of " for ", and strtod stops at the blank before MB: "QCSATA
    // : Read for 35.40 MB / Sec" gives 35.4. A line without a speed gives -1, which fails the
    // comparison with a positive speed.
    const std::size_t at = line.find(" for ");
    return at == std::string::npos ? -1.0 : std::strtod(line.c_str() + at + 5, nullptr);
}

// A manual clock that presses STOP once the station's time reaches a point,
// as an operator would in the middle of a transfer.
class StopPressingClock final : public platform::Clock {
  public:
    platform::CalendarTime localTime() override { return manual.localTime(); }
    platform::CalendarTime utcTime() override { return manual.utcTime(); }
    std::uint64_t ticks() override { return manual.ticks(); }
    std::uint64_t tickFrequency() override { return manual.tickFrequency(); }
    void sleepMs(std::uint32_t milliseconds) override {
        sleepNs(std::uint64_t{milliseconds} * 1'000'000);
    }
    void sleepNs(std::uint64_t nanoseconds) override {
        manual.sleepNs(nanoseconds);
        if (stop != nullptr && ticks() >= stopAtNs) {
            stop->store(1);
        }
    }
    std::uint64_t sleptMs() const { return manual.sleptMs(); }
    platform::ManualClock manual;
    station::Flag* stop = nullptr;
    std::uint64_t stopAtNs = 0;
};

// One bridge on slot 0 with the given disks, its paths in the slot's entries.
class QcTest : public ::testing::Test {
  protected:
    void build(std::vector<DiskDescription> disks,
               const std::function<void(platform::sim::BridgeDescription&)>& tweak = {}) {
        platform::sim::StationDescription setup;
        setup.hubPorts = {4};
        platform::sim::BridgeDescription bridge;
        bridge.disks = std::move(disks);
        if (tweak) {
            tweak(bridge);
        }
        setup.bridges = {bridge};
        station = std::make_unique<platform::sim::SimStation>(clock, setup);
        context = std::make_unique<station::StationContext>(
            platform::Services{*station, clock, trace, ini}, queue);
        const std::vector<std::string> paths = station->diskPaths(1);
        for (std::size_t i = 0; i < paths.size(); ++i) {
            context->slots[0].paths[i].devicePath = paths[i];
        }
        station::resetResultRecord(context->slotResult[0]);
        context->qcRequest.qcType = station::kQcTypeTestDiskSpeed;
        context->qcRequest.modeBits = station::kModeSata;
        setType(0, "QCSATA", 30, 4, 25, 4);
    }
    void setType(int type, const std::string& label, int readMin, int readSize, int writeMin,
                 int writeSize) {
        context->qcRequest.settings[type] = {label, readMin, readSize, writeMin, writeSize};
    }
    std::vector<Line> lines() {
        std::vector<Line> out;
        for (const station::Notification& n : queue.drain()) {
            if (const auto* line = std::get_if<station::MessageLine>(&n.payload)) {
                out.push_back({line->kind, line->text});
                lineSlots.push_back(line->slot);
            } else if (const auto* p = std::get_if<station::SlotProgress>(&n.payload)) {
                progress.push_back(p->value);
            } else if (const auto* text = std::get_if<station::SlotText>(&n.payload)) {
                (n.id == station::WindowMessage::kSlotStatus ? statuses : captions)
                    .push_back(text->text);
            }
        }
        return out;
    }
    const station::ResultRecord& record() const { return context->slotResult[0]; }
    // Files on the volume the label search found for entry 0.
    std::vector<std::string> scratchFiles() {
        const std::string& root = context->slots[0].paths[0].driveLetter;
        EXPECT_FALSE(root.empty());
        return station->fileNames(root);
    }

    StopPressingClock clock;
    platform::NullTraceSink trace;
    platform::IniStore ini;
    station::NotificationQueue queue;
    std::unique_ptr<platform::sim::SimStation> station;
    std::unique_ptr<station::StationContext> context;
    std::vector<std::string> statuses;
    std::vector<std::string> captions;
    std::vector<std::int32_t> lineSlots;  // the slot each message line carries
    std::vector<std::uint32_t> progress;
};

TEST_F(QcTest, PassingDiskReportsEveryLineTextAndColumn) {
    build({disk("QCSATA", 300, 200)});
    EXPECT_EQ(runQcTest(*context, 0), kQcPassed);

    const std::vector<Line> got = lines();
    ASSERT_EQ(got.size(), 2u);
    const std::string& readText = record()[ResultField::kQcSataRead];
    const std::string& writeText = record()[ResultField::kQcSataWrite];
    // The speeds are taken from the record and not written down here, so this test ties columns,
    // lines and logs to one another; the next test checks the numbers themselves.
    const float read = std::strtof(readText.c_str(), nullptr);
    const float write = std::strtof(writeText.c_str(), nullptr);
    EXPECT_EQ(got[0], (Line{LineKind::kOrdinary,
                            platform::formatText("QCSATA : Read for %.2f MB / Sec\n", read)}));
    EXPECT_EQ(got[1], (Line{LineKind::kOrdinary,
                            platform::formatText("QCSATA : Write for %.2f MB / Sec\n", write)}));
    // Parsing the column and printing it again must give the same text, which shows that it holds
    // a bare %f number.
    EXPECT_EQ(readText, platform::formatText("%f", read));
    EXPECT_EQ(captions, std::vector<std::string>{"DISK"});
    EXPECT_EQ(statuses, std::vector<std::string>{"Test QCSATA"});
    EXPECT_EQ(lineSlots, (std::vector<std::int32_t>{0, 0}));  // the slot's own lines
    EXPECT_EQ(context->errorCode[0], 0);

    EXPECT_EQ(context->slotLogSummary[0],
              "QC Disk Performance : PASS\n"
              "SATA - Volume Name : QCSATA\n"
              "Connection : USB3.0\n"
              "Write : " +
                  writeText +
                  "\n"
                  "Read : " +
                  readText + "\n");
    EXPECT_EQ(context->slotLogText[0],
              "------------ QC Performance Test ------------\n"
              "SATA - Volume Name : QCSATA\n"
              "\tUSB3.0 READ\tUSB3.0 WRITE\n"
              "Require\t30\t25\t\n"
              "Result\t" +
                  readText + "\t" + writeText +
                  "\n"
                  "************ QC Disk Performance Test ************\n"
                  "************ Test Result : PASS ************\n\n");
    // SATA alone is ticked, so the columns of the other types must stay untouched.
    for (ResultField other : {ResultField::kQc35PataRead, ResultField::kQc35PataWrite,
                              ResultField::kQc25PataRead, ResultField::kQc25PataWrite}) {
        EXPECT_EQ(record()[other], "----");
    }
    EXPECT_TRUE(scratchFiles().empty());
}

TEST_F(QcTest, SimulatedSpeedsAreMeasuredOnEveryDiskKind) {
    struct Case {
        const char* fileSystem;
        double read;
        double write;
    };
    const Case cases[] = {
        {"FAT32", 300, 200}, {"exFAT", 35.4, 20.1}, {"NTFS", 120, 80}, {"ext4", 450, 390}};
    // The sim spends transfer time in whole milliseconds, carrying the rest.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileSystem);
        build({disk("QCSATA", c.read, c.write, c.fileSystem)});
        // Minimums of 0 leave the verdict out of it. The size is 16 because of the whole
        // milliseconds: 16 MiB at 450 MB/s lasts about 36 ms, where one millisecond is just under
        // the 3 percent allowed below; with 4 MiB it would be about 11 percent.
        setType(0, "QCSATA", 0, 16, 0, 16);
        ASSERT_EQ(runQcTest(*context, 0), kQcPassed);
        const std::vector<Line> got = lines();
        ASSERT_EQ(got.size(), 2u);
        EXPECT_NEAR(std::strtod(record()[ResultField::kQcSataRead].c_str(), nullptr), c.read,
                    c.read * 0.03);
        EXPECT_NEAR(std::strtod(record()[ResultField::kQcSataWrite].c_str(), nullptr), c.write,
                    c.write * 0.03);
        EXPECT_NEAR(speedIn(got[0].text), c.read, c.read * 0.03);
        EXPECT_TRUE(scratchFiles().empty());
    }
}

TEST_F(QcTest, MissingLabelFailsAfterTheWaitSeconds) {
    build({disk("OTHER", 300, 200)});
    context->qcWaitTime = 3;
    EXPECT_EQ(runQcTest(*context, 0), kQcFailed);
    EXPECT_EQ(lines(),
              (std::vector<Line>{{LineKind::kAlert, "Found no matching disk for label : QCSATA"}}));
    EXPECT_EQ(context->errorCode[0], kQcTypeNoDisk);
    EXPECT_GE(clock.sleptMs(), 3000u);
    EXPECT_LT(clock.sleptMs(), 4000u);
    EXPECT_EQ(record()[ResultField::kQcSataRead], "----");
    EXPECT_EQ(context->slotLogSummary[0], "");
}

TEST_F(QcTest, CheckDiskSizeOnlyConfirmsTheDisk) {
    build({disk("QCSATA", 300, 200)});
    // This type ends once the label is found: one line is reported, the speed columns stay
    // unwritten and both logs stay empty.
    context->qcRequest.qcType = station::kQcTypeCheckDiskSize;
    setType(0, "qcsata", 30, 16, 25, 16);  // a FAT label is compared in upper case
    EXPECT_EQ(runQcTest(*context, 0), kQcPassed);
    EXPECT_EQ(lines(), (std::vector<Line>{{LineKind::kOrdinary, "QCSATA : Check pass\n"}}));
    EXPECT_EQ(record()[ResultField::kQcSataRead], "----");
    EXPECT_EQ(record()[ResultField::kQcSataWrite], "----");
    EXPECT_EQ(context->slotLogSummary[0], "");
    EXPECT_EQ(context->slotLogText[0], "");
}

TEST_F(QcTest, SlowWriteIsRedAndFailsWith250) {
    // Read at 35.4 is above its minimum of 30 and write at 20.1 is below its minimum of 25, so one
    // line is ordinary and the other an alert. The USB 2 link has to show in both log texts.
    build({disk("QCSATA", 35.4, 20.1)},
          [](platform::sim::BridgeDescription& b) { b.link = platform::sim::UsbLink::kUsb2; });
    EXPECT_EQ(runQcTest(*context, 0), kQcFailed);
    const std::vector<Line> got = lines();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].kind, LineKind::kOrdinary);
    // Compares the whole part of the speed, since the decimals depend on how the simulated time is
    // rounded.
    EXPECT_EQ(got[0].text.rfind("QCSATA : Read for 35.", 0), 0u) << got[0];
    EXPECT_EQ(got[1].kind, LineKind::kAlert);
    EXPECT_EQ(got[1].text.rfind("QCSATA : Write for 20.", 0), 0u) << got[1];
    EXPECT_EQ(context->errorCode[0], kQcTypeTooSlow);
    EXPECT_EQ(context->slotLogSummary[0].rfind("QC Disk Performance : FAIL\n"
                                               "SATA - Volume Name : QCSATA\n"
                                               "Connection : USB2.0\n",
                                               0),
              0u);
    EXPECT_NE(context->slotLogText[0].find("\tUSB2.0 READ\tUSB2.0 WRITE\n"), std::string::npos);
    EXPECT_NE(context->slotLogText[0].find("************ Test Result : FAIL ************\n\n"),
              std::string::npos);
}

TEST_F(QcTest, ScratchFileThatCannotBeCreatedGivesZeroWrite) {
    DiskDescription locked = disk("QCSATA", 300, 200);
    locked.writeProtected = true;
    build({locked});
    // runQcType is called directly because runQcTest would turn the code into kQcFailed. A file
    // that cannot be created counts as a speed of zero and gives an ordinary speed line in red,
    // unlike the error lines of the next test.
    EXPECT_EQ(runQcType(*context, 0, 0), kQcTypeTooSlow);
    const std::vector<Line> got = lines();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].kind, LineKind::kOrdinary);
    EXPECT_EQ(got[1], (Line{LineKind::kAlert, "QCSATA : Write for 0.00 MB / Sec\n"}));
    EXPECT_EQ(record()[ResultField::kQcSataWrite], "0.000000");
    EXPECT_EQ(context->errorCode[0], kQcTypeTooSlow);
}

TEST_F(QcTest, FailedMeasurementsSetCodesAndStillReachTheVerdict) {
    struct Case {
        const char* name;
        DiskDescription setup;
        std::function<void(platform::sim::BridgeDescription&)> tweak;
        std::int32_t writeMin;
        std::vector<Line> expected;  // an empty text: only the colour is checked
        std::int32_t errorCode;
        std::int32_t systemErrorCode;
        std::int32_t result;
    };
    const DiskDescription raw = disk("", 300, 200, "");
    const auto readErrors = [](platform::sim::BridgeDescription& b) {
        b.faults.diskReadErrorAfterMiB = 8;  // where the timed reads of 4 MiB start
    };
    // A failed measurement sets the error code but does not decide the verdict, which still
    // compares speed with minimum. The last two cases differ in the write minimum alone: 25 gives
    // kQcTypeTooSlow, 0 gives kQcTypePassed, and both leave kQcMeasurementFailed behind.
    const std::vector<Case> cases = {
        {"read error; the write still runs",
         disk("QCSATA", 300, 200),
         readErrors,
         25,
         {{LineKind::kAlert, "Errors When Doing Read Test"}, {LineKind::kOrdinary, ""}},
         kQcMeasurementFailed,
         static_cast<std::int32_t>(platform::kErrorCrc),
         kQcTypeTooSlow},
        {"unformatted volume",
         raw,
         {},
         25,
         {{LineKind::kOrdinary, ""}, {LineKind::kAlert, "Errors When Doing Write Test"}},
         kQcMeasurementFailed,
         0,
         kQcTypeTooSlow},
        {"unformatted volume, write minimum 0",
         raw,
         {},
         0,
         {{LineKind::kOrdinary, ""}, {LineKind::kAlert, "Errors When Doing Write Test"}},
         kQcMeasurementFailed,
         0,
         kQcTypePassed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new context for each case keeps the error codes of the one before from showing up
        // here.
        build({c.setup}, c.tweak);
        setType(0, c.setup.label, 30, 4, c.writeMin, 4);
        EXPECT_EQ(runQcType(*context, 0, 0), c.result);
        const std::vector<Line> got = lines();
        ASSERT_EQ(got.size(), c.expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].kind, c.expected[i].kind) << got[i];
            if (!c.expected[i].text.empty()) {
                EXPECT_EQ(got[i].text, c.expected[i].text);
            }
        }
        // The measurement error came first and stays, although the verdict that follows is too
        // slow in two of the cases.
        EXPECT_EQ(context->errorCode[0], c.errorCode);
        EXPECT_EQ(context->systemErrorCode[0], c.systemErrorCode);
    }
}

TEST_F(QcTest, DiskGoneBehindAnOldRootCannotStartEitherMeasurement) {
    build({disk("QCSATA", 300, 200)});
    // The entry's path no longer opens, but the root it last had still
    // carries the label, so the search answers it.
    station::DevicePathEntry& entry = context->slots[0].paths[0];
    entry.driveLetter = station->volumeRootOf(1, 1);
    ASSERT_FALSE(entry.driveLetter.empty());
    // Points the entry at a second disk, which this station does not have. Were "disk1" not in the
    // path, rfind would give npos and replace would throw, so a changed path format cannot slip by
    // unnoticed.
    entry.devicePath.replace(entry.devicePath.rfind("disk1"), 5, "disk2");

    EXPECT_EQ(runQcType(*context, 0, 0), kQcTypeTooSlow);
    EXPECT_EQ(lines(), (std::vector<Line>{
                           {LineKind::kAlert, "Create Test Data Fail, Can Not Test Read Speed"},
                           {LineKind::kAlert, "Create Test Data Fail, Can Not Test Write Speed"}}));
    // Both codes come from the failed start; the too slow verdict returned above does not replace
    // them.
    EXPECT_EQ(context->errorCode[0], kQcMeasurementNotStarted);
    EXPECT_EQ(context->systemErrorCode[0], static_cast<std::int32_t>(platform::kErrorFileNotFound));
    // Zero and not "----": the type went on to its verdict and wrote its columns without having
    // measured.
    EXPECT_EQ(record()[ResultField::kQcSataRead], "0.000000");
    EXPECT_EQ(record()[ResultField::kQcSataWrite], "0.000000");
    EXPECT_EQ(context->slotLogSummary[0].rfind("QC Disk Performance : FAIL\n", 0), 0u);
}

TEST_F(QcTest, EveryTickedTypeRunsAndTheFirstFailureIsKept) {
    struct Case {
        const char* name;
        std::vector<DiskDescription> disks;
        std::int32_t errorCode;
    };
    const std::vector<Case> cases = {
        {"first slow, second passes",
         {disk("QCSATA", 10, 10), disk("QCPATA", 300, 200)},
         kQcTypeTooSlow},
        {"first missing, second slow",
         {disk("OTHER", 300, 200), disk("QCPATA", 10, 10)},
         kQcTypeNoDisk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        build(c.disks);
        context->qcRequest.modeBits = station::kModeSata | station::kModePata35;
        setType(1, "QCPATA", 30, 4, 25, 4);
        EXPECT_EQ(runQcTest(*context, 0), kQcFailed);
        (void)lines();
        EXPECT_EQ(statuses, (std::vector<std::string>{"Test QCSATA", "Test QCPATA"}));
        EXPECT_NE(record()[ResultField::kQc35PataRead], "----");
        EXPECT_NE(context->slotLogSummary[0].find("3.5\" PATA - Volume Name : QCPATA\n"),
                  std::string::npos);
        EXPECT_EQ(context->errorCode[0], c.errorCode);
        statuses.clear();
    }
    // The bar moves after each measurement (two types: read, write each); a
    // type whose disk is missing measures nothing.
    EXPECT_EQ(progress, (std::vector<std::uint32_t>{25, 50, 75, 100, 75, 100}));
}

TEST_F(QcTest, MinimumOfZeroPassesWhateverTheSpeed) {
    build({disk("QCSATA", 0.5, 0.25)});
    // The minimums are whole numbers, so 0.5 and 0.25 would miss even a minimum of 1; the pass
    // rests on the zero.
    setType(0, "QCSATA", 0, 2, 0, 2);
    EXPECT_EQ(runQcTest(*context, 0), kQcPassed);
    for (const Line& line : lines()) {
        EXPECT_EQ(line.kind, LineKind::kOrdinary) << line;
    }
    EXPECT_EQ(context->errorCode[0], 0);
}

// 64 MiB at 8 MB/s would take 8.4 s; STOP at 2 s ends the read at the next
// block and nothing else of the type or the next ticked type runs.
TEST_F(QcTest, StopDuringATransferEndsItAtTheNextBlock) {
    build({disk("QCSATA", 8, 8), disk("QCPATA", 8, 8)});
    context->qcRequest.modeBits = station::kModeSata | station::kModePata35;
    setType(0, "QCSATA", 1, 64, 1, 64);
    setType(1, "QCPATA", 1, 64, 1, 64);
    const std::uint64_t started = clock.ticks();
    clock.stop = &context->stopRequested;
    clock.stopAtNs = started + 2'000'000'000ull;
    EXPECT_EQ(runQcTest(*context, 0), kQcFailed);
    const double seconds = static_cast<double>(clock.ticks() - started) / 1e9;
    EXPECT_LT(seconds, 2.0 + 2 * 1.048576 / 8);
    EXPECT_EQ(context->errorCode[0], kQcTypeStopped);
    EXPECT_TRUE(lines().empty());
    EXPECT_EQ(record()[ResultField::kQcSataRead], "----");
    EXPECT_TRUE(scratchFiles().empty());
}

// A label search of a long QCWaitTime looks at STOP between its attempts.
TEST_F(QcTest, StopDuringALongLabelSearchEndsItAtOnce) {
    build({disk("OTHER", 300, 200)});
    context->qcWaitTime = 600;
    const std::uint64_t started = clock.ticks();
    clock.stop = &context->stopRequested;
    clock.stopAtNs = started + 2'550'000'000ull;
    EXPECT_EQ(runQcTest(*context, 0), kQcFailed);
    const double seconds = static_cast<double>(clock.ticks() - started) / 1e9;
    EXPECT_GE(seconds, 2.55);
    EXPECT_LE(seconds, 2.6);
    EXPECT_EQ(context->errorCode[0], kQcTypeStopped);
    EXPECT_TRUE(lines().empty());  // no "Found no matching disk"
}

TEST_F(QcTest, StopAfterTheDiskIsFoundMeasuresNothing) {
    build({disk("QCSATA", 300, 200)});
    // Set before the run although the disk is present, so the result is a stop and not a missing
    // disk.
    context->stopRequested = 1;
    EXPECT_EQ(runQcType(*context, 0, 0), kQcTypeStopped);
    // The stop request is still set after the first call, so this run ends the same way. runQcTest
    // answers kQcFailed for it, and the finer code remains in errorCode.
    EXPECT_EQ(runQcTest(*context, 0), kQcFailed);
    EXPECT_TRUE(lines().empty());
    EXPECT_EQ(context->errorCode[0], kQcTypeStopped);
    EXPECT_EQ(record()[ResultField::kQcSataRead], "----");
    EXPECT_EQ(station->requestCount(1), 0u);  // not even the link query
}

}  // namespace
}  // namespace qv::jobs
