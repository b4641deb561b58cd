// SPDX-License-Identifier: Apache-2.0
// The setting block: any 512 bytes decode without reading past the block; a
// stamped block always passes its checksum and decodes to the serial stamped
// (no tail of an earlier, longer serial); a built template decodes to the VID,
// PID and revision it was built from; number texts read as a wide-integer
// reference reads them.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "chip/setting_image.h"
#include "fuzz_check.h"
#include "fuzz_input.h"
#include "platform/format.h"
#include "platform/ini_store.h"
#include "platform/text_codec.h"

namespace {

using namespace qv;

// Skips leading spaces and tabs, then an optional 0x in radix 16, and reads digits up to the first
// character that is not one. Values too large stay at 0xFFFFFFFF, and a text without digits gives
// nullopt rather than 0. With radix 16, " 0x1Fg" reads as 31.
std::optional<std::uint32_t> referenceUnsigned(const std::string& text, int radix) {
    std::size_t i = text.find_first_not_of(" \t");
    if (i == std::string::npos) {
        return std::nullopt;
    }
    // The prefix is skipped only when a hexadecimal digit follows it. In "0xg" the index stays on
    // the 0, so the text reads as the number 0 and stops at the x.
    if (radix == 16 && (text.compare(i, 2, "0x") == 0 || text.compare(i, 2, "0X") == 0)) {
        if (i + 2 < text.size() && platform::hexDigitValue(text[i + 2]) < 16) {
            i += 2;
        }
    }
    std::uint64_t value = 0;
    bool any = false;
    for (; i < text.size() && platform::hexDigitValue(text[i]) < radix; ++i) {
        any = true;
        value = value * static_cast<unsigned>(radix) +
                static_cast<unsigned>(platform::hexDigitValue(text[i]));
        // Clamping after each digit keeps the next multiplication far inside 64 bits, however long
        // the text is. Once at the limit, further digits leave it there: "4294967296" in radix 10
        // gives 4294967295.
        value = std::min<std::uint64_t>(value, 0xFFFFFFFFu);
    }
    if (!any) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

// What a reader shows for a stamped serial: its first 31 stored bytes, each
// one character, up to the first NUL.
std::string shownSerial(const std::string& serialUtf8) {
    // The cut counts CP950 bytes, not characters, so a two-byte character that straddles the limit
    // keeps only its first byte.
    std::string bytes = platform::utf8ToCp950(serialUtf8).substr(0, chip::kMaxChipStringLength);
    bytes = bytes.substr(0, bytes.find('\0'));
    const std::vector<std::uint8_t> raw(bytes.begin(), bytes.end());
    return platform::chipBytesToText(raw);
}

}  // namespace

// The order and sizes of these reads decide what a stored input means; changing them changes what
// the kept corpus files exercise.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzInput in(data, size);
    const int radix = (in.byte() & 1) != 0 ? 16 : 10;
    const std::string number = in.text(24);
    const std::string vidText = in.text(12);
    const std::string pidText = in.text(12);
    const std::string revision = fuzz::printableAscii(in.text(6));
    const std::string longSerial = in.text(48);
    const std::string shortSerial = in.text(8);
    const std::string rest = in.rest();

    FUZZ_CHECK(chip::parseUnsignedText(number, radix) == referenceUnsigned(number, radix));

    // The block starts as zeros, so a short input leaves a zero tail here, while shortBlock below
    // covers only the bytes that came from the input.
    chip::ChipSettingImage block{};
    std::copy_n(rest.begin(), std::min(rest.size(), block.size()), block.begin());
    const std::span<const std::uint8_t> shortBlock(block.data(),
                                                   std::min(rest.size(), block.size()));
    const chip::DecodedSetting decoded = chip::decodeSettingBlock(shortBlock);
    for (const std::string* text :
         {&decoded.serialNumber, &decoded.product, &decoded.manufacturer, &decoded.revision}) {
        FUZZ_CHECK(platform::isValidUtf8(*text));
        FUZZ_CHECK(platform::utf8Length(*text) <= 255);
    }
    // The VID is stored low byte first, so DA 0B decodes to "0BDA". Bytes a short input lacks
    // count as zero: a lone DA must give "00DA".
    FUZZ_CHECK(decoded.vid == platform::formatText("%02X%02X", block[1], block[0]));

    // Stamping works on a copy, because the untouched block is the baseline for the byte
    // comparison below and for the direct stamp.
    chip::ChipSettingImage stamped = block;
    chip::stampSerialNumber(stamped, longSerial);
    FUZZ_CHECK(chip::settingBlockValid(stamped));
    FUZZ_CHECK(chip::decodeSettingBlock(stamped).serialNumber == shownSerial(longSerial));
    for (std::size_t i = 0; i < block.size(); ++i) {
        // The serial field is the length byte plus the longest text after it, hence the inclusive
        // upper bound. Apart from the checksum, a stamp may change nothing else.
        const bool serialField = i >= chip::kOffsetSerialLength &&
                                 i <= chip::kOffsetSerialLength + chip::kMaxChipStringLength;
        FUZZ_CHECK(serialField || i == chip::kOffsetChecksum || stamped[i] == block[i]);
    }
    // Stamping a short serial over a long one must give the same bytes as stamping it on the
    // original block, so leftovers of the first serial have to be cleared.
    chip::ChipSettingImage restamped = stamped;
    chip::stampSerialNumber(restamped, shortSerial);
    chip::ChipSettingImage direct = block;
    chip::stampSerialNumber(direct, shortSerial);
    FUZZ_CHECK(restamped == direct);

    platform::IniStore ini;
    chip::SettingImageInputs inputs;
    inputs.vidText = vidText;
    inputs.pidText = pidText;
    inputs.revisionText = revision;
    inputs.setupType = 0;
    const chip::SettingImageBuild build = chip::buildChipSettingImage(ini, "", inputs);
    const chip::DecodedSetting built = chip::decodeSettingBlock(build.image);
    // A text without digits counts as 0, and a larger value keeps its low 16 bits: "12345" must
    // decode to "2345".
    FUZZ_CHECK(built.vid ==
               platform::formatText("%04X", referenceUnsigned(vidText, 16).value_or(0) & 0xFFFF));
    FUZZ_CHECK(built.pid ==
               platform::formatText("%04X", referenceUnsigned(pidText, 16).value_or(0) & 0xFFFF));
    // At most four characters of the revision survive, so "01005" comes back as "0100".
    const std::string shownRevision = revision.substr(0, 4);
    FUZZ_CHECK(built.revision == shownRevision.substr(0, shownRevision.find('\0')));
    // The checksum is asserted only after a stamp, so this demands nothing of the checksum in an
    // unstamped template.
    chip::ChipSettingImage template_ = build.image;
    chip::stampSerialNumber(template_, shortSerial);
    FUZZ_CHECK(chip::settingBlockValid(template_));
    return 0;
}
