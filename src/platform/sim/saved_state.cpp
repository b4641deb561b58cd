// SPDX-License-Identifier: Apache-2.0
#include "platform/sim/saved_state.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/durable_file.h"
#include "platform/utf8_path.h"

namespace qv::platform::sim {
namespace {

namespace fs = std::filesystem;

// Turns a station into one string for the disk and back again. Saving builds the whole text in
// memory with serialise and then hands it to replaceFileDurably. Loading goes through parse, which
// checks the text by itself, then fits, which checks it against the station, and only then changes
// any bridge, so a refused file changes none. SavedBridge carries the data between those steps.
// The header is written and compared as a whole line, so changing it makes existing files
// unreadable.
constexpr const char* kHeader = "QV250 sim state 1";

// One bridge as read from the file, where sectors pairs each start address with its content. A
// sector not listed is an erased one.
struct SavedBridge {
    int number = 0;
    bool plugged = false;
    int hub = 0;
    int port = 0;
    std::uint32_t flashBytes = 0;
    std::vector<std::pair<std::uint32_t, std::array<std::uint8_t, NorFlash::kSectorSize>>> sectors;
};

bool allErased(std::span<const std::uint8_t> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0xFF; });
}

// The bridge line states the number of sectors before their bytes follow, so a first pass picks
// the addresses and a second copies the content.
std::string serialise(const StationState& state) {
    std::string out = std::string(kHeader) + "\n";
    std::array<std::uint8_t, NorFlash::kSectorSize> sector{};
    for (const SimBridge& bridge : state.bridges) {
        std::vector<std::uint32_t> kept;
        for (const std::uint32_t start : bridge.flash.storedSectors()) {
            bridge.flash.read(start, sector);
            // A stored sector can still read all 0xFF. Leaving it out loses nothing, because
            // loading erases the chip first.
            if (!allErased(sector)) {
                kept.push_back(start);
            }
        }
        // A relinked bridge on its way back counts as plugged in.
        const bool plugged = bridge.plugged || bridge.returnAtMs.has_value();
        out += "bridge " + std::to_string(bridge.number) + " plugged " + (plugged ? "1" : "0") +
               " hub " + std::to_string(bridge.hub) + " port " + std::to_string(bridge.port) +
               " flash " + std::to_string(bridge.flash.size()) + " sectors " +
               std::to_string(kept.size()) + "\n";
        for (const std::uint32_t start : kept) {
            // Low byte first, whatever the host's byte order: sector 0x12000 is written as 00 20
            // 01 00.
            for (int i = 0; i < 4; ++i) {
                out += static_cast<char>((start >> (8 * i)) & 0xFF);
            }
            bridge.flash.read(start, sector);
            out.append(reinterpret_cast<const char*>(sector.data()), sector.size());
        }
    }
    return out + "end\n";
}

// A cursor over text that mixes lines with raw bytes. A call that fails leaves the position where
// it was, and at_ never passes the end of the text.
class Parser {
  public:
    explicit Parser(std::string text) : text_(std::move(text)) {}

    bool line(std::string& out) {
        const auto end = text_.find('\n', at_);
        // A last line without its newline counts as missing, so a file cut in the middle of "end"
        // is not taken for a complete one.
        if (end == std::string::npos) {
            return false;
        }
        out = text_.substr(at_, end - at_);
        at_ = end + 1;
        return true;
    }
    bool bytes(std::size_t count, std::uint8_t* out) {
        // Compares with what is left rather than adding count to at_, which could overflow. The
        // subtraction cannot wrap because at_ is at most the size.
        if (text_.size() - at_ < count) {
            return false;
        }
        std::memcpy(out, text_.data() + at_, count);
        at_ += count;
        return true;
    }
    bool atEnd() const { return at_ == text_.size(); }

  private:
    std::string text_;
    std::size_t at_ = 0;
};

// Sector content may hold newline bytes. That does no harm, as it is taken by length and line()
// resumes right behind it. On failure, out may already hold the bridges read so far.
bool parse(const std::string& text, std::vector<SavedBridge>& out, std::string& problem) {
    Parser in(text);
    std::string line;
    if (!in.line(line) || line != kHeader) {
        problem = "is not a saved simulated station";
        return false;
    }
    while (in.line(line)) {
        if (line == "end") {
            if (!in.atEnd()) {
                problem = "has bytes after its end";
                return false;
            }
            return true;
        }
        std::istringstream words(line);
        std::string w[6];
        SavedBridge b;
        std::size_t count = 0;
        // Reading plugged as a bool accepts just 0 or 1, and eof() holds only if the count ends
        // the line. The limit on count keeps a damaged number from making the resize below
        // allocate without bound: a 65536-byte flash allows 65536 / 4096 + 1 = 17. The extra one
        // leaves room for a flash that ends in a partial sector.
        if (!(words >> w[0] >> b.number >> w[1] >> b.plugged >> w[2] >> b.hub >> w[3] >> b.port >>
              w[4] >> b.flashBytes >> w[5] >> count) ||
            w[0] != "bridge" || w[1] != "plugged" || w[2] != "hub" || w[3] != "port" ||
            w[4] != "flash" || w[5] != "sectors" || !words.eof() ||
            count > b.flashBytes / NorFlash::kSectorSize + 1) {
            problem = "has a malformed line \"" + line.substr(0, 80) + "\"";
            return false;
        }
        b.sectors.resize(count);
        for (auto& [start, sector] : b.sectors) {
            std::uint8_t address[4];
            if (!in.bytes(4, address) || !in.bytes(sector.size(), sector.data())) {
                problem = "is cut short in bridge " + std::to_string(b.number);
                return false;
            }
            // The top byte is widened before its shift, since as an int it could reach the sign
            // bit.
            start = address[0] | (address[1] << 8) | (address[2] << 16) |
                    (static_cast<std::uint32_t>(address[3]) << 24);
            // Checked against the size in the same record; fits later requires that size to equal
            // the real chip's. For 65536 bytes the last start accepted is 61440.
            if (start % NorFlash::kSectorSize != 0 || start >= b.flashBytes) {
                problem = "has a sector outside the flash of bridge " + std::to_string(b.number);
                return false;
            }
        }
        out.push_back(std::move(b));
    }
    problem = "is cut short (no end line)";
    return false;
}

