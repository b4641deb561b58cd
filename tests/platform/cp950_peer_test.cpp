// SPDX-License-Identifier: Apache-2.0
// The peer comparison: what Windows' conversions and profile functions (as
// Wine implements them) make of CP950 text, against the station's codec and
// INI engine. The probe's output comes from tests/platform/peer/run_peer.sh;
// without it these tests are skipped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ini_store.h"
#include "platform/text_codec.h"

namespace qv::platform {
namespace {

// An unset variable comes back as "", since building a string from a null pointer is undefined.
// The tests below take "" as the cue to skip.
std::string peerDir() {
    const char* dir = std::getenv("QV_CP950_PEER_DIR");
    return dir ? dir : "";
}

// "NAME HHHH HHHH ..." -> NAME and the numbers.
std::vector<unsigned> numbersOf(const std::string& line, std::string& name) {
    // The first word goes to name and the rest are read as hex. A line with a name alone gives an
    // empty list, and a word that is no hex number makes stoul throw.
    std::istringstream in(line);
    in >> name;
    std::vector<unsigned> numbers;
    for (std::string word; in >> word;) {
        numbers.push_back(static_cast<unsigned>(std::stoul(word, nullptr, 16)));
    }
    return numbers;
}

std::string utf8Of(const std::vector<unsigned>& units) {
    std::string out;
    for (unsigned u : units) {
        appendUtf8(out, u);
    }
    return out;
}

TEST(Cp950Peer, EveryPairReadsAsWindowsReadsIt) {
    if (peerDir().empty()) {
        GTEST_SKIP() << "no peer output (tests/platform/peer/run_peer.sh)";
    }
    std::ifstream file(peerDir() + "/mb2wc.txt");
    int pairs = 0;
    for (std::string line; std::getline(file, line); ++pairs) {
        std::string name;
        const std::vector<unsigned> units = numbersOf(line, name);
        const unsigned pair = static_cast<unsigned>(std::stoul(name, nullptr, 16));
        // High byte first: A440 becomes A4 40 78. The 'x' is compared too, so a decoder that takes
        // one byte too many or too few for the pair is caught.
        const std::string bytes{static_cast<char>(pair >> 8), static_cast<char>(pair & 0xFF), 'x'};
        ASSERT_EQ(cp950ToUtf8(bytes), utf8Of(units)) << name;
    }
    // One line for each of 32768 pairs. A file that cannot be opened gives 0 and fails here
    // instead of passing on an empty loop.
    EXPECT_EQ(pairs, 128 * 256);
}

TEST(Cp950Peer, EveryCharacterIsWrittenAsWindowsWritesIt) {
    if (peerDir().empty()) {
        GTEST_SKIP() << "no peer output (tests/platform/peer/run_peer.sh)";
    }
    std::ifstream file(peerDir() + "/wc2mb.txt");
    int characters = 0;
    for (std::string line; std::getline(file, line); ++characters) {
        std::string name;
        const std::vector<unsigned> bytes = numbersOf(line, name);
        std::string expected;
        for (unsigned b : bytes) {
            expected.push_back(static_cast<char>(b));
        }
        const std::string text = utf8Of({static_cast<unsigned>(std::stoul(name, nullptr, 16))});
        ASSERT_EQ(utf8ToCp950(text), expected) << name;
    }
    // The sum is 63364 lines; as above, the count also catches missing or cut output.
    EXPECT_EQ(characters, 0x10000 - 0x80 - 0x800 + 4);
}

TEST(Cp950Peer, ProfileValuesReadAsWindowsReadsThem) {
    if (peerDir().empty()) {
        GTEST_SKIP() << "no peer output (tests/platform/peer/run_peer.sh)";
    }
    std::ifstream file(peerDir() + "/profiles.txt");
    IniStore ini;
    int cases = 0;
    for (std::string line; std::getline(file, line); ++cases) {
        std::string name;
        const std::vector<unsigned> units = numbersOf(line, name);
        // EXPECT rather than ASSERT, so one differing profile does not hide the ones after it.
        EXPECT_EQ(ini.getString(peerDir() + "/" + name + ".ini", "S", "K", "", 64), utf8Of(units))
            << name;
    }
    // The number of profiles is not fixed; only empty output is refused.
    EXPECT_GT(cases, 0);
}

}  // namespace
}  // namespace qv::platform
