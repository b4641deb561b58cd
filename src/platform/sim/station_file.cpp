// SPDX-License-Identifier: Apache-2.0
#include "platform/sim/station_file.h"

#include <array>
#include <cstdlib>
#include <map>
#include <sstream>
#include <vector>

#include "platform/regular_file.h"
#include "platform/sim/station_file_syntax.h"
#include "platform/text_codec.h"

namespace qv::platform::sim {
namespace {

using namespace station_file_syntax;

// Reads the value of one key with the checks its kind needs.
class Reader {
  public:
    // Keeps references to the entry and the problem list, so a Reader must not outlive either. The
    // loops here build one per key and drop it after that key.
    Reader(const Entry& entry, Problems& problems) : entry_(entry), problems_(problems) {}

    // Parses into a 64-bit local and stores to out only once the range check has passed, so a
    // refused value leaves the field at its earlier setting. The cast loses nothing as long as the
    // caller's max fits T. With limits 1 and 32, "33" is reported as "33 is outside 1 to 32".
    template <typename T>
    void number(T& out, std::uint64_t min, std::uint64_t max) {
        std::uint64_t v = 0;
        if (!parseUnsigned(entry_.value, v)) {
            fail("\"" + entry_.value + "\" is not a whole number");
        } else if (v < min || v > max) {
            fail(entry_.value + " is outside " + std::to_string(min) + " to " +
                 std::to_string(max));
        } else {
            out = static_cast<T>(v);
        }
    }
    void flag(bool& out) {
        if (entry_.value == "0" || entry_.value == "1") {
            out = entry_.value == "1";
        } else {
            fail("\"" + entry_.value + "\" is not 0 or 1");
        }
    }
    void speed(double& out) {
        char* end = nullptr;
        const double v = std::strtod(entry_.value.c_str(), &end);
        // The range keeps every transfer time of the model finite and whole.
        if (entry_.value.empty() || end != entry_.value.c_str() + entry_.value.size() ||
            !(v >= kMinDiskMBps && v <= kMaxDiskMBps)) {
            fail("\"" + entry_.value + "\" is not a speed from 0.001 to 100000 MB/s");
        } else {
            out = v;
        }
    }
    // A speed, or 0 for a link without a shared limit.
    void linkSpeed(double& out) {
        // Zero lies below the smallest accepted speed, so it needs its own test before parsing.
        // The comparison is on the text, which means "0" is the one spelling of no limit and "0.0"
        // is refused by the range check below.
        if (entry_.value == "0") {
            out = 0.0;
            return;
        }
        char* end = nullptr;
        const double v = std::strtod(entry_.value.c_str(), &end);
        if (entry_.value.empty() || end != entry_.value.c_str() + entry_.value.size() ||
            !(v >= kMinDiskMBps && v <= kMaxDiskMBps)) {
            fail("\"" + entry_.value + "\" is not 0 or a speed from 0.001 to 100000 MB/s");
        } else {
            out = v;
        }
    }
    // Reports under this entry's key and line but does not stop the parse. The caller carries on,
    // and since Problems keeps the first message, a later failure on the same key does no harm.
    void fail(const std::string& what) { problems_.report(entry_.line, entry_.key, what); }
    const std::string& value() const { return entry_.value; }

