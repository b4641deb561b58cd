// SPDX-License-Identifier: Apache-2.0
#include "pages/debug_dump.h"

#include <cstdio>
#include <fstream>

#include "platform/format.h"
#include "platform/text_codec.h"
#include "platform/utf8_path.h"

namespace qv::pages {
namespace {

std::string dumpPrefix(std::uint32_t offset) {
    return platform::formatText("%06u\t\t%04X\t\t", offset, offset);
}

}  // namespace

std::vector<std::string> formatDumpLines(std::uint32_t address, const FlashBlock& dump) {
    std::vector<std::string> lines;
    lines.reserve(256);
    for (std::uint32_t k = 0; k < 256; ++k) {
        const std::uint32_t o = 16 * k;
        std::string line = dumpPrefix(address + o);
        for (int i = 0; i < 16; ++i) {
            if (i == 8) {
                line += "\t";  // the second group starts after "\t\t"
            }
            line += platform::formatText("%02X", dump[o + i]);
            if (i != 15) {
                line += "\t";
            }
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

std::vector<std::string> formatCompareLines(const FlashBlock& copied, const FlashBlock& current) {
    std::vector<std::string> lines;
    lines.reserve(256);
    for (std::uint32_t k = 0; k < 256; ++k) {
        const std::uint32_t o = 16 * k;
        std::string line = dumpPrefix(o);
        for (int i = 0; i < 16; ++i) {
            if (i == 8) {
                line += "\t\t";
            }
            if (copied[o + i] == current[o + i]) {
                line += "__\t";
            } else {
                line += platform::formatText("%02X\t", copied[o + i]);
            }
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

void DebugDumpModel::setAddressText(const std::string& text) {
    addressText_ = text.substr(0, 8);
}

void DebugDumpModel::selectAddress(int index) {
    selected_ = (index >= 0 && index < 9) ? index : -1;
    addressText_.clear();
}

std::uint32_t DebugDumpModel::startAddress() const {
    if (!addressText_.empty()) {
        // Leading hex digits only; a text without any reads as 0.
        std::uint32_t value = 0;
        for (char c : addressText_) {
            const int digit = platform::hexDigitValue(c);
            if (digit > 15) {
                break;
            }
            value = value * 16 + static_cast<std::uint32_t>(digit);
        }
        return value;
    }
    return selected_ >= 0 ? kDebugAddresses[selected_] : 0;
}

void DebugDumpModel::scan() {
    const std::uint32_t address = startAddress();
    FlashBlock buffer{};
    if (reader_) {
        reader_(buffer, address);
    }
    lines_ = formatDumpLines(address, buffer);
    current_ = buffer;
    scanned_ = true;
}

void DebugDumpModel::copy() {
    std::ofstream out(platform::pathFromUtf8(copyFilePath_), std::ios::binary | std::ios::trunc);
    if (!out) {
        status_ = "Fail to Save the File";
        return;
    }
    out.write(reinterpret_cast<const char*>(current_.data()),
              static_cast<std::streamsize>(current_.size()));
    status_ = out ? "Save to compare.temp" : "Fail to Save the File";
}

void DebugDumpModel::compare() {
    std::ifstream in(platform::pathFromUtf8(copyFilePath_), std::ios::binary);
    if (!in) {
        status_ = "Open File Fail";
        return;
    }
    // A short file fills only the beginning; the rest keeps its content.
    in.read(reinterpret_cast<char*>(copied_.data()), static_cast<std::streamsize>(copied_.size()));
    status_ = "Display Copied Data If Differs";
    lines_ = formatCompareLines(copied_, current_);
}

}  // namespace qv::pages