// Does the saved state fit the station as described now?
bool fits(const StationState& state, const std::vector<SavedBridge>& saved, std::string& problem) {
    std::vector<std::pair<int, int>> taken;
    for (const SavedBridge& b : saved) {
        const std::string name = "bridge " + std::to_string(b.number);
        // Numbers start at 1 and index the vector as number - 1, so this must come before the
        // lookup below.
        if (b.number < 1 || b.number > static_cast<int>(state.bridges.size())) {
            problem = "holds " + name + ", which this station does not have";
            return false;
        }
        const SimBridge& now = state.bridges[static_cast<std::size_t>(b.number - 1)];
        if (now.flash.size() != b.flashBytes) {
            problem = "holds " + name + " with a flash of " + std::to_string(b.flashBytes / 1024) +
                      " KiB; this station gives it " + std::to_string(now.flash.size() / 1024) +
                      " KiB";
            return false;
        }
        // Checked for unplugged bridges too, because loading copies their hub and port as well.
        // The hub test comes first as it guards the index into hubPorts.
        if (b.hub < 1 || b.hub > static_cast<int>(state.hubPorts.size()) || b.port < 1 ||
            b.port > state.hubPorts[static_cast<std::size_t>(b.hub - 1)]) {
            problem = "has " + name + " on hub " + std::to_string(b.hub) + " port " +
                      std::to_string(b.port) + ", which this station does not have";
            return false;
        }
        // Only plugged bridges occupy a port; unplugged ones may name the same place.
        if (b.plugged) {
            const std::pair<int, int> place{b.hub, b.port};
            if (std::find(taken.begin(), taken.end(), place) != taken.end()) {
                problem = "has two bridges plugged into hub " + std::to_string(b.hub) + " port " +
                          std::to_string(b.port);
                return false;
            }
            taken.push_back(place);
        }
    }
    return true;
}

}  // namespace

bool loadSavedState(StationState& state, const std::string& folder, std::string& error) {
    const fs::path file = pathFromUtf8(folder) / kSavedStateFileName;
    const std::string fileName = utf8FromPath(file);
    std::error_code ec;
    if (fs::is_directory(pathFromUtf8(folder), ec)) {
        removeStaleTempFiles(folder);  // leftovers of a save killed before its rename
    } else if (fs::exists(pathFromUtf8(folder), ec)) {
        error = folder + ": the simulated station's state folder is not a folder";
        return false;
    }
    if (!fs::exists(file, ec)) {
        return true;  // a fresh station
    }
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    // An empty file gets past this and is refused by parse for lacking the header.
    if (in.is_open()) {
        text << in.rdbuf();
    }
    if (!in.is_open() || in.bad()) {
        error = fileName + ": cannot be read";
        return false;
    }
    std::vector<SavedBridge> saved;
    std::string problem;
    if (!parse(text.str(), saved, problem) || !fits(state, saved, problem)) {
        error = fileName + ": " + problem +
                " (use another --sim-state folder, or remove the file for fresh chips)";
        return false;
    }
    std::vector<VolumeNotice> unheard;  // nobody listens before the start
    // Every bridge named in the file is pulled out before any is plugged in. Otherwise two that
    // swapped ports would collide: with 1 moving from port 1 to 2 and 2 from port 2 to 1, the
    // first to move would find its port taken.
    for (const SavedBridge& b : saved) {
        SimBridge& bridge = state.bridges[static_cast<std::size_t>(b.number - 1)];
        if (bridge.plugged) {
            state.pullOut(bridge, unheard);
        }
        // Left set, a pending return would make serialise record an unplugged bridge as plugged
        // in.
        bridge.returnAtMs.reset();
        bridge.hub = b.hub;
        bridge.port = b.port;
        // load writes only the sectors it is given, so old content elsewhere would survive without
        // this erase.
        bridge.flash.eraseAll(0, 0);
        for (const auto& [start, sector] : b.sectors) {
            bridge.flash.load(start, sector);
        }
    }
    for (const SavedBridge& b : saved) {
        SimBridge& bridge = state.bridges[static_cast<std::size_t>(b.number - 1)];
        if (b.plugged) {
            if (SimBridge* there = state.pluggedAt(b.hub, b.port); there != nullptr) {
                // A bridge the state does not name sits on that port: it yields.
                state.pullOut(*there, unheard);
            }
            state.plugIn(bridge, unheard);
        }
    }
    state.installPendingUntilMs = 0;
    return true;
}

bool saveState(const StationState& state, const std::string& folder, std::string& error) {
    std::error_code ec;
    // The result is not looked at here: if the folder could not be made, the write below fails and
    // supplies the error.
    fs::create_directories(pathFromUtf8(folder), ec);
    const std::string target = joinUtf8Path(folder, kSavedStateFileName);
    const std::string bytes = serialise(state);
    if (const int failure = replaceFileDurably(target, bytes); failure != 0) {
        error = target + ": cannot be written (" + std::strerror(failure) + ")";
        return false;
    }
    return true;
}

}  // namespace qv::platform::sim
