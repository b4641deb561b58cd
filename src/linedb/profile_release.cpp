// SPDX-License-Identifier: Apache-2.0
#include "linedb/profile_release.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <random>

#include "chip/firmware_file.h"
#include "config/mp_profile.h"
#include "config/station_paths.h"
#include "platform/durable_file.h"
#include "platform/sha256.h"
#include "platform/utf8_path.h"

namespace qv::linedb {
namespace {

// Reads a station's profile, QC profile and firmware into one ReleaseContent, compares two such
// contents and writes one back into the station's files. Section and key names match without
// regard to case, while values must be identical. The keys that stationOwnKey() names are left out
// on reading and kept from the station's file on writing, so a release read here neither reports
// nor replaces them. keysToJson() and keysFromJson() turn the key lists into text and back. The
// order of the sections below sets the order of the keys and so of the reported differences.
constexpr const char* kMpSections[] = {"Setting", "GUI", "PowerSetting"};
constexpr const char* kQcSection = "QC_SETTING";
constexpr const char* kNone = "(none)";
constexpr std::size_t kShownDifferences = 3;

std::string lower(std::string s) {
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which
    // bytes of UTF-8 text can be where char is signed.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The station's own keys: the serial counter's and the chooser's.
bool stationOwnKey(const std::string& section, const std::string& key) {
    // Both names are lowered before the comparison, so the literals here must stay in lower case
    // to match at all.
    const std::string k = lower(key);
    return lower(section) == "gui" &&
           (k == "barcode_string_check" || k == "sn_range" || k == "userpofile");
}

// Turns "key=value" lines into keys in file order and skips lines without "=". `skipStationKeys`
// drops the station's own keys.
std::vector<IniKey> sectionKeys(platform::IniStore& ini, const std::string& path,
                                const std::string& section, bool skipStationKeys) {
    std::vector<IniKey> keys;
    for (const std::string& line : ini.getSection(path, section)) {
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) {
            continue;
        }
        // Splits at the first "=" only, so "A =b=c" gives the value "b=c" and, after the trimming
        // below, the key "A". The value keeps its spaces.
        IniKey k{section, line.substr(0, eq), line.substr(eq + 1)};
        while (!k.key.empty() && std::isspace(static_cast<unsigned char>(k.key.back()))) {
            k.key.pop_back();
        }
        if (!skipStationKeys || !stationOwnKey(section, k.key)) {
            keys.push_back(std::move(k));
        }
    }
    return keys;
}

// Returns the first match, as a pointer into `keys` that holds only while that vector is
// unchanged.
const IniKey* findKey(const std::vector<IniKey>& keys, const IniKey& wanted) {
    for (const IniKey& k : keys) {
        if (lower(k.section) == lower(wanted.section) && lower(k.key) == lower(wanted.key)) {
            return &k;
        }
    }
    return nullptr;
}

// Two passes, so a key missing on either side is found. Local B=2, D=5 against released B=3, C=4
// gives B 2/3, C (none)/4, then D 5/(none). A key present with an empty value differs from a
// missing one.
void compareKeys(const std::vector<IniKey>& local, const std::vector<IniKey>& released,
                 const std::string& prefix, std::vector<ReleaseDifference>& out) {
    for (const IniKey& r : released) {
        const IniKey* l = findKey(local, r);
        if (l == nullptr || l->value != r.value) {
            out.push_back({prefix + r.key, l ? l->value : kNone, r.value});
        }
    }
    for (const IniKey& l : local) {
        if (findKey(released, l) == nullptr) {
            out.push_back({prefix + l.key, l.value, kNone});
        }
    }
}

bool readWholeFile(const std::string& path, std::string& bytes) {
    // Binary mode keeps line ends as they are; the checksum and the released bytes depend on the
    // exact content.
    std::ifstream in(platform::pathFromUtf8(path), std::ios::binary);
    if (!in) {
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// A missing key and an empty value both read as "", so callers cannot tell them apart.
std::string keyValue(const std::vector<IniKey>& keys, const char* section, const char* key) {
    const IniKey* k = findKey(keys, {section, key, ""});
    return k ? k->value : std::string();
}

std::vector<std::string> sectionLines(const std::vector<IniKey>& keys, const std::string& section) {
    std::vector<std::string> lines;
    for (const IniKey& k : keys) {
        if (lower(k.section) == lower(section)) {
            lines.push_back(k.key + "=" + k.value);
        }
    }
    return lines;
}

}  // namespace

int readReleaseContent(platform::IniStore& ini, const std::string& workDir,
                       const std::string& profile, const std::string& qcProfile,
                       ReleaseContent& content, std::string& failure) {
    // Clears what an earlier call left. A failure further down returns with the content partly
    // filled, so use it only when the result is 0.
    content = {};
    content.profile = profile;
    const std::string mpPath =
        config::profileFilePath(workDir, config::kProfileFolderName, profile);
    if (!std::filesystem::is_regular_file(platform::pathFromUtf8(mpPath))) {
        failure = "there is no profile file " + mpPath;
        return 1;
    }
    // The keys as the MP page stores them (every page key, in its order),
    // so a hand-written file and the page's own compare alike.
    config::MpProfile values;
    config::loadMpProfile(ini, mpPath, values);
    std::random_device random;
    // Two random numbers in the name keep simultaneous reads from sharing a temporary file.
    const std::string stored = platform::joinUtf8Path(
        platform::utf8FromPath(std::filesystem::temp_directory_path()),
        "qv-release-" + std::to_string(random()) + "-" + std::to_string(random()) + ".ini");
    if (const int error = config::saveMpProfile(ini, stored, mpPath, values, 0)) {
        failure = "cannot read the profile " + mpPath + ": " + std::strerror(error);
        return 1;
    }
    for (const char* section : kMpSections) {
        std::vector<IniKey> keys = sectionKeys(ini, stored, section, true);
        content.mpSettings.insert(content.mpSettings.end(), keys.begin(), keys.end());
    }
    std::error_code ec;
    // The keys are in memory by now. The error_code form does not throw, so a file that cannot be
    // deleted does not fail the read.
    std::filesystem::remove(platform::pathFromUtf8(stored), ec);
    content.qcProfile = qcProfile;
    if (!qcProfile.empty()) {
        const std::string qcPath =
            config::profileFilePath(workDir, config::kQcProfileFolderName, qcProfile);
        if (!std::filesystem::is_regular_file(platform::pathFromUtf8(qcPath))) {
            failure = "there is no QC profile file " + qcPath;
            return 1;
        }
        // Nothing is skipped here: the station's own keys belong to the GUI section, not to this
        // one.
        content.qcSettings = sectionKeys(ini, qcPath, kQcSection, false);
    }
    const std::string fwPath = keyValue(content.mpSettings, "Setting", "FW_path");
    const bool localFw = keyValue(content.mpSettings, "GUI", "Local_FW") == "1";
    const bool updatesFirmware = keyValue(content.mpSettings, "GUI", "Setup") == "1";
    if (!fwPath.empty()) {
        content.firmwarePath = chip::resolveFirmwarePath(workDir, fwPath, localFw);
    }
    // The path is resolved whenever FW_path is set, but the bytes are read only when Setup is "1".
    // Otherwise the checksum stays "", and a missing firmware file is no failure.
    if (updatesFirmware && !content.firmwarePath.empty()) {
        std::string bytes;
        if (!readWholeFile(content.firmwarePath, bytes)) {
            failure = "the firmware file " + content.firmwarePath + " cannot be read";
            return 1;
        }
        // The sum has to be taken before the next line moves the bytes away.
        content.firmwareSha256 = platform::sha256Hex(bytes);
        content.firmware = std::move(bytes);
    }
    return 0;
}

std::vector<ReleaseDifference> compareRelease(const ReleaseContent& local,
                                              const ReleaseContent& released) {
    std::vector<ReleaseDifference> out;
    compareKeys(local.mpSettings, released.mpSettings, "", out);
    // Different QC profile names make one entry, and the keys are not compared, since they would
    // belong to two different profiles. With equal names each differing key is listed with the
    // prefix "QC ", which sets it apart from an MP key of the same name.
    if (local.qcProfile != released.qcProfile) {
        out.push_back({"QC profile", local.qcProfile.empty() ? kNone : local.qcProfile,
                       released.qcProfile.empty() ? kNone : released.qcProfile});
    } else {
        compareKeys(local.qcSettings, released.qcSettings, "QC ", out);
    }
    // The full sums are compared, and just their first 12 digits are shown. A side without
    // firmware shows "(none)".
    if (local.firmwareSha256 != released.firmwareSha256) {
        auto shortSum = [](const std::string& sum) {
            return sum.empty() ? std::string(kNone) : sum.substr(0, 12);
        };
        out.push_back({"firmware SHA-256", shortSum(local.firmwareSha256),
                       shortSum(released.firmwareSha256)});
    }
    return out;
}

std::string differenceLine(const std::string& profile, long long release,
                           const std::vector<ReleaseDifference>& differences) {
    std::string line =
        "Profile " + profile + " differs from release " + std::to_string(release) + ": ";
    for (std::size_t i = 0; i < differences.size() && i < kShownDifferences; ++i) {
        const ReleaseDifference& d = differences[i];
        line += (i ? "; " : "") + d.name + " " + d.local + ", release " + d.released;
    }
    // Five differences print the first three, joined by "; ", and then "; and 2 more". An empty
    // list leaves only the heading.
    if (differences.size() > kShownDifferences) {
        line += "; and " + std::to_string(differences.size() - kShownDifferences) + " more";
    }
    return line;
}

// Writes profile, QC profile and firmware in that order and stops at the first error, so what was
// written before it stays in place. Calling again repeats the steps from the start.
int writeReleaseContent(platform::IniStore& ini, const std::string& workDir,
                        const ReleaseContent& release, std::string& failure) {
    const std::string mpPath =
        config::profileFilePath(workDir, config::kProfileFolderName, release.profile);
    {
        // The three sections go into one batch with a single commit(). The block ends the batch
        // before the QC section is written through the same store.
        platform::IniStore::Batch batch = ini.beginBatch(mpPath);
        for (const char* section : kMpSections) {
            std::vector<std::string> lines = sectionLines(release.mpSettings, section);
            // The station's serial counter and chooser place stay its own.
            for (const std::string& line : batch.getSection(section)) {
                const std::size_t eq = line.find('=');
                if (eq != std::string::npos && stationOwnKey(section, line.substr(0, eq))) {
                    // The station's line is added unchanged behind the release's lines: a release
                    // with Setup=1 and a station with SN_range=5 give both, in that order.
                    lines.push_back(line);
                }
            }
            batch.writeSection(section, lines);
        }
        if (!batch.commit()) {
            failure = "cannot write " + mpPath + ": " + std::strerror(batch.error());
            return batch.error();
        }
    }
    // A release without a QC profile leaves the station's QC files untouched.
    if (!release.qcProfile.empty()) {
        const std::string qcPath =
            config::profileFilePath(workDir, config::kQcProfileFolderName, release.qcProfile);
        std::error_code ec;
        std::filesystem::create_directories(platform::pathFromUtf8(qcPath).parent_path(), ec);
        if (!ini.writeSection(qcPath, kQcSection, sectionLines(release.qcSettings, kQcSection))) {
            failure = "cannot write " + qcPath;
            // writeSection() is used here as a plain yes or no, so a general I/O error serves as
            // the errno that the caller expects.
            return EIO;
        }
    }
    // Tests whether bytes are present, not whether there are any: an empty firmware file in the
    // release is still written.
    if (release.firmware) {
        // The release's path, resolved in this station's working directory.
        const std::string fwPath =
            chip::resolveFirmwarePath(workDir, keyValue(release.mpSettings, "Setting", "FW_path"),
                                      keyValue(release.mpSettings, "GUI", "Local_FW") == "1");
        if (const int error = platform::replaceFileDurably(fwPath, *release.firmware)) {
            failure = "cannot write " + fwPath + ": " + std::strerror(error);
            return error;
        }
    }
    return 0;
}

std::string keysToJson(const std::vector<IniKey>& keys) {
    nlohmann::json array = nlohmann::json::array();
    for (const IniKey& k : keys) {
        array.push_back({k.section, k.key, k.value});
    }
    // Compact output, such as [["GUI","Setup","1"]]. Bytes that are not valid UTF-8 become the
    // replacement character, where the default handler would throw, so such a value does not come
    // back byte for byte.
    return array.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool keysFromJson(const std::string& text, std::vector<IniKey>& keys) {
    keys.clear();
    // With exceptions off, malformed text gives a discarded value, which is no array and so ends
    // in false below. The text "[]" is valid and yields no keys.
    const nlohmann::json array = nlohmann::json::parse(text, nullptr, false);
    if (!array.is_array()) {
        return false;
    }
    for (const nlohmann::json& k : array) {
        if (!k.is_array() || k.size() != 3 || !k[0].is_string() || !k[1].is_string() ||
            !k[2].is_string()) {
            // Entries before the bad one are already in `keys`, so the list counts only when the
            // result is true.
            return false;
        }
        keys.push_back({k[0].get<std::string>(), k[1].get<std::string>(), k[2].get<std::string>()});
    }
    return true;
}

}  // namespace qv::linedb
