// SPDX-License-Identifier: Apache-2.0
#pragma once
// One MP profile: a named INI file in the "Profile" folder with sections
// Setting, GUI and PowerSetting. MpProfile holds the page's keys; the
// advanced keys of Setting stay in the file and travel with Save As.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/ini_store.h"

namespace qv::config {

// Entries of the page's lists, in list order (the sorted lists sorted).
inline constexpr int kSetupTypeCount = 2;       // "Update Setting", "Update Setting & FW"
inline constexpr int kSerialTypeCount = 6;      // records::SerialType
inline constexpr int kSpiSizeCount = 5;         // "1M bits" .. "4M Byte"
inline constexpr int kLogNamingCount = 2;       // "By Date", "By SN"
inline constexpr int kUsbTypeCount = 2;         // "USB2.0", "USB3.0"
inline constexpr int kLogFormatCount = 3;       // "Default", "Type 01", "Type 02"
inline constexpr int kDriverStrengthCount = 4;  // "0" .. "3"

inline constexpr int kNoSelection = -1;

// Text limits of the page's edits, in characters.
inline constexpr std::size_t kIdTextLimit = 4;       // VID, PID, "Reversion (4)"
inline constexpr std::size_t kVendorTextLimit = 31;  // manufacturer, product
inline constexpr std::size_t kSerialTextLimit = 31;

// Recommended data sizes when a profile has none (MB).
inline constexpr int kUsb2RecommendedRead = 30;
inline constexpr int kUsb2RecommendedWrite = 40;
inline constexpr int kUsb3RecommendedRead = 60;
inline constexpr int kUsb3RecommendedWrite = 80;

struct MpProfile {
    // [Setting]
    std::string vid;
    std::string pid;
    int useVendorName = 0;
    std::string manufacturer;  // Manu
    std::string product;
    std::string reversion;
    std::string fwPath;
    std::string isoPath;
    std::string copyPath;
    std::string productString;
    std::string maxU2Power;  // MAX_U2_P, shown in a hidden field only
    std::string maxU3Power;  // MAX_U3_P

    // [GUI] selections, kNoSelection when none
    int setup = kNoSelection;
    int serialType = kNoSelection;  // SN
    int spiSize = kNoSelection;
    int logNaming = kNoSelection;  // LogFile
    int usbType = kNoSelection;
    int logFormat = kNoSelection;
    int driverPower = kNoSelection;

    // [GUI] check boxes
    bool copyFile = false;
    bool format = false;
    bool gpt = false;
    bool fat32 = false;
    bool vodd = false;
    bool chipOperation = false;  // "Update Chip"
    bool diskPerformance = false;
    bool diskOperation = false;
    bool verifyChip = false;
    bool verifySn = false;
    bool verifyFw = false;
    bool verifyVid = false;
    bool verifyPid = false;
    bool verifyManufacturer = false;
    bool verifyReversion = false;
    bool verifyProduct = false;
    bool verifySetting = false;

    // [GUI] numbers
    std::int32_t voddSize = 0;
    std::int32_t diskBuffer = 0;
    std::int32_t serialRange = 0;  // SN_RANGE
    int localFw = 0;
    int localIso = 0;

    // The threshold set of the selected USB type (USB2.0_* or USB3.0_*).
    std::int32_t readMinimum = 0;
    std::int32_t writeMinimum = 0;
    std::int32_t readSize = 0;
    std::int32_t writeSize = 0;
    std::int32_t recommendedReadSize = 0;
    std::int32_t recommendedWriteSize = 0;

    std::string diskLabel;   // Disk_Label
    std::string serialText;  // Barcode_String_Check

    bool operator==(const MpProfile&) const = default;
};

// "*.ini" files of the folder as profile names, sorted without regard to
// case; a missing folder gives none.
std::vector<std::string> listProfileNames(const std::string& folder);

// Reads the page keys of the file at `path` into `values`, as loading into
// the page's controls does: keys missing from the file give their defaults;
// with no USB type selected the four threshold fields keep what `values`
// held. An empty path reads as a file that does not exist.
void loadMpProfile(platform::IniStore& ini, const std::string& path, MpProfile& values);

// Reloads only the threshold set and recommended sizes of values.usbType
// (the USB type list changed).
void loadUsbThresholds(platform::IniStore& ini, const std::string& path, MpProfile& values);

// Writes `values` into the file at `target` as one atomic replace: the whole
// Setting section of `source` first (when source is another file; none when
// nullopt), then the page keys in their stored order. `chooserIndex` is the
// current profile's place in the chooser (UserPofile). With `readBack` (the
// values as last read from or written to `target`) only the keys whose
// value differs from it are written, so what another program changed in
// the meantime stays; a file whose bytes would not change is not written.
// Returns 0, or the errno of the failure when the file could not be written.
int saveMpProfile(platform::IniStore& ini, const std::string& target,
                  const std::optional<std::string>& source, const MpProfile& values,
                  int chooserIndex, const MpProfile* readBack = nullptr);

// true when a save of `a` and of `b` would write the same page keys.
bool samePageKeys(const MpProfile& a, const MpProfile& b);

// Removes a profile file; false when it could not be removed.
bool deleteProfileFile(const std::string& path);

}  // namespace qv::config
