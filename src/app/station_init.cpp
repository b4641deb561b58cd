// SPDX-License-Identifier: Apache-2.0
#include "app/station_init.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/station_files_data.h"
#include "platform/durable_file.h"
#include "platform/utf8_path.h"

namespace qv::app {
namespace {

namespace fs = std::filesystem;

// Other.ini as a new station needs it: Interface 0 opens the station, the
// MP box is ticked, the totals start at 0.
constexpr std::string_view kOtherIni = R"([Control]
Interface=0
AutoRun=0
AutoRunWaitTime=0
QCWaitTime=0
LocatePort=0
[LastUsed]
UserProfile=
QCProfile=
QCWork=0
[GUI]
MP=1
SATA=0
3.5PATA=0
2.5PATA=0
[Record]
PASS=0
FAIL=0
)";

// The demo's Other.ini: its profiles chosen, MP and SATA QC ticked, the
// disks given two seconds to appear after the chip phase.
constexpr std::string_view kDemoOtherIni = R"([Control]
Interface=0
AutoRun=0
AutoRunWaitTime=0
QCWaitTime=2
LocatePort=0
[LastUsed]
UserProfile=Demo
QCProfile=Demo
QCWork=0
[GUI]
MP=1
SATA=1
3.5PATA=0
2.5PATA=0
[Record]
PASS=0
FAIL=0
)";

// Update setting and firmware, verify VID, PID, SN, Setting and FW, an
// increasing decimal serial, the "Type 02" result table by date.
constexpr std::string_view kDemoProfile = R"([Setting]
VID=1D6B
PID=0250
Use_Vendor_Name=1
Manu=Quorvane
Product=QV250 Demo Bridge
Reversion=1.00
FW_path=\FW\250ExFW_Demo.bin
ISO_path=
Copy_path=
Product_String=QV250 DEMO
FW_setup_type=1
[GUI]
Local_FW=1
Local_ISO=0
Setup=1
UserPofile=0
SN=3
SPIsize=2
LogFile=0
USB_Type=1
Log_Format=2
Driver_Power=1
CopyFile=0
Format=0
GPT=0
FAT32=0
VODD=0
ChipOperation=1
DiskPerformance=0
DiskOperation=0
VerifyChip=1
VerifyChip_SN=1
VerifyChip_FW=1
VerifyChip_VID=1
VerifyChip_PID=1
VerifyChip_MAN=0
VerifyChip_REV=0
VerifyChip_PDT=0
VerifyChip_SET=1
VODDsize=0
DiskBuffer=0
SN_RANGE=100000
Disk_Label=QCSATA
Barcode_String_Check=2500000001
)";

constexpr std::string_view kDemoQcProfile = R"([QC_SETTING]
SATA_LABEL=QCSATA
SATA_Read_Min=100
SATA_Read_Size=64
SATA_Write_Min=50
SATA_Write_Size=64
PATA_LABEL=QCPATA
PATA_Read_Min=0
PATA_Read_Size=0
PATA_Write_Min=0
PATA_Write_Size=0
mPATA_LABEL=QCMPATA
mPATA_Read_Min=0
mPATA_Read_Size=0
mPATA_Write_Min=0
mPATA_Write_Size=0
)";

// The settings files are CP950 text with CR LF, as Windows tools write them.
std::string withCrLf(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        if (c == '\n') {
            out += '\r';
        }
        out += c;
    }
    return out;
}

