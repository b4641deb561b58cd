// SPDX-License-Identifier: Apache-2.0
#pragma once
// The lines of a station file: sections and keys with their line numbers,
// the first problem found, and the number rules of key names and values.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::platform::sim::station_file_syntax {

struct Entry {
    std::string key;
    std::string value;
    int line = 0;
};

struct Section {
    std::string name;
    int line = 0;
    std::vector<Entry> entries;
};

// The first problem found; later ones are not looked for.
class Problems {
  public:
    explicit Problems(std::string file) : file_(std::move(file)) {}
    bool any() const { return !message_.empty(); }
    const std::string& message() const { return message_; }
    void report(int line, const std::string& key, const std::string& what) {
        if (message_.empty()) {
            message_ = file_ + ":" + std::to_string(line) + ": " + key + ": " + what;
        }
    }

  private:
    std::string file_;
    std::string message_;
};

std::string trim(std::string_view text);

// Splits the text into sections of keys (values trimmed and unquoted); a
// repeated section or key, a key outside a section or a line of no kind is
// reported and ends the split with false.
bool splitSections(const std::string& text, std::vector<Section>& sections, Problems& problems);

enum class NameNumber { kAbsent, kInvalid, kValid };

// Matches "<prefix><n><suffix>" case-insensitively. kValid when n is a plain
// positive decimal (no sign, no leading zero, no blank, at most 9 digits);
// kInvalid when prefix and suffix match around anything else. The caller
// checks the range: these numbers index arrays.
NameNumber numbered(const std::string& text, std::string_view prefix, std::string_view suffix,
                    int& n);

// The refusal of a kInvalid name: its number part is quoted.
std::string notANumber(const std::string& text, std::string_view prefix, std::string_view suffix,
                       std::size_t max);

bool parseUnsigned(const std::string& text, std::uint64_t& out, int base = 10);

// Decimal, or hexadecimal with 0x.
bool parseAddress(const std::string& text, std::uint64_t& out);

}  // namespace qv::platform::sim::station_file_syntax
