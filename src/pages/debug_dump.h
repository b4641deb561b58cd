// SPDX-License-Identifier: Apache-2.0
#pragma once
// The debug dialog without widgets: address choice, dump lines, the
// "compare.temp" copy and the compare lines. The chip read itself is the
// main window's (debugReadFlash), handed in as a function.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv::pages {

using FlashBlock = std::array<std::uint8_t, 4096>;

// Address list of the dialog, by index; -1 (no selection) is 0.
inline constexpr std::uint32_t kDebugAddresses[9] = {0x0000, 0x1000, 0x2000, 0x3000, 0x4000,
                                                     0x5000, 0x6000, 0xA000, 0xE000};
inline constexpr const char* kDebugAddressTexts[9] = {
    "0x0000", "0x1000", "0x2000", "0x3000", "0x4000", "0x5000", "0x6000", "0xA000", "0xE000"};

// 256 lines of "%06d\t\t%04X\t\t" + 16 bytes, for a dump read at `address`.
std::vector<std::string> formatDumpLines(std::uint32_t address, const FlashBlock& dump);
// 256 lines showing "__" where copy and current agree, else the copy's byte.
std::vector<std::string> formatCompareLines(const FlashBlock& copied, const FlashBlock& current);

class DebugDumpModel {
  public:
    // read(buffer, address): fills the buffer from the first ready device,
    // or leaves it untouched when there is none.
    using FlashReader = std::function<void(FlashBlock&, std::uint32_t)>;
    DebugDumpModel(FlashReader reader, std::string copyFilePath)
        : reader_(std::move(reader)), copyFilePath_(std::move(copyFilePath)) {}

    // Typed address text (hex, at most 8 characters are kept).
    void setAddressText(const std::string& text);
    // A list selection clears the typed address.
    void selectAddress(int index);
    std::uint32_t startAddress() const;

    void scan();     // fills lines(), enables compare/copy
    void copy();     // writes compare.temp
    void compare();  // reads compare.temp, fills lines()

    const std::string& addressText() const { return addressText_; }
    int selectedIndex() const { return selected_; }
    const std::vector<std::string>& lines() const { return lines_; }
    const std::string& status() const { return status_; }
    bool compareEnabled() const { return scanned_; }
    bool copyEnabled() const { return scanned_; }
    const FlashBlock& currentDump() const { return current_; }

  private:
    FlashReader reader_;
    std::string copyFilePath_;
    std::string addressText_;
    int selected_ = -1;
    FlashBlock current_{};
    FlashBlock copied_{};
    std::vector<std::string> lines_;
    std::string status_;
    bool scanned_ = false;
};

}  // namespace qv::pages