// A 4096-byte firmware image of this project: a byte pattern, version 0802
// (family byte 8 at 0xFF9 and 0x02 at 0xFFA), the function masks 0x5A/0xA5
// at 0xFFC/0xFFD and the tail checksum of 0xFFC..0xFFF at 0xFFB.
std::string demoFirmware() {
    std::string image(4096, '\0');
    for (std::size_t i = 0; i < 0xFF9; ++i) {
        image[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    }
    const unsigned char tail[4] = {0x5A, 0xA5, 0x07, 0x10};
    image[0xFF9] = 0x08;
    image[0xFFA] = 0x02;
    image[0xFFB] = static_cast<char>((tail[0] + tail[1] + tail[2] + tail[3]) & 0xFF);
    std::memcpy(&image[0xFFC], tail, sizeof tail);
    return image;
}

struct StationFile {
    std::string name;
    std::string bytes;
};

std::vector<StationFile> stationFiles(bool demo) {
    std::vector<StationFile> files;
    files.push_back({"Other.ini", withCrLf(demo ? kDemoOtherIni : kOtherIni)});
    files.push_back({"ErrorList.html", std::string(errorListHtml())});
    if (demo) {
        files.push_back({"Profile/Demo.ini", withCrLf(kDemoProfile)});
        files.push_back({"QC Profile/Demo.ini", withCrLf(kDemoQcProfile)});
        files.push_back({kDemoFirmwareFile, demoFirmware()});
        files.push_back({kDemoStationFile, std::string(defaultSimStation())});
    }
    return files;
}

std::string replaced(std::string text, std::string_view from, std::string_view to) {
    const std::size_t at = text.find(from);
    if (at != std::string::npos) {
        text.replace(at, from.size(), to);
    }
    return text;
}

}  // namespace

std::string starterMpProfile() {
    // The demo's settings without the firmware: nothing to choose before a
    // first setting-only run.
    std::string text(kDemoProfile);
    text = replaced(text, "FW_path=\\FW\\250ExFW_Demo.bin\n", "FW_path=\n");
    text = replaced(text, "FW_setup_type=1\n", "FW_setup_type=0\n");
    text = replaced(text, "\nSetup=1\n", "\nSetup=0\n");
    text = replaced(text, "VerifyChip_FW=1\n", "VerifyChip_FW=0\n");
    return withCrLf(text);
}

std::string starterQcProfile() {
    return withCrLf(kDemoQcProfile);
}

bool holdsStation(const std::string& dir) {
    std::error_code ec;
    return fs::exists(platform::pathFromUtf8(platform::joinUtf8Path(dir, "Other.ini")), ec) || ec;
}

InitResult initStation(const std::string& dir, bool demo) {
    InitResult result;
    std::error_code ec;
    fs::create_directories(platform::pathFromUtf8(dir), ec);
    if (ec) {
        result.error = dir + ": " + ec.message();
        return result;
    }
    if (holdsStation(dir)) {
        result.outcome = InitOutcome::kStationThere;
        return result;
    }
    for (const char* folder : {"Profile", "QC Profile", "Log", "FW"}) {
        const std::string path = platform::joinUtf8Path(dir, folder);
        fs::create_directory(platform::pathFromUtf8(path), ec);
        if (ec) {
            result.error = path + ": " + ec.message();
            return result;
        }
    }
    // Other.ini comes last: until it is there the folder is no station, so
    // an init that failed half-way can simply be repeated.
    std::vector<StationFile> files = stationFiles(demo);
    std::rotate(files.begin(), files.begin() + 1, files.end());
    for (const StationFile& file : files) {
        const std::string path = platform::joinUtf8Path(dir, file.name);
        // Profiles or a firmware put there before the station: never replaced.
        if (fs::exists(platform::pathFromUtf8(path), ec) || ec) {
            result.kept.push_back(file.name);
            continue;
        }
        if (const int error = platform::replaceFileDurably(path, file.bytes)) {
            result.error = path + ": " + std::generic_category().message(error);
            return result;
        }
    }
    result.outcome = InitOutcome::kMade;
    return result;
}

std::string userStationFolder() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    // XDG base directories: a relative value is to be ignored.
    if (dataHome != nullptr && dataHome[0] == '/') {
        return platform::joinUtf8Path(dataHome, "qv250-mp/station");
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return platform::joinUtf8Path(home, ".local/share/qv250-mp/station");
    }
    return {};
}

}  // namespace qv::app
