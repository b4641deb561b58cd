// SPDX-License-Identifier: Apache-2.0
// The firmware file checks on any file content: a file passes exactly when it
// is 4096 bytes, or 8192 with the half the selection rule picks, and that half
// carries its tail checksum; a pass keeps that half, its version text and its
// function masks (image and profile keys); a refusal posts one red line
// saying why.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "chip/firmware_file.h"
#include "fuzz_check.h"
#include "fuzz_input.h"
#include "platform/ini_store.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace qv;

// Writes fuzz bytes out as a firmware file, runs the file check on it and compares the verdict
// with one worked out here from the name, the size and the tail checksum. The first input byte
// picks the file name and the rest becomes the content. The outcome is one of two refusals, with
// their exact alert text, or a pass, after which the chip data and the profile keys must match the
// selected half. All runs share one scratch folder, so the profile is deleted before the check and
// the firmware file after it.
const fs::path& folder() {
    return qv::fuzz::scratchFolder("firmware");
}

// Empties the queue while reading it, so a second call would return nothing. Other payloads and
// other line kinds are skipped, and the alerts keep their posting order.
std::vector<std::string> alertLines(station::NotificationQueue& queue) {
    std::vector<std::string> out;
    for (const station::Notification& n : queue.drain()) {
        if (const auto* line = std::get_if<station::MessageLine>(&n.payload)) {
            if (line->kind == station::LineKind::kAlert) {
                out.push_back(line->text);
            }
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzInput in(data, size);
    // On empty input byte() yields 0, which selects the signed name with an empty body, and the
    // run ends in the size refusal.
    const bool signedName = (in.byte() & 1) == 0;
    const std::string body = in.rest();
    const std::vector<std::uint8_t> file(body.begin(), body.end());

    const fs::path fwPath = folder() / (signedName ? "250ExFW_fuzz.bin" : "Other_fuzz.bin");
    const fs::path profile = folder() / "Profile.ini";
    // A profile left by an earlier run could satisfy the key checks below without this run having
    // written anything.
    fs::remove(profile);
    {
        // The inner scope closes the stream, so the bytes are on file before the check opens it.
        std::ofstream out(fwPath, std::ios::binary | std::ios::trunc);
        out << body;
    }

    chip::ChipCheckRequest request;
    request.settings.setupType = 1;
    request.fwPathText = fwPath.string();
    request.profilePath = profile.string();
    request.reportFailures = true;
    chip::ChipData chipData;
    platform::IniStore ini;
    station::NotificationQueue sink;
    const int result = chip::checkFirmwareFile(request, chipData, ini, sink);
    fs::remove(fwPath);
    const std::vector<std::string> alerts = alertLines(sink);

    const bool sizeFits =
        file.size() == chip::kFirmwareSize || file.size() == chip::kDualFirmwareFileSize;
    const std::size_t half = chip::selectFirmwareHalf(file);
    // Must hold before the copy below: an offset of 4096 in a 4096-byte file would push the
    // iterators past the end.
    FUZZ_CHECK(half == 0 ||
               (half == chip::kFirmwareSize && file.size() == chip::kDualFirmwareFileSize));
    const std::vector<std::uint8_t> used =
        sizeFits ? std::vector<std::uint8_t>(
                       file.begin() + static_cast<std::ptrdiff_t>(half),
                       file.begin() + static_cast<std::ptrdiff_t>(half + chip::kFirmwareSize))
                 : std::vector<std::uint8_t>();
    const bool checksumGood = sizeFits && chip::firmwareTailChecksumValid(used);

    // Size and name outrank the checksum, so a file that is wrong in both ways gets this text and
    // no second alert.
    if (!sizeFits || !signedName) {
        FUZZ_CHECK(result == 1);
        FUZZ_CHECK(alerts == std::vector<std::string>{chip::kWrongFirmwareText});
        return 0;
    }
    if (!checksumGood) {
        FUZZ_CHECK(result == 1);
        FUZZ_CHECK(alerts == std::vector<std::string>{chip::kFirmwareChecksumFailText});
        // A changed checksum byte is all it takes to pass.
        std::vector<std::uint8_t> mended = used;
        // Byte 0xFFB holds the low eight bits of the sum of the four bytes after it: F0 + 20 + 01
        // + 02 = 113 hexadecimal, stored as 13.
        mended[0xFFB] = static_cast<std::uint8_t>(mended[0xFFC] + mended[0xFFD] + mended[0xFFE] +
                                                  mended[0xFFF]);
        FUZZ_CHECK(chip::firmwareTailChecksumValid(mended));
        return 0;
    }
    FUZZ_CHECK(result == 0);
    FUZZ_CHECK(alerts.empty());
    FUZZ_CHECK(chipData.fwLength == chip::kFirmwareSize);
    FUZZ_CHECK(chipData.fwData && *chipData.fwData == used);
    FUZZ_CHECK(chipData.fwVersionText == chip::firmwareVersionText(used));
    FUZZ_CHECK(chipData.fwVersionText.size() == 4);
    // The masks sit in reverse order in the file: mask 2 comes from 0xFFC and mask 1 from 0xFFD.
    FUZZ_CHECK(chipData.image[chip::kOffsetXromMask2] == used[0xFFC]);
    FUZZ_CHECK(chipData.image[chip::kOffsetXromMask1] == used[0xFFD]);
    FUZZ_CHECK((chipData.image[chip::kOffsetFirmwareFlags] & 1) == 1);
    const std::string file_ = profile.string();
    // Bit n belongs to key n, so a mask of 05 sets keys 0 and 2 to 1 and the others to 0. The
    // default -1 matches neither value, which exposes a key that was not written.
    for (std::size_t bit = 0; bit < 8; ++bit) {
        FUZZ_CHECK(ini.getInt(file_, "Setting", chip::kXromMask1Keys[bit], -1) ==
                   ((used[0xFFD] >> bit) & 1));
        FUZZ_CHECK(ini.getInt(file_, "Setting", chip::kXromMask2Keys[bit], -1) ==
                   ((used[0xFFC] >> bit) & 1));
    }
    FUZZ_CHECK(ini.getInt(file_, "Setting", "XROM_enable", -1) ==
               ((used[0xFFC] | used[0xFFD]) != 0 ? 1 : 0));
    return 0;
}