  private:
    const Entry& entry_;
    Problems& problems_;
};

// Turns one fail argument into a rule, and writes rule only when every part is valid. For
// "<command>:3-5:31" the rule covers first 3 to last 5 with error 31; with "3" in place of "3-5",
// both first and last become 3.
bool parseFailRule(const std::string& text, FailRule& rule) {
    // <command>:<n>[-<m>]:<error>
    const auto c1 = text.find(':');
    // When there is no first colon the search starts at npos and finds nothing, so c1 + 1 is not
    // computed from npos, where it would wrap to 0.
    const auto c2 = text.find(':', c1 == std::string::npos ? c1 : c1 + 1);
    if (c1 == std::string::npos || c2 == std::string::npos) {
        return false;
    }
    const auto kind = vendorKindByName(text.substr(0, c1));
    if (!kind) {
        return false;
    }
    const std::string range = text.substr(c1 + 1, c2 - c1 - 1);
    const auto dash = range.find('-');
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    std::uint64_t error = 0;
    // Without a dash, substr(0, npos) yields the whole range, so the single-number form goes
    // through the same call. A half-open range such as "3-" or "-5" is refused because
    // parseUnsigned rejects empty text. The error code is read as decimal, and a third colon ends
    // up in it and makes it fail.
    if (!parseUnsigned(range.substr(0, dash), first) ||
        (dash != std::string::npos && !parseUnsigned(range.substr(dash + 1), last)) ||
        !parseUnsigned(text.substr(c2 + 1), error)) {
        return false;
    }
    if (dash == std::string::npos) {
        last = first;
    }
    // Counting starts at 1 and an error of 0 is refused. The upper bounds keep the casts to 32
    // bits below from cutting off digits.
    if (first == 0 || last < first || last > 0xFFFFFFFFu || error == 0 || error > 0xFFFFFFFFu) {
        return false;
    }
    rule = {*kind, static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(last),
            static_cast<PlatformError>(error)};
    return true;
}

// Splits the value at commas and handles the items one by one, starting from an empty plan. Fail
// rules add up, while a repeated single-value fault overwrites the earlier one. On a bad item the
// plan stays half filled, which is harmless because the reported problem makes parseStationText
// discard the whole description.
void readFaults(Reader& r, FaultPlan& faults) {
    faults = {};
    std::string item;
    std::istringstream list(r.value());
    while (std::getline(list, item, ',')) {
        item = trim(item);
        // Empty items are skipped, so an empty value or a trailing comma means no further faults
        // and is not an error.
        if (item.empty()) {
            continue;
        }
        const auto equals = item.find('=');
        // With no '=' in the item, substr(0, npos) returns all of it, so a bare fault name needs
        // no separate path. Names are compared in upper case, which makes them case-insensitive.
        const std::string name = asciiUpper(trim(item.substr(0, equals)));
        const std::string arg = equals == std::string::npos ? "" : trim(item.substr(equals + 1));
        const bool hasArg = equals != std::string::npos;
        std::uint64_t n = 0;
        // A missing, malformed or too large number makes this condition false, and the item then
        // falls through to the last branch, where it is refused. The other faults that take one
        // plain number work the same way.
        if (name == "UNPLUG-AFTER" && parseUnsigned(arg, n) && n <= 0xFFFFFFFFu) {
            faults.unplugAfter = static_cast<std::uint32_t>(n);
        } else if (name == "FAIL" && hasArg) {
            FailRule rule;
            if (!parseFailRule(arg, rule)) {
                r.fail("\"" + item + "\" is not fail=<command>:<n>[-<m>]:<error code>");
                return;
            }
            faults.fails.push_back(rule);
        } else if (name == "CORRUPT-WRITE" && hasArg) {
            const auto dash = arg.find('-');
            std::uint64_t first = 0;
            std::uint64_t last = 0;
            // Both ends are required here, unlike in a fail rule, and each may be decimal or 0x
            // hexadecimal. For example 0x1000-0x1FFF gives 4096 to 8191. Blanks around the dash
            // are not trimmed and make the number invalid.
            if (dash == std::string::npos || !parseAddress(arg.substr(0, dash), first) ||
                !parseAddress(arg.substr(dash + 1), last) || last < first || last > 0xFFFFFFFFu) {
                r.fail("\"" + item + "\" is not corrupt-write=<first>-<last>");
                return;
            }
            faults.corruptFirst = static_cast<std::uint32_t>(first);
            faults.corruptLast = static_cast<std::uint32_t>(last);
        } else if (name == "BUSY-FOREVER" && !hasArg) {
            faults.busyForever = true;
        } else if (name == "STATUS-FAIL" && !hasArg) {
            faults.statusFail = true;
        } else if (name == "EJECT-REFUSE" && parseUnsigned(arg, n) && n <= 0xFFFFFFFFu) {
            faults.ejectRefuse = static_cast<std::uint32_t>(n);
        } else if (name == "DISK-READ-ERROR-AFTER" && parseUnsigned(arg, n) && n <= 0xFFFFFFFFu) {
            faults.diskReadErrorAfterMiB = static_cast<std::uint32_t>(n);
        } else {
            r.fail("\"" + item + "\" is not a fault this station knows");
            return;
        }
    }
}

// Keeps the trailing slash so that a relative name can simply be appended: "stations/a.ini" gives
// "stations/". A name without a slash gives an empty string, which leaves the appended path
// relative to the working directory.
std::string folderOf(const std::string& file) {
    const auto slash = file.find_last_of('/');
    return slash == std::string::npos ? std::string{} : file.substr(0, slash + 1);
}

// Reads a flash image of at most `limit` bytes (never more than limit + 1,
// so a file that grows meanwhile cannot exhaust memory). "" on success, else
// the reason.
std::string readImage(const std::string& path, std::size_t limit, std::vector<std::uint8_t>& out) {
    switch (readRegularFile(path, limit + 1, out)) {
        case RegularFileRead::kRead:
            break;
        case RegularFileRead::kNotRegular:
            return "\"" + path + "\" is not a regular file";
        case RegularFileRead::kCannotOpen:
        case RegularFileRead::kReadFailed:
            return "cannot read \"" + path + "\"";
    }
    // The read was allowed one byte more than the limit, so a size above the limit shows that the
    // file is too large without reading the rest. A file of exactly limit bytes passes.
    if (out.size() > limit) {
        out.clear();
        return "\"" + path + "\" holds more than the flash's " + std::to_string(limit) + " bytes";
    }
    return "";
}

// Goes over the entries twice. The first pass finds Hubs, because the per-hub vectors must have
// their size before any Hub<n> key is stored, and the file may list those keys in any order.
void readStation(const Section& section, StationDescription& setup, Problems& problems) {
    bool haveHubs = false;
    std::uint32_t hubs = 0;
    for (const Entry& e : section.entries) {
        Reader r(e, problems);
        if (equalsIgnoreAsciiCase(e.key, "Hubs")) {
            // If this value is refused, hubs stays 0 and the vectors below are empty. Every valid
            // Hub<n> number is then above hubs, so the second pass does not index them.
            r.number(hubs, 1, 32);
            haveHubs = true;
        }
    }
    if (!haveHubs) {
        problems.report(section.line, "Hubs", "missing in [Station]");
        return;
    }
    // Defaults for hubs that have no keys of their own: 4 ports and 0, meaning no shared upstream
    // limit.
    setup.hubPorts.assign(hubs, 4);
    setup.hubUpstreamMBps.assign(hubs, 0.0);
    setup.installMs = 0;
    for (const Entry& e : section.entries) {
        Reader r(e, problems);
        int n = 0;
        if (equalsIgnoreAsciiCase(e.key, "Hubs")) {
            continue;
        } else if (const NameNumber named = numbered(e.key, "Hub", "Ports", n);
                   named != NameNumber::kAbsent) {
            if (named == NameNumber::kInvalid) {
                r.fail(notANumber(e.key, "Hub", "Ports", hubs));
            } else if (n > static_cast<int>(hubs)) {
                r.fail("the station has " + std::to_string(hubs) + " hubs");
            } else {
                // The index is in range because a kValid name has n of at least 1 and the branch
                // before refused n above hubs. Hub1Ports sets element 0.
                r.number(setup.hubPorts[static_cast<std::size_t>(n - 1)], 1, 127);
            }
        } else if (const NameNumber link = numbered(e.key, "Hub", "UpstreamMBps", n);
                   link != NameNumber::kAbsent) {
            if (link == NameNumber::kInvalid) {
                r.fail(notANumber(e.key, "Hub", "UpstreamMBps", hubs));
            } else if (n > static_cast<int>(hubs)) {
                r.fail("the station has " + std::to_string(hubs) + " hubs");
            } else {
                r.linkSpeed(setup.hubUpstreamMBps[static_cast<std::size_t>(n - 1)]);
            }
        } else if (equalsIgnoreAsciiCase(e.key, "InstallMs")) {
            r.number(setup.installMs, 0, 600000);
        } else {
            r.fail("not a key of [Station]");
        }
    }
}

// Tries each known field name as the suffix, so "disk2sizemib" gives k = 2 and field "SizeMiB".
// The field is returned in the table's spelling, which lets readDiskField compare it exactly. A
// new disk key must be added both here and there.
NameNumber diskKey(const std::string& key, int& k, std::string& field) {
    static const char* const kFields[] = {"Label",         "FileSystem",    "SizeMiB",
                                          "ReadMBps",      "WriteMBps",     "Partitioned",
                                          "CaseSensitive", "WriteProtected"};
    for (const char* f : kFields) {
        if (const NameNumber named = numbered(key, "Disk", f, k); named != NameNumber::kAbsent) {
            field = f;
            return named;
        }
    }
    return NameNumber::kAbsent;
}

// Expects field in the spelling of diskKey's table. caseGiven records that the file set the case
// rule itself, so that takeBridgeDisks does not replace it with the file system's default.
void readDiskField(Reader& r, const std::string& field, DiskDescription& disk, bool& caseGiven) {
    if (field == "Label") {
        disk.label = r.value();
    } else if (field == "FileSystem") {
        static const char* const kNames[] = {"FAT32", "exFAT", "NTFS", "ext4"};
        bool known = false;
        for (const char* name : kNames) {
            if (equalsIgnoreAsciiCase(r.value(), name)) {
                // Stores the table's spelling, not the user's, so "EXT4" becomes "ext4".
                // takeBridgeDisks relies on this when it compares with "ext4" exactly.
                disk.fileSystem = name;
                known = true;
            }
        }
        if (equalsIgnoreAsciiCase(r.value(), "none")) {
            disk.fileSystem.clear();
            known = true;
        }
        if (!known) {
            r.fail("\"" + r.value() + "\" is not FAT32, exFAT, NTFS, ext4 or none");
        }
    } else if (field == "SizeMiB") {
        // The upper limit is 16777216 MiB, which is 16 TiB.
        r.number(disk.sizeMiB, 0, std::uint64_t{16} * 1024 * 1024);
    } else if (field == "ReadMBps") {
        r.speed(disk.readMBps);
    } else if (field == "WriteMBps") {
        r.speed(disk.writeMBps);
    } else if (field == "Partitioned") {
        r.flag(disk.partitioned);
    } else if (field == "CaseSensitive") {
        r.flag(disk.caseSensitive);
        caseGiven = true;
    } else if (field == "WriteProtected") {
        r.flag(disk.writeProtected);
    }
}

// What the keys of one [Bridge<n>] section said beyond the bridge's own
// fields: which were given, where, and the disks before their count is known.
struct BridgeKeys {
    bool haveHub = false;
    bool havePort = false;
    int portLine = 0;
    // These two point into the section's entries, so the section list must stay in place while the
    // bridge is read.
    const Entry* imageEntry = nullptr;
    const Entry* disksEntry = nullptr;
    std::array<DiskDescription, 4> disks{};
    std::array<bool, 4> caseGiven{};
    // 0 means that no key named this disk, which works because line numbers start at 1.
    std::array<int, 4> firstDiskLine{};
    std::uint32_t diskCount = 1;
};

// One key of the bridge itself (not of a disk); false when the key is none
// of them.
bool readBridgeOwnKey(Reader& r, const Entry& e, const StationDescription& station,
                      BridgeDescription& bridge, BridgeKeys& keys) {
    const std::string& key = e.key;
    if (equalsIgnoreAsciiCase(key, "Hub")) {
        // The range depends on the hub count, so [Station] must have been read before any bridge.
        // parseStationText sees to that wherever the section stands in the file.
        r.number(bridge.hub, 1, station.hubPorts.size());
        keys.haveHub = true;
    } else if (equalsIgnoreAsciiCase(key, "Port")) {
        r.number(bridge.port, 1, 127);
        keys.havePort = true;
        keys.portLine = e.line;
    } else if (equalsIgnoreAsciiCase(key, "Link")) {
        if (e.value == "3" || equalsIgnoreAsciiCase(e.value, "USB3.0")) {
            bridge.link = UsbLink::kUsb3;
        } else if (e.value == "2" || equalsIgnoreAsciiCase(e.value, "USB2.0")) {
            bridge.link = UsbLink::kUsb2;
        } else if (e.value == "1" || equalsIgnoreAsciiCase(e.value, "USB1.1")) {
            bridge.link = UsbLink::kUsb11;
        } else {
            r.fail("\"" + e.value + "\" is not 1, 2, 3, USB1.1, USB2.0 or USB3.0");
        }
    } else if (equalsIgnoreAsciiCase(key, "Twin")) {
        r.flag(bridge.superSpeedTwin);
    } else if (equalsIgnoreAsciiCase(key, "ModelCode")) {
        std::uint64_t code = 0;
        // Read as hexadecimal with or without 0x, so "1234" means 0x1234, which is 4660.
        if (!parseUnsigned(e.value, code, 16) || code > 0xFFFF) {
            r.fail("\"" + e.value + "\" is not a 16-bit hexadecimal code");
        } else {
            bridge.modelCode = static_cast<std::uint16_t>(code);
        }
    } else if (equalsIgnoreAsciiCase(key, "Name")) {
        if (e.value.size() > 8) {
            r.fail("\"" + e.value + "\" is longer than 8 characters");
        } else {
            bridge.name = e.value;
        }
    } else if (equalsIgnoreAsciiCase(key, "FlashKiB")) {
        r.number(bridge.flashKiB, 4, 65536);
        // After a refused number this tests the earlier value of the field; a second report is
        // then ignored because the first problem is kept.
        if (bridge.flashKiB % 4 != 0) {
            r.fail("the flash is made of 4 KiB sectors");
        }
    } else if (equalsIgnoreAsciiCase(key, "FlashImage")) {
        // Only remembered here, because the size limit comes from FlashKiB, which may stand
        // further down in the section. readBridge loads the image once all keys are read.
        keys.imageEntry = &e;
    } else if (equalsIgnoreAsciiCase(key, "EraseAllMs")) {
        r.number(bridge.eraseAllMs, 0, 3600000);
    } else if (equalsIgnoreAsciiCase(key, "EraseSectorMs")) {
        r.number(bridge.eraseSectorMs, 0, 3600000);
    } else if (equalsIgnoreAsciiCase(key, "CommandMs")) {
        r.number(bridge.commandMs, 0, 60000);
    } else if (equalsIgnoreAsciiCase(key, "RelinkMs")) {
        r.number(bridge.relinkMs, 0, 3600000);
    } else if (equalsIgnoreAsciiCase(key, "Disks")) {
        r.number(keys.diskCount, 1, 4);
        keys.disksEntry = &e;
    } else if (equalsIgnoreAsciiCase(key, "HeldOpen")) {
        r.flag(bridge.heldOpen);
    } else if (equalsIgnoreAsciiCase(key, "Plugged")) {
        r.flag(bridge.plugged);
    } else if (equalsIgnoreAsciiCase(key, "Faults")) {
        readFaults(r, bridge.faults);
    } else {
        // False hands the key on to the Disk<k><field> match in readBridgeKeys. A key of the
        // bridge with a bad value still returns true, since its problem is already reported.
        return false;
    }
    return true;
}

// A Disk<k><field> key; the disk waits in keys until Disks is known.
void readBridgeDiskKey(Reader& r, const Entry& e, NameNumber named, int k, const std::string& field,
                       BridgeKeys& keys) {
    if (named == NameNumber::kInvalid) {
        r.fail(notANumber(e.key, "Disk", field, keys.disks.size()));
        return;
    }
    if (k > 4) {
        r.fail("a bridge has at most 4 disks");
        return;
    }
    const auto i = static_cast<std::size_t>(k - 1);
    // Keeps the first line that mentions this disk, so that a disk past the count is reported
    // where it first appears.
    if (keys.firstDiskLine[i] == 0) {
        keys.firstDiskLine[i] = e.line;
    }
    readDiskField(r, field, keys.disks[i], keys.caseGiven[i]);
}

// Tries each key as one of the bridge's own and then as a disk key; what matches neither is
// refused. It does not stop at a problem, so the caller must check problems before using the
// fields.
void readBridgeKeys(const Section& section, const StationDescription& station,
                    BridgeDescription& bridge, BridgeKeys& keys, Problems& problems) {
    for (const Entry& e : section.entries) {
        Reader r(e, problems);
        if (readBridgeOwnKey(r, e, station, bridge, keys)) {
            continue;
        }
        int k = 0;
        std::string field;
        if (const NameNumber named = diskKey(e.key, k, field); named != NameNumber::kAbsent) {
            readBridgeDiskKey(r, e, named, k, field, keys);
        } else {
            r.fail("not a key of a [Bridge<n>] section");
        }
    }
}

// Hub and Port are given and the port exists on that hub.
bool bridgePlaceValid(const Section& section, const StationDescription& station,
                      const BridgeDescription& bridge, const BridgeKeys& keys, Problems& problems) {
    if (!keys.haveHub) {
        problems.report(section.line, "Hub", "missing in [" + section.name + "]");
    }
    if (!keys.havePort) {
        problems.report(section.line, "Port", "missing in [" + section.name + "]");
    }
    if (!keys.haveHub || !keys.havePort) {
        return false;
    }
    // Needs a hub number that passed its range check, since it becomes an index. readBridge
    // ensures this by testing problems.any() before the call.
    const int ports = station.hubPorts[static_cast<std::size_t>(bridge.hub - 1)];
    if (bridge.port > ports) {
        problems.report(
            keys.portLine, "Port",
            "hub " + std::to_string(bridge.hub) + " has " + std::to_string(ports) + " ports");
        return false;
    }
    return true;
}

// The first Disks disks become the bridge's; a key of a disk past them is
// an error. A disk whose case rule is not given follows its file system.
bool takeBridgeDisks(const BridgeKeys& keys, BridgeDescription& bridge, Problems& problems) {
    // With Disks = 2 this looks at elements 2 and 3, so any Disk3 or Disk4 key is refused instead
    // of being silently dropped.
    for (std::size_t i = keys.diskCount; i < keys.disks.size(); ++i) {
        if (keys.firstDiskLine[i] != 0) {
            problems.report(
                keys.firstDiskLine[i], "Disk" + std::to_string(i + 1),
                "the bridge has " + std::to_string(keys.diskCount) +
                    (keys.disksEntry ? " disks (Disks)" : " disk (Disks is 1 unless given)"));
            return false;
        }
    }
    bridge.disks.assign(keys.disks.begin(), keys.disks.begin() + keys.diskCount);
    for (std::size_t i = 0; i < keys.diskCount; ++i) {
        if (!keys.caseGiven[i]) {
            // Runs after all keys are read, so CaseSensitive and FileSystem may come in either
            // order. Of the file systems the station file accepts, ext4 is the one that defaults
            // to case-sensitive.
            bridge.disks[i].caseSensitive = bridge.disks[i].fileSystem == "ext4";
        }
    }
    return true;
}

// FlashImage names a file relative to the station file's folder.
void readFlashImage(const Entry& imageEntry, const std::string& fileName, BridgeDescription& bridge,
                    Problems& problems) {
    Reader r(imageEntry, problems);
    std::string path = imageEntry.value;
    if (!path.empty() && path[0] != '/') {
        path = folderOf(fileName) + path;
    }
    // flashKiB is at most 65536, so the limit is at most 64 MiB. An image shorter than the flash
    // is accepted and kept at its own length, without padding.
    if (const std::string problem =
            readImage(path, std::size_t{bridge.flashKiB} * 1024, bridge.flashImage);
        !problem.empty()) {
        bridge.flashImage.clear();
        r.fail(problem);
    }
}

void readBridge(const Section& section, const std::string& fileName,
                const StationDescription& station, BridgeDescription& bridge, Problems& problems) {
    BridgeKeys keys;
    keys.portLine = section.line;
    readBridgeKeys(section, station, bridge, keys, problems);
    // The order matters: range problems are ruled out first, then hub and port are checked against
    // the station, and the disks are taken last. An image is not opened for a bridge that has
    // already failed.
    if (problems.any() || !bridgePlaceValid(section, station, bridge, keys, problems) ||
        !takeBridgeDisks(keys, bridge, problems)) {
        return;
    }
    if (keys.imageEntry != nullptr) {
        readFlashImage(*keys.imageEntry, fileName, bridge, problems);
    }
}

}  // namespace

// Collects the sections first, then reads [Station], then the bridges in number order, building
// everything in a local description. Any problem ends with its message in error and out untouched.
bool parseStationText(const std::string& text, const std::string& fileName, StationDescription& out,
                      std::string& error) {
    Problems problems(fileName);
    std::vector<Section> sections;
    if (!splitSections(text, sections, problems)) {
        error = problems.message();
        return false;
    }
    StationDescription setup;
    const Section* station = nullptr;
    // Ordered by bridge number, so the loop below meets the bridges as 1, 2, 3 whatever their
    // order in the file. The pointers stay valid because sections is not changed after the split.
    std::map<int, const Section*> bridgeSections;
    for (const Section& s : sections) {
        int n = 0;
        if (equalsIgnoreAsciiCase(s.name, "Station")) {
            station = &s;
        } else if (const NameNumber named = numbered(s.name, "Bridge", "", n);
                   named != NameNumber::kAbsent) {
            // n is set only for a valid number, so the invalid case is tested first.
            if (named == NameNumber::kInvalid || n > kMaxBridges) {
                problems.report(
                    s.line, "[" + s.name + "]",
                    named == NameNumber::kInvalid
                        ? notANumber(s.name, "Bridge", "", kMaxBridges)
                        : "a station has at most " + std::to_string(kMaxBridges) + " bridges");
                error = problems.message();
                return false;
            }
            // No section can overwrite another here: splitSections refuses repeated names
            // regardless of case, and numbered refuses leading zeros, so [Bridge1] and [Bridge01]
            // cannot both arrive as 1.
            bridgeSections[n] = &s;
        } else {
            problems.report(s.line, "[" + s.name + "]", "not a section of a station file");
            error = problems.message();
            return false;
        }
    }
    if (station == nullptr) {
        problems.report(1, "[Station]", "missing");
        error = problems.message();
        return false;
    }
    readStation(*station, setup, problems);
    int expected = 1;
    std::map<std::pair<int, int>, const Section*> taken;
    for (const auto& [n, section] : bridgeSections) {
        // Also catches a problem left by readStation, so no bridge is read against a station with
        // bad hub data.
        if (problems.any()) {
            break;
        }
        // With [Bridge1] and [Bridge3], the second round expects 2 but gets 3, and the message
        // names [Bridge2] as missing.
        if (n != expected) {
            problems.report(section->line, "[" + section->name + "]",
                            "bridges are numbered 1, 2, ... without gaps; [Bridge" +
                                std::to_string(expected) + "] is missing");
            break;
        }
        ++expected;
        BridgeDescription bridge;
        readBridge(*section, fileName, setup, bridge, problems);
        if (problems.any()) {
            break;
        }
        // Each hub and port pair may hold one bridge. The map keeps the section that took the
        // place so the message can name it.
        const auto place = std::make_pair(bridge.hub, bridge.port);
        if (auto other = taken.find(place); other != taken.end()) {
            problems.report(section->line, "Port",
                            "[" + other->second->name + "] is on hub " +
                                std::to_string(bridge.hub) + " port " +
                                std::to_string(bridge.port) + " already");
            break;
        }
        taken[place] = section;
        setup.bridges.push_back(std::move(bridge));
    }
    if (problems.any()) {
        error = problems.message();
        return false;
    }
    out = std::move(setup);
    return true;
}

// Reads the bytes under a size limit and leaves the parsing to parseStationText, passing path as
// the file name so that relative flash images are found beside the station file.
bool loadStationFile(const std::string& path, StationDescription& out, std::string& error) {
    // 256 bridges with every key set stay well under 1 MiB; anything far larger
    // (or a device like /dev/zero) is not a station file.
    constexpr std::size_t kLargestStationFile = 4u << 20;
    std::vector<std::uint8_t> bytes;
    switch (readRegularFile(path, kLargestStationFile + 1, bytes)) {
        case RegularFileRead::kRead:
            break;
        case RegularFileRead::kNotRegular:
            error = path + ": is not a regular file";
            return false;
        case RegularFileRead::kCannotOpen:
        case RegularFileRead::kReadFailed:
            error = path + ": cannot be read";
            return false;
    }
    // One byte past the limit was requested, so a file of exactly 4194304 bytes passes and a
    // larger one is detected without being read whole.
    if (bytes.size() > kLargestStationFile) {
        error = path + ": holds more than " + std::to_string(kLargestStationFile) +
                " bytes, too large for a station file";
        return false;
    }
    return parseStationText(std::string(bytes.begin(), bytes.end()), path, out, error);
}

}  // namespace qv::platform::sim
