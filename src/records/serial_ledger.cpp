// SPDX-License-Identifier: Apache-2.0
#include "records/serial_ledger.h"

#include <algorithm>
#include <functional>
#include <string_view>

namespace qv::records {
namespace {

// Finds repeated serials among many rows while holding a hash and a packed origin per row. Each
// add tests the serial's hash against the filter, keeps the text only when the filter may already
// know it, and splits the origin into a shared prefix and a row number. After the last add, finish
// sorts the rows so that equal hashes stand together, counts the groups and rebuilds the origins
// of groups with two or more rows.
constexpr std::uint64_t kFilterBits = std::uint64_t{1} << 24;  // 2 MiB
constexpr int kFilterHashes = 3;
// A packed row holds its number in bits 0 to 26, the digit count in bits 27 to 30 and the pass
// flag in bit 31. "0002" is number 2 with 4 digits, so the leading zeros can be restored.
constexpr std::uint32_t kNumberBits = 27;
constexpr std::uint32_t kMaxNumber = (1u << kNumberBits) - 1;

std::uint64_t hashOf(std::string_view text) {
    return std::hash<std::string_view>{}(text);
}

// Double hashing: the i-th bit from two halves of one 64-bit hash.
std::uint64_t bitOf(std::uint64_t hash, int i) {
    const std::uint64_t a = hash;
    // The swapped halves put the hash's upper bits into the step. An odd step and a power-of-two
    // filter size make the three bit positions of a hash differ.
    const std::uint64_t b = (hash >> 32) | (hash << 32) | 1;
    return (a + static_cast<std::uint64_t>(i) * b) % kFilterBits;
}

}  // namespace

SerialLedger::SerialLedger() : filter_(kFilterBits / 64, 0) {}

bool SerialLedger::probablySeen(std::uint64_t hash) const {
    for (int i = 0; i < kFilterHashes; ++i) {
        const std::uint64_t bit = bitOf(hash, i);
        if ((filter_[bit / 64] & (std::uint64_t{1} << (bit % 64))) == 0) {
            return false;
        }
    }
    return true;
}

void SerialLedger::remember(std::uint64_t hash) {
    for (int i = 0; i < kFilterHashes; ++i) {
        const std::uint64_t bit = bitOf(hash, i);
        filter_[bit / 64] |= std::uint64_t{1} << (bit % 64);
    }
}

std::uint32_t SerialLedger::prefixIndex(std::string_view prefix) {
    if (!prefixes_.empty() && prefixes_[lastPrefix_] == prefix) {
        return lastPrefix_;
    }
    // The new index is the size before the push below, so the map and the vector must grow
    // together.
    const auto [it, added] =
        prefixByText_.emplace(std::string(prefix), static_cast<std::uint32_t>(prefixes_.size()));
    if (added) {
        prefixes_.emplace_back(prefix);
    }
    lastPrefix_ = it->second;
    return lastPrefix_;
}

void SerialLedger::add(const std::string& serial, const std::string& origin, bool passed) {
    const std::uint64_t hash = hashOf(serial);
    // If all bits are set there is nothing to remember, and emplace leaves a text kept earlier in
    // place. A false alarm merely costs its text.
    if (probablySeen(hash)) {
        texts_.emplace(hash, serial);
    } else {
        remember(hash);
    }
    // An origin ends in its row number ("...:0002"); the text before it is
    // shared by the rows of a table and kept once.
    std::size_t digits = 0;
    // Nine digits at most, so the number fits 32 bits; further digits stay in the prefix.
    while (digits < origin.size() && digits < 9 && origin[origin.size() - 1 - digits] >= '0' &&
           origin[origin.size() - 1 - digits] <= '9') {
        ++digits;
    }
    std::uint32_t number = 0;
    for (std::size_t i = origin.size() - digits; i < origin.size(); ++i) {
        number = number * 10 + static_cast<std::uint32_t>(origin[i] - '0');
    }
    if (number > kMaxNumber) {
        digits = 0;  // kept whole as its own prefix
        number = 0;
    }
    const std::uint32_t prefix =
        prefixIndex(std::string_view(origin).substr(0, origin.size() - digits));
    seen_.push_back(
        {hash, prefix,
         number | static_cast<std::uint32_t>(digits) << kNumberBits | (passed ? 1u << 31 : 0u)});
}

std::string SerialLedger::originText(const Seen& seen) const {
    std::string text = prefixes_[seen.prefix];
    const std::uint32_t digits = (seen.packed >> kNumberBits) & 0xF;
    if (digits > 0) {
        std::string number = std::to_string(seen.packed & kMaxNumber);
        if (number.size() < digits) {
            number.insert(0, digits - number.size(), '0');
        }
        text += number;
    }
    return text + ((seen.packed >> 31) != 0 ? " (PASS)" : " (FAIL)");
}

int SerialLedger::finish(std::vector<Repeated>& repeated) {
    // By hash, then table and row: each serial's rows in reading order.
    std::sort(seen_.begin(), seen_.end(), [](const Seen& a, const Seen& b) {
        if (a.hash != b.hash) {
            return a.hash < b.hash;
        }
        // Prefix indices are given out at first sight, so this order is the order in which the
        // tables were first met.
        if (a.prefix != b.prefix) {
            return a.prefix < b.prefix;
        }
        return (a.packed & kMaxNumber) < (b.packed & kMaxNumber);
    });
    int distinct = 0;
    repeated.clear();
    for (std::size_t i = 0; i < seen_.size();) {
        std::size_t end = i + 1;
        while (end < seen_.size() && seen_[end].hash == seen_[i].hash) {
            ++end;
        }
        ++distinct;
        if (end - i > 1) {
            // A second sighting always passed the filter, so the text is there.
            Repeated entry{texts_.at(seen_[i].hash), {}};
            for (std::size_t k = i; k < end; ++k) {
                entry.origins.push_back(originText(seen_[k]));
            }
            repeated.push_back(std::move(entry));
        }
        i = end;
    }
    // Hash order means nothing to a reader, so the result is put in text order.
    std::sort(repeated.begin(), repeated.end(),
              [](const Repeated& a, const Repeated& b) { return a.serial < b.serial; });
    // Swapping with an empty deque releases the rows' memory; a second call would find no rows and
    // return 0.
    std::deque<Seen>().swap(seen_);
    return distinct;
}

}  // namespace qv::records
