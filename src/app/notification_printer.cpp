// SPDX-License-Identifier: Apache-2.0
#include "app/notification_printer.h"

#include "platform/format.h"

namespace qv::app {

// Turns one engine notification into one line of headless output. The id decides which payload
// type std::get reads, so whoever posts a notification must pair the id with its matching struct;
// a mismatch throws std::bad_variant_access. Text fields pass through escapedText, while numbers
// are formatted directly. An empty string tells the caller there is nothing to print, and no line
// break is appended here.
std::string notificationLine(const station::Notification& n, bool progress) {
    using station::WindowMessage;
    switch (n.id) {
        case WindowMessage::kMessageLine: {
            const auto& line = std::get<station::MessageLine>(n.payload);
            return platform::formatText("MSG %u ", static_cast<unsigned>(line.kind)) +
                   platform::escapedText(line.text);
        }
        case WindowMessage::kSlotStatus: {
            const auto& record = std::get<station::SlotText>(n.payload);
            // Slots count from 0 in the record and from 1 in the output: slot 0 prints as STATUS
            // 1. CAPTION and PROGRESS shift the same way.
            return platform::formatText("STATUS %d ", record.slot + 1) +
                   platform::escapedText(record.text);
        }
        case WindowMessage::kSlotCaption: {
            const auto& record = std::get<station::SlotText>(n.payload);
            return platform::formatText("CAPTION %d ", record.slot + 1) +
                   platform::escapedText(record.text);
        }
        case WindowMessage::kSlotMask:
            return platform::formatText("MASK %X", std::get<station::SlotMask>(n.payload).mask);
        case WindowMessage::kChipCode: {
            const auto& code = std::get<station::ChipCode>(n.payload);
            // The code is bare uppercase hex and the link decimal, so code 255 with link 2 gives
            // CHIPCODE FF 2.
            return platform::formatText("CHIPCODE %X %u", code.code, code.link);
        }
        case WindowMessage::kChipInfo: {
            const auto& info = std::get<station::ChipInfo>(n.payload);
            std::string line = "CHIPINFO";
            // The order is part of the output format. A tab goes before each field, even an empty
            // one, so later fields keep their position.
            for (const std::string* text :
                 {&info.vid, &info.pid, &info.product, &info.manufacturer, &info.revision,
                  &info.serialNumber, &info.firmwareVersion}) {
                line += "\t" + platform::escapedText(*text);
            }
            return line;
        }
        case WindowMessage::kMessageBox:
            return "BOX " +
                   platform::escapedText(std::get<station::MessageBoxText>(n.payload).text);
        case WindowMessage::kCounters: {
            const auto& c = std::get<station::Counters>(n.payload);
            return platform::formatText("COUNTERS %d %d %d %d", c.totalPass, c.totalFail,
                                        c.lastPass, c.lastFail);
        }
        case WindowMessage::kRunFinished:
            return "FINISHED";
        case WindowMessage::kSlotProgress: {
            if (!progress) {
                return {};
            }
            const auto& p = std::get<station::SlotProgress>(n.payload);
            return platform::formatText("PROGRESS %d %u", p.slot + 1, p.value);
        }
        default:
            return {};
    }
}

}  // namespace qv::app
