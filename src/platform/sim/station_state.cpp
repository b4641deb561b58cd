// SPDX-License-Identifier: Apache-2.0
#include "platform/sim/station_state.h"

#include <charconv>
#include <set>

namespace qv::platform::sim {
namespace {

// Keeps the simulated station's bridges, mounted volumes and open-object claims consistent. Path
// and key builders turn numbers into text, and the strict parsers turn paths back into numbers.
// Plugging a bridge in or out changes its volume numbers and queues notices in the caller's list,
// which deliver() later passes to the handler. Sharing works on a multimap of holders by key:
// mayOpen() only asks, so a caller records its claim with addHolder() and takes it back with an
// equal removeHolder().
constexpr const char* kScheme = "sim://";
constexpr const char* kVolumePrefix = "sim://vol/";

// Reads a positive decimal at text[pos...] up to `end` or the text's end.
bool takeNumber(const std::string& text, std::size_t& pos, int& out) {
    const char* first = text.data() + pos;
    const char* last = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(first, last, out);
    // from_chars accepts a minus sign and leading zeros, so both are refused here: "7" passes,
    // "-7", "0" and "07" do not, which leaves each number one spelling. The empty case is tested
    // before *first is read. `pos` moves only on success, but `out` may already be overwritten on
    // failure.
    if (ec != std::errc() || ptr == first || out <= 0 || *first == '0') {
        return false;
    }
    pos += static_cast<std::size_t>(ptr - first);
    return true;
}

bool takeLiteral(const std::string& text, std::size_t& pos, std::string_view literal) {
    if (text.compare(pos, literal.size(), literal) != 0) {
        return false;
    }
    pos += literal.size();
    return true;
}

// A query open (no access rights) claims nothing and is refused only by an
// exclusive holder, as on the Linux back end; so a bridge that another
// program holds open for reading and writing still answers the volume
// lookup. Every other pairing follows the usual share rules, and share 0
// excludes everyone.
bool conflicts(const Holder& held, unsigned access, unsigned share) {
    if (held.access == kAccessNone) {
        return false;
    }
    if (access == kAccessNone) {
        return held.share == kShareNone;
    }
    // Query opens are settled above, so both sides want real access here and one side sharing
    // nothing is enough to refuse.
    if (held.share == kShareNone || share == kShareNone) {
        return true;
    }
    // Sharing must hold in both directions: the holder must allow what the newcomer wants, and the
    // newcomer must allow what the holder already has. A reader sharing only reads therefore
    // blocks a new writer, even one that shares everything.
    if ((access & kAccessRead) && !(held.share & kShareRead)) {
        return true;
    }
    if ((access & kAccessWrite) && !(held.share & kShareWrite)) {
        return true;
    }
    if ((held.access & kAccessRead) && !(share & kShareRead)) {
        return true;
    }
    if ((held.access & kAccessWrite) && !(share & kShareWrite)) {
        return true;
    }
    return false;
}

}  // namespace

std::string hubPathText(int hub) {
    return std::string(kScheme) + "hub" + std::to_string(hub);
}

std::string diskPathText(int hub, int port, int disk) {
    return hubPathText(hub) + "/port" + std::to_string(port) + "/disk" + std::to_string(disk);
}

std::string parentIdText(int bridge) {
    return "sim-usb-bridge" + std::to_string(bridge);
}

std::string volumeRootText(int rootNumber) {
    return std::string(kVolumePrefix) + std::to_string(rootNumber);
}

bool parseHubPath(const std::string& path, int& hub) {
    std::size_t pos = 0;
    // The final position test refuses trailing text, so a disk path is not taken for its hub.
    return takeLiteral(path, pos, kScheme) && takeLiteral(path, pos, "hub") &&
           takeNumber(path, pos, hub) && pos == path.size();
}

bool parseDiskPath(const std::string& path, int& hub, int& port, int& disk) {
    std::size_t pos = 0;
    return takeLiteral(path, pos, kScheme) && takeLiteral(path, pos, "hub") &&
           takeNumber(path, pos, hub) && takeLiteral(path, pos, "/port") &&
           takeNumber(path, pos, port) && takeLiteral(path, pos, "/disk") &&
           takeNumber(path, pos, disk) && pos == path.size();
}

bool parseVolumePath(const std::string& path, int& rootNumber, std::string& fileName) {
    std::size_t pos = 0;
    if (!takeLiteral(path, pos, kVolumePrefix) || !takeNumber(path, pos, rootNumber)) {
        return false;
    }
    fileName.clear();
    if (pos == path.size()) {
        return true;
    }
    if (path[pos] != '/' || pos + 1 == path.size()) {
        return false;
    }
    fileName = path.substr(pos + 1);
    // One flat folder: the scratch files live in the root.
    return fileName.find('/') == std::string::npos && fileName != "." && fileName != "..";
}

std::string diskKey(int bridge, int disk) {
    // The prefix keeps a disk, its volume and its files apart in the one holder map, so a claim on
    // one is not seen when another is checked.
    return "disk:" + std::to_string(bridge) + ":" + std::to_string(disk);
}

std::string volumeKey(int bridge, int disk) {
    return "volume:" + std::to_string(bridge) + ":" + std::to_string(disk);
}

std::string fileKeyOf(int bridge, int disk, const std::string& foldedName) {
    // The name comes last, so a colon inside it cannot be confused with the separators before it.
    return "file:" + std::to_string(bridge) + ":" + std::to_string(disk) + ":" + foldedName;
}

void StationState::update(std::vector<VolumeNotice>& notices) {
    std::uint64_t now = 0;
    bool haveNow = false;
    for (SimBridge& bridge : bridges) {
        if (!bridge.returnAtMs || bridge.plugged) {
            continue;
        }
        // The clock is read once, and only when some bridge waits to return, so all bridges in one
        // pass are judged against the same time.
        if (!haveNow) {
            now = nowMs();
            haveNow = true;
        }
        if (now < *bridge.returnAtMs) {
            continue;
        }
        // Cleared before the port is checked: if another bridge now occupies the port, this return
        // is used up and not tried again on the next update.
        bridge.returnAtMs.reset();
        if (pluggedAt(bridge.hub, bridge.port) == nullptr) {
            plugIn(bridge, notices);
        }
    }
}

void StationState::plugIn(SimBridge& bridge, std::vector<VolumeNotice>& notices) {
    bridge.plugged = true;
    bridge.returnAtMs.reset();
    // Root numbers are unique across all bridges, so those in use everywhere are collected first.
    std::set<int> taken;
    for (const SimBridge& other : bridges) {
        for (const SimDisk& disk : other.disks) {
            if (disk.rootNumber != 0) {
                taken.insert(disk.rootNumber);
            }
        }
    }
    for (SimDisk& disk : bridge.disks) {
        int number = 1;
        // Each disk takes the lowest free number: with 1 and 3 in use, two disks get 2 and 4.
        // Inserting the number at once keeps the next disk from taking it too.
        while (taken.count(number) != 0) {
            ++number;
        }
        taken.insert(number);
        disk.rootNumber = number;
        notices.push_back({true, volumeRootText(number)});
    }
    installPendingUntilMs = nowMs() + installMs;
}

void StationState::pullOut(SimBridge& bridge, std::vector<VolumeNotice>& notices) {
    bridge.plugged = false;
    ++bridge.generation;
    // A relink must set its return time after this call, since any earlier one is dropped here.
    bridge.returnAtMs.reset();
    for (SimDisk& disk : bridge.disks) {
        if (disk.rootNumber != 0) {
            // The notice text needs the root number, so it is built before the number is cleared.
            notices.push_back({false, volumeRootText(disk.rootNumber)});
            disk.rootNumber = 0;
        }
    }
}

SimBridge* StationState::bridgeByNumber(int number) {
    if (number < 1 || number > static_cast<int>(bridges.size())) {
        return nullptr;
    }
    // Relies on the bridges being stored in number order, with bridge 1 at index 0.
    return &bridges[static_cast<std::size_t>(number - 1)];
}

SimBridge* StationState::pluggedAt(int hub, int port) {
    for (SimBridge& bridge : bridges) {
        if (bridge.plugged && bridge.hub == hub && bridge.port == port) {
            return &bridge;
        }
    }
    return nullptr;
}

SimBridge* StationState::pluggedByParentId(const std::string& parentId) {
    for (SimBridge& bridge : bridges) {
        if (bridge.plugged && parentIdText(bridge.number) == parentId) {
            return &bridge;
        }
    }
    return nullptr;
}

SimDisk* StationState::diskAtRoot(const std::string& root, SimBridge** owner) {
    int number = 0;
    std::string name;
    if (!parseVolumePath(root, number, name) || !name.empty()) {
        return nullptr;
    }
    for (SimBridge& bridge : bridges) {
        for (SimDisk& disk : bridge.disks) {
            // Parsed numbers start at 1, so an unmounted disk, whose number is 0, cannot match.
            if (disk.rootNumber == number) {
                if (owner != nullptr) {
                    *owner = &bridge;
                }
                return &disk;
            }
        }
    }
    return nullptr;
}

PlatformError StationState::mayOpen(const std::string& key, unsigned access, unsigned share,
                                    bool heldOpen) const {
    // Stands for another program that reads and writes while sharing both. A read open that shares
    // only reads is refused, because the phantom also writes; a query open passes.
    const Holder phantom{kAccessRead | kAccessWrite, kShareRead | kShareWrite};
    if (heldOpen && conflicts(phantom, access, share)) {
        return kErrorSharingViolation;
    }
    auto [first, last] = holders.equal_range(key);
    for (auto it = first; it != last; ++it) {
        if (conflicts(it->second, access, share)) {
            return kErrorSharingViolation;
        }
    }
    return kSuccess;
}

void StationState::addHolder(const std::string& key, Holder holder) {
    holders.emplace(key, holder);
}

void StationState::removeHolder(const std::string& key, Holder holder) {
    auto [first, last] = holders.equal_range(key);
    for (auto it = first; it != last; ++it) {
        // Equal holders are interchangeable, so exactly one entry goes: if two handles opened with
        // the same rights, the other stays counted. Returning at once also avoids advancing the
        // erased iterator.
        if (it->second.access == holder.access && it->second.share == holder.share) {
            holders.erase(it);
            return;
        }
    }
}

bool StationState::hasHolders(const std::string& key) const {
    return holders.count(key) != 0;
}

void StationState::deliver(const std::vector<VolumeNotice>& notices) {
    if (notices.empty()) {
        return;
    }
    // Counts notices even when no handler is set.
    noticesRaised.fetch_add(notices.size());
    std::function<void(const VolumeNotice&)> handler;
    {
        std::lock_guard<std::mutex> lock(handlerMutex);
        // The handler is copied so that it runs without handlerMutex held and may itself cause a
        // new delivery. A handler replaced meanwhile can still receive this batch.
        handler = noticeHandler;
    }
    if (handler) {
        for (const VolumeNotice& notice : notices) {
            handler(notice);
        }
    }
}

}  // namespace qv::platform::sim
