// SPDX-License-Identifier: Apache-2.0
#include "config/mp_profile.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "config/profile_keys.h"
#include "config/profile_name.h"
#include "platform/text_codec.h"
#include "platform/utf8_path.h"

namespace qv::config {

namespace {

constexpr const char* kSetting = "Setting";
constexpr const char* kGui = "GUI";

// Reads one file, once for all its keys; an empty path stands for a file
// that does not exist.
class Reader {
  public:
    Reader(platform::IniStore& ini, const std::string& path)
        : empty_(path.empty()), file_(ini.snapshot(path)) {}
    std::string text(const char* section, const char* key, std::size_t buffer) const {
        return empty_ ? std::string() : file_.getString(section, key, "", buffer);
    }
    int number(const char* section, const char* key, int defaultValue) const {
        return empty_ ? defaultValue : file_.getInt(section, key, defaultValue);
    }
    // A list index that names no entry leaves the list without a selection.
    int selection(const char* key, int count) const {
        const int value = number(kGui, key, 0);
        return value >= 0 && value < count ? value : kNoSelection;
    }
    bool ticked(const char* key) const { return number(kGui, key, 0) != 0; }

  private:
    bool empty_;
    platform::IniStore::Snapshot file_;
};

// Key names and fallback values of one USB type. The first four keys are both loaded and saved;
// the two recommended sizes are only loaded.
struct ThresholdKeys {
    const char* read;
    const char* write;
    const char* readSize;
    const char* writeSize;
    const char* recommendedRead;
    const char* recommendedWrite;
    int recommendedReadDefault;
    int recommendedWriteDefault;
};

// Indexed by usbType, so the rows must stay in the order of the page's USB list: 0 is USB2.0, 1 is
// USB3.0.
constexpr ThresholdKeys kThresholdKeys[kUsbTypeCount] = {
    {"USB2.0_READ", "USB2.0_WRITE", "USB2.0_ReadSize", "USB2.0_WriteSize", "USB2.0_RecmdReadSize",
     "USB2.0_RecmdWriteSize", kUsb2RecommendedRead, kUsb2RecommendedWrite},
    {"USB3.0_READ", "USB3.0_WRITE", "USB3.0_ReadSize", "USB3.0_WriteSize", "USB3.0_RecmdReadSize",
     "USB3.0_RecmdWriteSize", kUsb3RecommendedRead, kUsb3RecommendedWrite},
};

void readThresholds(const Reader& in, MpProfile& values) {
    // Guards the table index below, as usbType is -1 when nothing is selected. Only the
    // recommended sizes are zeroed on this path.
    if (values.usbType < 0 || values.usbType >= kUsbTypeCount) {
        values.recommendedReadSize = 0;
        values.recommendedWriteSize = 0;
        return;
    }
    const ThresholdKeys& keys = kThresholdKeys[values.usbType];
    values.readMinimum = in.number(kGui, keys.read, 0);
    values.writeMinimum = in.number(kGui, keys.write, 0);
    values.readSize = in.number(kGui, keys.readSize, 0);
    values.writeSize = in.number(kGui, keys.writeSize, 0);
    values.recommendedReadSize = in.number(kGui, keys.recommendedRead, keys.recommendedReadDefault);
    values.recommendedWriteSize =
        in.number(kGui, keys.recommendedWrite, keys.recommendedWriteDefault);
}

constexpr const char* kChooserIndexKey = "UserPofile";

}  // namespace

std::vector<std::string> listProfileNames(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    std::filesystem::directory_iterator it(platform::pathFromUtf8(folder), error);
    if (error) {
        return names;
    }
    for (const auto& entry : it) {
        std::error_code typeError;
        if (entry.is_directory(typeError)) {
            continue;
        }
        const std::string file = platform::utf8FromPath(entry.path().filename());
        if (hasProfileExtension(file)) {
            names.push_back(profileNameOfFile(file));
        }
    }
    std::sort(names.begin(), names.end(), profileNameLess);
    return names;
}

void loadMpProfile(platform::IniStore& ini, const std::string& path, MpProfile& values) {
    const Reader in(ini, path);
    values.serialText = in.text(kGui, "Barcode_String_Check", 255);
    values.vid = in.text(kSetting, "VID", 5);
    values.pid = in.text(kSetting, "PID", 5);
    values.useVendorName = in.number(kSetting, "Use_Vendor_Name", 0);
    // Only the exact value 1 takes the vendor texts from the file. With 0, 2 or a missing key both
    // are emptied, so texts of a previously loaded profile do not linger in `values`.
    if (values.useVendorName == 1) {
        values.manufacturer = in.text(kSetting, "Manu", 32);
        values.product = in.text(kSetting, "Product", 32);
    } else {
        values.manufacturer.clear();
        values.product.clear();
    }
    values.reversion = in.text(kSetting, "Reversion", 5);
    values.fwPath = in.text(kSetting, "FW_path", 255);
    values.isoPath = in.text(kSetting, "ISO_path", 255);
    values.copyPath = in.text(kSetting, "Copy_path", 255);
    values.productString = in.text(kSetting, "Product_String", 255);
    values.maxU2Power = in.text(kSetting, "MAX_U2_P", 16);
    values.maxU3Power = in.text(kSetting, "MAX_U3_P", 16);
    values.diskLabel = in.text(kGui, "Disk_Label", 255);

    values.setup = in.selection("Setup", kSetupTypeCount);
    values.serialType = in.selection("SN", kSerialTypeCount);
    values.spiSize = in.selection("SPIsize", kSpiSizeCount);
    values.logNaming = in.selection("LogFile", kLogNamingCount);
    values.usbType = in.selection("USB_Type", kUsbTypeCount);
    values.logFormat = in.selection("Log_Format", kLogFormatCount);
    // Masked instead of range-checked, so a load never leaves this one without a selection: 5
    // becomes 1, and 4 or a missing key becomes 0.
    values.driverPower = in.number(kGui, "Driver_Power", 0) & 3;

    values.copyFile = in.ticked("CopyFile");
    values.format = in.ticked("Format");
    values.gpt = in.ticked("GPT");
    values.fat32 = in.ticked("FAT32");
    values.vodd = in.ticked("VODD");
    values.chipOperation = in.ticked("ChipOperation");
    values.verifyChip = in.ticked("VerifyChip");
    values.diskOperation = in.ticked("DiskOperation");
    values.diskPerformance = in.ticked("DiskPerformance");
    values.verifySn = in.ticked("VerifyChip_SN");
    values.verifyFw = in.ticked("VerifyChip_FW");
    values.verifyManufacturer = in.ticked("VerifyChip_MAN");
    values.verifyReversion = in.ticked("VerifyChip_REV");
    values.verifyProduct = in.ticked("VerifyChip_PDT");
    values.verifyVid = in.ticked("VerifyChip_VID");
    values.verifyPid = in.ticked("VerifyChip_PID");
    values.verifySetting = in.ticked("VerifyChip_SET");
    values.voddSize = in.number(kGui, "VODDsize", 0);
    values.diskBuffer = in.number(kGui, "DiskBuffer", 0);
    values.serialRange = in.number(kGui, "SN_RANGE", 0);
    values.localFw = in.number(kGui, "Local_FW", 0);
    values.localIso = in.number(kGui, "Local_ISO", 0);

    // The buffer sizes above bound the raw read; these calls then apply the page's own edit limits
    // to the five texts that have one here.
    values.product = platform::utf8Prefix(values.product, kVendorTextLimit);
    values.manufacturer = platform::utf8Prefix(values.manufacturer, kVendorTextLimit);
    values.reversion = platform::utf8Prefix(values.reversion, kIdTextLimit);
    values.pid = platform::utf8Prefix(values.pid, kIdTextLimit);
    values.vid = platform::utf8Prefix(values.vid, kIdTextLimit);

    // Must follow the reading of USB_Type above, since values.usbType chooses the key set.
    readThresholds(in, values);
}

// Uses values.usbType as the caller has set it and does not read USB_Type from the file, so a
// choice not yet saved is respected.
void loadUsbThresholds(platform::IniStore& ini, const std::string& path, MpProfile& values) {
    readThresholds(Reader(ini, path), values);
}

namespace {

// The page keys in their stored order, as a save writes them; the chooser's
// place (not a page value) is given apart.
IniKeys mpProfileKeys(const MpProfile& values, const std::string& chooserIndex) {
    IniKeys keys;
    const auto text = [&](const char* section, const char* key, const std::string& value) {
        keys.push_back({section, key, value});
    };
    const auto number = [&](const char* key, int value) {
        keys.push_back({kGui, key, std::to_string(value)});
    };
    const auto zeroWhenNone = [](int selection) { return selection < 0 ? 0 : selection; };

    text(kSetting, "VID", values.vid);
    text(kSetting, "PID", values.pid);
    text(kSetting, "Manu", values.manufacturer);
    text(kSetting, "Product", values.product);
    text(kSetting, "Reversion", values.reversion);
    text(kSetting, "FW_path", values.fwPath);
    text(kSetting, "ISO_path", values.isoPath);
    text(kSetting, "Copy_path", values.copyPath);
    text(kSetting, "Product_String", values.productString);

    number("Local_FW", values.localFw);
    number("Local_ISO", values.localIso);
    number("Setup", zeroWhenNone(values.setup));
    keys.push_back({kGui, kChooserIndexKey, chooserIndex});
    number("SN", zeroWhenNone(values.serialType));
    number("SPIsize", values.spiSize);
    number("LogFile", values.logNaming);
    number("USB_Type", values.usbType);
    number("Log_Format", values.logFormat);
    number("Driver_Power", values.driverPower);
    number("CopyFile", values.copyFile ? 1 : 0);
    number("Format", values.format ? 1 : 0);
    number("GPT", values.gpt ? 1 : 0);
    number("FAT32", values.fat32 ? 1 : 0);
    number("VODD", values.vodd ? 1 : 0);
    number("ChipOperation", values.chipOperation ? 1 : 0);
    number("DiskPerformance", values.diskPerformance ? 1 : 0);
    number("DiskOperation", values.diskOperation ? 1 : 0);
    number("VerifyChip", values.verifyChip ? 1 : 0);
    number("VerifyChip_SN", values.verifySn ? 1 : 0);
    number("VerifyChip_FW", values.verifyFw ? 1 : 0);
    number("VerifyChip_VID", values.verifyVid ? 1 : 0);
    number("VerifyChip_PID", values.verifyPid ? 1 : 0);
    number("VerifyChip_MAN", values.verifyManufacturer ? 1 : 0);
    number("VerifyChip_REV", values.verifyReversion ? 1 : 0);
    number("VerifyChip_PDT", values.verifyProduct ? 1 : 0);
    number("VerifyChip_SET", values.verifySetting ? 1 : 0);
    number("VODDsize", values.voddSize);
    number("DiskBuffer", values.diskBuffer);
    number("SN_RANGE", values.serialRange);
    // Only the shown set: the other USB type's values stay as the file has them.
    if (values.usbType >= 0 && values.usbType < kUsbTypeCount) {
        const ThresholdKeys& set = kThresholdKeys[values.usbType];
        number(set.read, values.readMinimum);
        number(set.write, values.writeMinimum);
        number(set.readSize, values.readSize);
        number(set.writeSize, values.writeSize);
    }
    text(kGui, "Disk_Label", values.diskLabel);
    text(kGui, "Barcode_String_Check", values.serialText);
    return keys;
}

}  // namespace

bool samePageKeys(const MpProfile& a, const MpProfile& b) {
    const IniKeys x = mpProfileKeys(a, "");
    const IniKeys y = mpProfileKeys(b, "");
    return std::equal(x.begin(), x.end(), y.begin(), y.end(), [](const IniKey& l, const IniKey& r) {
        return l.key == r.key && l.value == r.value;
    });
}

int saveMpProfile(platform::IniStore& ini, const std::string& target,
                  const std::optional<std::string>& source, const MpProfile& values,
                  int chooserIndex, const MpProfile* readBack) {
    // The advanced keys live only in the file, so a new name gets them from
    // the current profile: the whole section, however long it is.
    std::optional<std::vector<std::string>> carried;
    if (source && *source != target) {
        carried = ini.getSection(*source, kSetting);
    }
    auto batch = ini.beginBatch(target);
    if (carried) {
        batch.writeSection(kSetting, *carried);
    }
    const IniKeys keys = mpProfileKeys(values, std::to_string(chooserIndex < 0 ? 0 : chooserIndex));
    if (readBack == nullptr) {
        writeChangedKeys(batch, keys, nullptr);
    } else {
        // The chooser's place is no page value: it is compared with what
        // the file holds now.
        const IniKeys read =
            mpProfileKeys(*readBack, std::to_string(batch.getInt(kGui, kChooserIndexKey, 0)));
        writeChangedKeys(batch, keys, &read);
    }
    return commitBatch(batch);
}

bool deleteProfileFile(const std::string& path) {
    std::error_code error;
    return std::filesystem::remove(platform::pathFromUtf8(path), error) && !error;
}

}  // namespace qv::config
