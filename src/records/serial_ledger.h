// SPDX-License-Identifier: Apache-2.0
#pragma once
// The serial numbers of many rows in a few bytes each: how many distinct
// serials there were and which appeared more than once, with their rows,
// without keeping every serial's text. Per row 16 bytes (a 64-bit hash of
// the serial and where the row was); a Bloom filter keeps the text of a
// serial once it is probably seen again, so only repeated serials (and the
// filter's few false alarms) cost their text.
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qv::records {

class SerialLedger {
  public:
    SerialLedger();
    // `origin` as the row names it ("20261218.log:0002"); `result` PASS/FAIL.
    void add(const std::string& serial, const std::string& origin, bool passed);

    struct Repeated {
        std::string serial;
        std::vector<std::string> origins;  // "origin (PASS)", in reading order
    };
    // Once, at the end: the distinct count and the repeated serials by text.
    int finish(std::vector<Repeated>& repeated);

  private:
    struct Seen {
        std::uint64_t hash;
        std::uint32_t prefix;  // index into prefixes_
        std::uint32_t packed;  // number (27 bits), digits (4 bits), passed (1 bit)
    };
    bool probablySeen(std::uint64_t hash) const;
    void remember(std::uint64_t hash);
    std::uint32_t prefixIndex(std::string_view prefix);
    std::string originText(const Seen& seen) const;

    std::vector<std::uint64_t> filter_;  // Bloom filter bits
    std::deque<Seen> seen_;
    std::unordered_map<std::uint64_t, std::string> texts_;  // probably repeated
    std::vector<std::string> prefixes_;                     // origin texts before the number
    std::map<std::string, std::uint32_t> prefixByText_;
    std::uint32_t lastPrefix_ = 0;
};

}  // namespace qv::records
