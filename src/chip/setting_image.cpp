// SPDX-License-Identifier: Apache-2.0
#include "chip/setting_image.h"

#include <algorithm>

#include "platform/format.h"
#include "platform/text_codec.h"
#include "station/run_request.h"

namespace qv::chip {
namespace {

constexpr const char* kSection = "Setting";
// Firmware places are stored as sector numbers of the flash.
constexpr std::uint32_t kFlashSectorSize = 4096;

// Low byte first, with bits above 16 dropped: 0x12345 is stored as 45 23.
void putLow16(ChipSettingImage& image, std::size_t offset, std::uint32_t value) {
    image[offset] = static_cast<std::uint8_t>(value & 0xFF);
    image[offset + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

class SettingReader {
  public:
    // The profile is read once for its dozens of keys.
    SettingReader(platform::IniStore& ini, const std::string& path)
        : empty_(path.empty()), file_(ini.snapshot(path)) {}

    std::string text(const char* key, std::size_t buffer) const {
        if (empty_) {
            return {};
        }
        return file_.getString(kSection, key, "", buffer);
    }
    int integer(const char* key) const {
        if (empty_) {
            return 0;
        }
        return file_.getInt(kSection, key, 0);
    }
    bool flag(const char* key) const { return integer(key) != 0; }
    // A guarded key: nullopt when empty or not a number (left out).
    std::optional<std::uint32_t> number(const char* key, std::size_t buffer, int radix) const {
        return parseUnsignedText(text(key, buffer), radix);
    }
    // Table entries and counters: empty or garbage gives 0.
    std::uint32_t numberOrZero(const char* key, std::size_t buffer, int radix) const {
        return number(key, buffer, radix).value_or(0);
    }

  private:
    bool empty_;
    platform::IniStore::Snapshot file_;
};

// Without a value the byte stays as it was, which is 0 after the fill in applyAdvancedSettings.
// Larger values lose their upper bits: 0x1A2 stores A2.
void storeByte(ChipSettingImage& image, std::size_t offset, std::optional<std::uint32_t> value) {
    if (value) {
        image[offset] = static_cast<std::uint8_t>(*value & 0xFF);
    }
}

// 8-bit form of a page text: the length byte counts characters, and that many
// bytes of the converted text are stored (a chip reads one byte per
// character).
void storeString(ChipSettingImage& image, std::size_t lengthOffset, const std::string& utf8) {
    // The cap keeps a long text from running into the field behind it.
    const std::size_t chars = std::min(platform::utf8Length(utf8), kMaxChipStringLength);
    const std::string bytes = platform::utf8ToCp950(utf8);
    // The conversion can yield fewer bytes than there are characters, so the smaller number bounds
    // the copy. Bytes behind the text are not cleared here; they are zero because the image was.
    const std::size_t count = std::min(chars, bytes.size());
    image[lengthOffset] = static_cast<std::uint8_t>(count);
    std::copy_n(bytes.begin(), count,
                image.begin() + static_cast<std::ptrdiff_t>(lengthOffset + 1));
}

struct SpiSizeCode {
    std::uint8_t ab;
    std::uint8_t ac;
};
// The position is the page's SPI size index, so the order of the entries must match the page. The
// two values go to image bytes 0xAB and 0xAC.
constexpr std::array<SpiSizeCode, 5> kSpiSizeCodes = {{
    {0xFA, 0x01},  // "1M bits"
    {0xFA, 0x03},  // "2M bits"
    {0xFA, 0x07},  // "4M bits"
    {0xFA, 0x00},  // "512K bits"
    {0x00, 0x50},  // "4M Byte"
}};

std::string hexPair(std::uint8_t high, std::uint8_t low) {
    return platform::formatText("%02X%02X", high, low);
}

}  // namespace

bool firmwarePresent(std::span<const std::uint8_t> block) {
    return block.size() > kOffsetFirmwareFlags &&
           (block[kOffsetFirmwareFlags] & kFirmwarePresentBit) != 0;
}

std::string chipText(std::span<const std::uint8_t> block, std::size_t offset, std::size_t count) {
    if (offset >= block.size()) {
        return {};
    }
    // The test above makes this subtraction non-negative, and count is cut to what the block
    // holds. A length byte read from a chip can therefore be any value without reading past the
    // end.
    count = std::min(count, block.size() - offset);
    auto bytes = block.subspan(offset, count);
    // The text ends at the first zero even if count is larger: count 40 with a zero in fifth place
    // gives four bytes.
    auto nul = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
    return platform::chipBytesToText(bytes.first(static_cast<std::size_t>(nul - bytes.begin())));
}

// Skips blanks, then reads digits up to the first character that is none in this radix. In radix
// 16 "12G4" gives 0x12, while an empty text or "-5" has no leading digit and gives nullopt.
std::optional<std::uint32_t> parseUnsignedText(std::string_view text, int radix) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
        ++i;
    }
    // The prefix is skipped only when a hex digit follows. A bare "0x" is read as the digit 0 and
    // so gives 0, not nullopt.
    if (radix == 16 && i + 1 < text.size() && text[i] == '0' &&
        (text[i + 1] == 'x' || text[i + 1] == 'X') && i + 2 < text.size() &&
        platform::hexDigitValue(text[i + 2]) < 16) {
        i += 2;
    }
    std::uint64_t value = 0;
    bool any = false;
    for (; i < text.size(); ++i) {
        const int d = platform::hexDigitValue(text[i]);
        if (d >= radix) {
            break;
        }
        any = true;
        // The step is computed in 64 bits and capped each time, so a number that is too long stays
        // at 0xFFFFFFFF instead of wrapping round.
        value = std::min<std::uint64_t>(value * static_cast<unsigned>(radix) + d, 0xFFFFFFFFu);
    }
    if (!any) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

namespace {

// SATA and power bytes, the motor sleep time, the power-on delay and the LED.
void storePowerAndTiming(const SettingReader& keys, ChipSettingImage& image) {
    storeByte(image, 0xB0, keys.number("SATA_before", 10, 16));
    storeByte(image, 0x62, keys.number("SATA_after", 5, 16));
    storeByte(image, 0x1A2, keys.number("MAX_U2_P", 5, 16));
    storeByte(image, 0x1A3, keys.number("MAX_U3_P", 5, 16));

    // Profile integers wrap to 32 bits; so does the product, never UB.
    const std::uint32_t sleepMs =
        (static_cast<std::uint32_t>(keys.integer("Motor_Sleep_Time_min")) * 60u +
         static_cast<std::uint32_t>(keys.integer("Motor_Sleep_Time_sec"))) *
        1000u;
    for (std::size_t b = 0; b < 4; ++b) {
        image[0x63 + b] = static_cast<std::uint8_t>((sleepMs >> (8 * b)) & 0xFF);
    }

    if (auto delay = keys.number("PowerOn_Delay_Time", 9, 16)) {
        putLow16(image, 0xA7, *delay);
    }
    storeByte(image, 0xA9, keys.number("LED_blink_mode", 6, 10));
    storeByte(image, 0xAA, keys.number("LED_blink_timer", 6, 10));
}

// The register, SATA and USB tables: their counts, then eight rows each.
void storeRegisterTables(const SettingReader& keys, ChipSettingImage& image) {
    image[0xC7] = static_cast<std::uint8_t>(keys.numberOrZero("RCounter", 16, 10));
    image[0xE6] = static_cast<std::uint8_t>(keys.numberOrZero("UCounter", 16, 10));
    image[0xB2] = static_cast<std::uint8_t>(keys.numberOrZero("SCounter", 16, 10));

    for (int n = 1; n <= 8; ++n) {
        const std::string suffix = std::to_string(n);
        const std::size_t r = 0xC8 + 3 * static_cast<std::size_t>(n - 1);
        const std::uint32_t reg = keys.numberOrZero(("RR" + suffix).c_str(), 5, 16);
        image[r] = static_cast<std::uint8_t>((reg >> 8) & 0xFF);
        image[r + 1] = static_cast<std::uint8_t>(reg & 0xFF);
        image[r + 2] = static_cast<std::uint8_t>(keys.numberOrZero(("RD" + suffix).c_str(), 3, 16));

        const std::size_t s = 0xB3 + 2 * static_cast<std::size_t>(n - 1);
        image[s] = static_cast<std::uint8_t>(keys.numberOrZero(("SR" + suffix).c_str(), 3, 16));
        image[s + 1] = static_cast<std::uint8_t>(keys.numberOrZero(("SD" + suffix).c_str(), 3, 16));

        const std::size_t u = 0xE7 + 2 * static_cast<std::size_t>(n - 1);
        image[u] = static_cast<std::uint8_t>(keys.numberOrZero(("UR" + suffix).c_str(), 3, 16));
        image[u + 1] = static_cast<std::uint8_t>(keys.numberOrZero(("UD" + suffix).c_str(), 3, 16));
    }
}

// Where the firmware goes (the setup type's sector, the 32K one), the PATA
// parameter and the XROM bits.
void storeFirmwareAndXrom(const SettingReader& keys, ChipSettingImage& image) {
    const int setupType = keys.integer("FW_setup_type");
    if (setupType == 0) {
        image[kOffsetFirmwareFlags] |= 0x02;
    } else if (setupType == 2) {
        image[kOffsetFirmwareFlags] |= 0x04;
        image[kOffsetFirmwareSector] = static_cast<std::uint8_t>(keys.integer("FW_sector") & 0xFF);
    }
    if (keys.flag("FW32k_auto_update")) {
        image[kOffsetAutoUpdate32k] = kAutoUpdate32kOn;
        image[kOffset32kFirmwareSector] =
            static_cast<std::uint8_t>(keys.integer("FW32k_sector") & 0xFF);
    }
    image[0x24] = static_cast<std::uint8_t>((keys.integer("Pata_Parameter") & 0x0F) << 4);
    if (keys.flag("XROM_enable")) {
        image[kOffsetFirmwareFlags] |= kFirmwarePresentBit;
    }
    for (std::size_t bit = 0; bit < 8; ++bit) {
        if (keys.flag(kXromMask1Keys[bit])) {
            image[kOffsetXromMask1] |= static_cast<std::uint8_t>(1u << bit);
        }
        if (keys.flag(kXromMask2Keys[bit])) {
            image[kOffsetXromMask2] |= static_cast<std::uint8_t>(1u << bit);
        }
    }
}

// The boxes that are one flag byte each.
void storeFlagBytes(const SettingReader& keys, ChipSettingImage& image) {
    if (keys.flag("Use_Vendor_Name")) {
        image[kOffsetManufacturerLength] = 1;
    }
    if (keys.flag("Motor_Sleep")) {
        image[kOffsetMotorFlags] = 1;
    }
    if (keys.flag("Write_Protection")) {
        image[0x60] = 1;
    }
    if (keys.flag("4k_sector")) {
        image[kOffsetDiskFlags] = 1;
    }
}

}  // namespace

void applyAdvancedSettings(platform::IniStore& ini, const std::string& profilePath,
                           ChipSettingImage& image) {
    image.fill(0);
    const SettingReader keys(ini, profilePath);
    storePowerAndTiming(keys, image);
    storeRegisterTables(keys, image);
    storeFirmwareAndXrom(keys, image);
    storeFlagBytes(keys, image);
}

// An unticked box accepts any size, as the size is then not used.
bool virtualOddSizeFits(bool virtualOddTicked, std::int32_t sizeMb) {
    return !virtualOddTicked || (sizeMb >= 0 && sizeMb <= kMaxVirtualOddSizeMb);
}

SettingImageBuild buildChipSettingImage(platform::IniStore& ini, const std::string& profilePath,
                                        const SettingImageInputs& inputs) {
    SettingImageBuild build;
    ChipSettingImage& image = build.image;
    applyAdvancedSettings(ini, profilePath, image);

    const std::int32_t strength =
        (inputs.driverStrengthIndex >= 0 && inputs.driverStrengthIndex <= 3)
            ? inputs.driverStrengthIndex
            : 0;
    std::fill_n(image.begin() + 0x25, 8, static_cast<std::uint8_t>(strength * 0x55));

    putLow16(image, kOffsetVid, parseUnsignedText(inputs.vidText, 16).value_or(0));
    putLow16(image, kOffsetPid, parseUnsignedText(inputs.pidText, 16).value_or(0));

    if (image[kOffsetManufacturerLength] == 1) {
        storeString(image, kOffsetManufacturerLength, inputs.manufacturerText);
        storeString(image, kOffsetProductLength, inputs.productText);
    } else {
        image[kOffsetManufacturerLength] = 0;
        image[kOffsetProductLength] = 0;
    }

    {
        const std::string revision = platform::utf8ToCp950(inputs.revisionText);
        const std::size_t count =
            std::min({platform::utf8Length(inputs.revisionText), revision.size(), kRevisionLength});
        std::copy_n(revision.begin(), count, image.begin() + kOffsetRevision);
    }

    std::fill(image.begin() + 0x67, image.begin() + 0xA7, std::uint8_t{0xFF});
    std::fill(image.begin() + 0x1A4, image.begin() + 0x1B7, std::uint8_t{0xFF});

    if (inputs.virtualOdd) {
        image[kOffsetDiskFlags] |= kVirtualOddBit;
        image[0x1FB] |= 0x01;
        const std::int64_t sizeMb =
            std::clamp<std::int64_t>(inputs.virtualOddSizeMb, 0, kMaxVirtualOddSizeMb);
        const std::int64_t units = sizeMb / 32 + 1;
        putLow16(image, 0xAB, static_cast<std::uint32_t>(units));
        const std::int64_t blocks = (units << 25) / 2048;
        image[0x1FC] = static_cast<std::uint8_t>(blocks / 75 / 60);
        image[0x1FD] = static_cast<std::uint8_t>((blocks / 75) % 60);
        image[0x1FE] = static_cast<std::uint8_t>(blocks % 75);
    } else {
        SpiSizeCode code{0xFA, 0x00};
        if (inputs.spiSizeIndex >= 0 &&
            static_cast<std::size_t>(inputs.spiSizeIndex) < kSpiSizeCodes.size()) {
            code = kSpiSizeCodes[static_cast<std::size_t>(inputs.spiSizeIndex)];
        }
        image[0xAB] = code.ab;
        image[0xAC] = code.ac;
    }

    if (inputs.setupType == static_cast<std::int32_t>(station::SetupType::kSetting)) {
        image[kOffsetMotorFlags] &= static_cast<std::uint8_t>(~kLegacy32kFirmwareBit);
        image[kOffsetAutoUpdate32k] = 0;
        image[kOffsetFirmwareFlags] = 0;
        image[kOffsetXromMask2] = 0;
        image[kOffsetXromMask1] = 0;
    } else {
        build.fwAddress = firmwareAddress(image);
    }
    return build;
}

std::uint32_t firmwareAddress(const ChipSettingImage& image) {
    const std::uint8_t motorFlags = image[kOffsetMotorFlags];
    // A byte of 0xFF, as erased flash reads, does not count as having the bit set.
    if ((motorFlags & kLegacy32kFirmwareBit) != 0 && motorFlags != 0xFF) {
        return image[kOffsetAutoUpdate32k] == kAutoUpdate32kOn
                   ? static_cast<std::uint32_t>(image[kOffset32kFirmwareSector]) * kFlashSectorSize
                   : 0x2000u;
    }
    // The shift drops bit 0, so flags 0x04 and 0x05 both take the sector: sector 6 gives 0x6000. A
    // higher bit leads to the default.
    switch (image[kOffsetFirmwareFlags] >> 1) {
        case 0:
            return 0x2000;
        case 1:
            return 0x1000;
        case 2:
            return static_cast<std::uint32_t>(image[kOffsetFirmwareSector]) * kFlashSectorSize;
        default:
            return 0x3000;
    }
}

void stampSerialNumber(ChipSettingImage& copy, std::string_view serialUtf8) {
    const std::string bytes = platform::utf8ToCp950(serialUtf8);
    const std::size_t count = std::min(bytes.size(), kMaxChipStringLength);
    // Clears the whole field first, so that a shorter serial leaves no tail of a longer one
    // stamped before.
    std::fill_n(copy.begin() + kOffsetSerialLength + 1, kMaxChipStringLength, std::uint8_t{0});
    copy[kOffsetSerialLength] = static_cast<std::uint8_t>(count);
    std::copy_n(bytes.begin(), count, copy.begin() + kOffsetSerialLength + 1);
    // Comes last because the sum covers the serial and its length byte.
    copy[kOffsetChecksum] = settingChecksum(copy);
}

std::uint8_t settingChecksum(std::span<const std::uint8_t> block) {
    if (block.size() < kOffsetChecksum) {
        return 0;
    }
    // Starting from 0x5A makes an all-zero block fail: its sum is 0x5A, but its checksum byte is
    // 0.
    unsigned sum = 0x5A;
    for (std::size_t i = 0; i < kOffsetChecksum; ++i) {
        sum += block[i];
    }
    return static_cast<std::uint8_t>(sum & 0xFF);
}

bool settingBlockValid(std::span<const std::uint8_t> block) {
    // The size is tested first, so the checksum byte is read only from a full block; anything
    // shorter is invalid.
    return block.size() >= kSettingImageSize && settingChecksum(block) == block[kOffsetChecksum];
}

DecodedSetting decodeSettingBlock(std::span<const std::uint8_t> block) {
    ChipSettingImage image{};
    // The copy pads a short block with zeros, so the fixed offsets below can be read whatever
    // length came in, and missing fields decode as empty or zero.
    std::copy_n(block.begin(), std::min(block.size(), image.size()), image.begin());
    const std::span<const std::uint8_t> bytes(image);

    DecodedSetting decoded;
    decoded.vid = hexPair(image[kOffsetVid + 1], image[kOffsetVid]);
    decoded.pid = hexPair(image[kOffsetPid + 1], image[kOffsetPid]);
    decoded.revision = chipText(bytes, kOffsetRevision, kRevisionLength);
    decoded.manufacturer =
        chipText(bytes, kOffsetManufacturerLength + 1, image[kOffsetManufacturerLength]);
    decoded.product = chipText(bytes, kOffsetProductLength + 1, image[kOffsetProductLength]);
    decoded.serialNumber = chipText(bytes, kOffsetSerialLength + 1, image[kOffsetSerialLength]);
    decoded.firmwarePresent = firmwarePresent(bytes);
    // Worked out even when no firmware is present, so firmwarePresent has to be looked at
    // separately.
    decoded.firmwareAddress = firmwareAddress(image);
    return decoded;
}

std::string firmwareVersionFromFlash(std::span<const std::uint8_t> versionBlock) {
    if (versionBlock.size() < 0x200) {
        return {};
    }
    // A 7 or 8 at 0x1F9 selects that byte and the next: 08 01 gives "0801". With any other value
    // the text comes from the last two bytes.
    const std::uint8_t v1 = versionBlock[0x1F9];
    if (v1 == 7 || v1 == 8) {
        return hexPair(v1, versionBlock[0x1FA]);
    }
    return hexPair(versionBlock[0x1FE], versionBlock[0x1FF]);
}

}  // namespace qv::chip
