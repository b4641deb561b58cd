// SPDX-License-Identifier: Apache-2.0
// The INI document on any bytes (UTF-16LE/BE by BOM, UTF-8 with BOM, CP950 or
// plain 8-bit otherwise): an untouched document writes back byte for byte; a
// key written reads back after a write and a fresh parse; a removed key is
// gone; lines before a new section keep their bytes; other sections and the
// encoding do not change.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "fuzz_input.h"
#include "platform/ini_document.h"
#include "platform/text_codec.h"

namespace {

using qv::fuzz::FuzzInput;
using qv::fuzz::printableAscii;
using qv::fuzz::trimmed;
using qv::platform::IniDocument;

// End of the input's last line break, counted in the file's own units: the
// bytes before it belong to lines a change at the end must not touch.
std::size_t endOfLastLineBreak(const std::string& bytes) {
    const bool le = bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE';
    const bool be = bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF';
    std::size_t end = 0;
    if (le || be) {
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            const unsigned lo = static_cast<unsigned char>(bytes[le ? i : i + 1]);
            const unsigned hi = static_cast<unsigned char>(bytes[le ? i + 1 : i]);
            if (hi == 0 && (lo == '\n' || lo == '\r')) {
                end = i + 2;
            }
        }
        return end;
    }
    const std::size_t at = bytes.find_last_of("\r\n");
    return at == std::string::npos ? 0 : at + 1;
}

std::string keyName(FuzzInput& in) {
    return trimmed(printableAscii(in.text(16), "=[];\"'"));
}
std::string sectionName(FuzzInput& in) {
    return trimmed(printableAscii(in.text(16), "[]\"'"));
}
std::string valueText(FuzzInput& in) {
    return trimmed(printableAscii(in.text(40), "\"'"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    const std::string section = sectionName(in);
    const std::string other = sectionName(in);
    const std::string key = keyName(in);
    const std::string value = valueText(in);
    std::vector<std::string> lines;
    for (int n = in.byte() % 4; n > 0; --n) {
        const std::string k = keyName(in);
        if (!k.empty()) {
            lines.push_back(k + "=" + valueText(in));
        }
    }
    const std::string bytes = in.rest();

    const IniDocument original = IniDocument::parse(bytes);
    FUZZ_CHECK(original.serialize() == bytes);
    if (section.empty() || key.empty()) {
        return 0;
    }
    const bool otherIsDistinct =
        !other.empty() && !qv::platform::equalsIgnoreAsciiCase(other, section);
    const std::vector<std::string> otherBefore = original.sectionLines(other);

    IniDocument doc = original;
    doc.set(section, key, value);
    const std::string written = doc.serialize();
    const IniDocument reread = IniDocument::parse(written);
    FUZZ_CHECK(reread.value(section, key) == value);
    FUZZ_CHECK(reread.encoding() == original.encoding());
    if (otherIsDistinct) {
        FUZZ_CHECK(reread.sectionLines(other) == otherBefore);
    }
    if (!original.hasSection(section)) {
        const std::size_t kept = endOfLastLineBreak(bytes);
        FUZZ_CHECK(written.compare(0, kept, bytes, 0, kept) == 0);
    }

    doc.set(section, key, std::nullopt);
    FUZZ_CHECK(!IniDocument::parse(doc.serialize()).value(section, key).has_value());

    IniDocument replaced = original;
    replaced.setSection(section, lines);
    const IniDocument rereadSection = IniDocument::parse(replaced.serialize());
    FUZZ_CHECK(rereadSection.sectionLines(section) == lines);
    if (otherIsDistinct) {
        FUZZ_CHECK(rereadSection.sectionLines(other) == otherBefore);
    }
    return 0;
}
