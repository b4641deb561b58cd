// SPDX-License-Identifier: Apache-2.0
#include "records/run_log.h"

#include <random>

#include "platform/format.h"
#include "records/run_log_file.h"

namespace qv::records {
namespace {

using station::ResultField;

// Builds the log record of one finished slot, as a text block or as table fields, without writing
// it to disk. nameSlotLogFile has to run first, because slotRecordOf copies the file name it
// leaves in the context and then picks the builder for the chosen log format. The context is
// working state and not just input: the name, the serial and the result row may all be changed in
// it. After a "Default" block the name has lost its folder, so it must be set again before the
// slot's next record.
std::string codeLines(const station::StationContext& context, int slot) {
    // "Sysyem" is the stored spelling; log readers match on it.
    return platform::formatText("Error Code : %d\nSysyem Error Code : %d\n\n",
                                context.errorCode[slot], context.systemErrorCode[slot]);
}

// Block of the "Default" format; shortens slotLogFile to the bare name.
std::string defaultBlock(station::StationContext& context, int slot,
                         const platform::CalendarTime& now, const LogNotice& notice) {
    const station::RunRequest& run = context.run;
    std::string& logFile = context.slotLogFile[slot];
    // Drops the four characters of "Log/", so "Log/20240131.log" becomes "20240131.log"; a name of
    // four characters or fewer becomes empty.
    const std::string shortName = logFile.size() > 4 ? logFile.substr(4) : std::string();

    std::string block = "\n";
    block += notice.maker + "\n";
    block += notice.rights + "\n";
    block += platform::formatText("Date : %04d/%02d/%02d %02d:%02d:%02d\n\n", now.year, now.month,
                                  now.day, now.hour, now.minute, now.second);
    if (context.chipCode > 0xD000) {
        block += "Quorvane Product Name : QV250\n";
    }
    block += "Profile : " + run.profileName + ".ini\n";
    block += "FW path : " + run.fwPath + "\n";
    block += "ISO path : " + run.isoPath + "\n";
    block += "Log File : " + shortName + "\n";
    logFile = shortName;
    block += codeLines(context, slot);
    block += context.slotLogText[slot];
    return block;
}

// Unlike defaultBlock it leaves the context unchanged, and it takes the slot's summary instead of
// its full log text.
std::string type01Block(const station::StationContext& context, int slot, bool passed,
                        const platform::CalendarTime& now) {
    std::string block = "S/N:" + context.slotSerial[slot] + "\n";
    block += passed ? "RESULT:Pass\n" : "RESULT:Fail\n";
    block += platform::formatText("[%04d/%02d/%02d %02d:%02d:%02d]\n", now.year, now.month, now.day,
                                  now.hour, now.minute, now.second);
    block += context.slotLogSummary[slot];
    block += codeLines(context, slot);
    return block;
}

}  // namespace

// Keeps a serial from adding folders to the path: "A/B:1" becomes "A_B_1", and a pair of dots
// becomes one underscore, so "a..b" gives "a_b" while a single dot stays. Different serials can
// end up with the same name, as "A/1" and "A:1" do.
std::string logFileNameFromSerial(std::string_view serial) {
    std::string name;
    name.reserve(serial.size());
    for (std::size_t i = 0; i < serial.size(); ++i) {
        // Where char is signed, bytes from 0x80 up would be negative and pass for control
        // characters below 0x20; as unsigned they are kept.
        const unsigned char c = static_cast<unsigned char>(serial[i]);
        if (c == '.' && i + 1 < serial.size() && serial[i + 1] == '.') {
            name += '_';
            ++i;
        } else if (c == '/' || c == '\\' || c == ':' || c < 0x20 || c == 0x7F) {
            name += '_';
        } else {
            name += static_cast<char>(c);
        }
    }
    return name;
}

void nameSlotLogFile(station::StationContext& context, int slot) {
    if (context.run.logNaming != kLogBySerial) {
        const platform::CalendarTime now = context.services.clock.localTime();
        context.slotLogFile[slot] =
            platform::formatText("Log/%04d%02d%02d.log", now.year, now.month, now.day);
        return;
    }
    std::string& serial = context.slotSerial[slot];
    if (serial.empty()) {
        serial = kEmptySerialName;
    }
    context.slotLogFile[slot] = "Log/" + logFileNameFromSerial(serial) + ".txt";
}

SlotRecord slotRecordOf(station::StationContext& context, int slot, bool passed,
                        const LogNotice& notice) {
    SlotRecord record;
    // The run stamp alone could repeat (a clock set back); the random part
    // keeps a record from passing for one counted earlier.
    std::random_device random;
    // Slots count from 0 in the context but from 1 in the id, so slot 2 gives "<run stamp>/3/" and
    // eight hex digits.
    record.id = context.runStamp + "/" + std::to_string(slot + 1) + "/" +
                platform::formatText("%08x", static_cast<unsigned>(random()));
    record.runStamp = context.runStamp;
    record.slot = slot;
    record.passed = passed;
    // Must be copied before defaultBlock runs, which cuts the folder off the name in the context.
    record.file = context.slotLogFile[slot];
    const platform::CalendarTime now = context.services.clock.localTime();
    switch (context.run.logFormat) {
        case station::LogFormat::kDefault:
        case station::LogFormat::kType01:
            record.kind = SlotRecordKind::kBlock;
            record.fileAppend.text = context.run.logFormat == station::LogFormat::kDefault
                                         ? defaultBlock(context, slot, now, notice)
                                         : type01Block(context, slot, passed, now);
            break;
        case station::LogFormat::kType02: {
            record.kind = SlotRecordKind::kRow;
            // Works on the context's own row, so the result, codes, stamps and apostrophes stay
            // there; the copy into the record comes last to include them all. NO. is not set here.
            station::ResultRecord& row = context.slotResult[slot];
            row[ResultField::kResult] = passed ? "PASS" : "FAIL";
            row[ResultField::kErrorCode] = std::to_string(context.errorCode[slot]);
            row[ResultField::kSystemErrorCode] = std::to_string(context.systemErrorCode[slot]);
            stampResultRecord(row, context.services.clock);
            wrapTextFieldsInApostrophes(row);
            record.fields = row;
            break;
        }
        // Any other format only posts the message; the record still goes back with its id, slot
        // and file, but with no block or row filled in.
        default:
            station::postMessageBox(context.sink, "Choose Log Format");
            break;
    }
    return record;
}

}  // namespace qv::records
