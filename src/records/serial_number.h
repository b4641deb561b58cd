// SPDX-License-Identifier: Apache-2.0
#pragma once
// Serial numbers of a run.
//
//   advanceSerial       - a decimal or hexadecimal counter text (up to 31
//                         digits) moved on by n, keeping its width.
//   SerialRandom        - the linear congruential generator of RandomFill.
//   randomFillSerial    - a template with "*" positions filled at random.
//   dateSerial          - "YYYYMMDD" of a UTC time.
//   makeSlotSerial      - one taking-part slot's serial, by the run's type.
//   assignSlotSerials   - every taking-part slot in slot order (run start).
//   serialTypeRules     - what the configure page shows for a serial type.
//   serialStartCheck /
//   advanceAfterRunStart - the page's serial checks and the range and counter
//                         step of a run start that passed them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "records/serial_charset.h"
#include "station/station_context.h"

namespace qv::records {

using station::SerialType;

// The types that count up from the start serial (decimal, lower or upper hex).
bool isIncreasingSerialType(std::int32_t serialType);

enum class LetterCase { kLower, kUpper };

// The counter is cut into fixed digit groups (decimal 4x8, hexadecimal
// 4+4x7 after padding to 32); each group reads its leading digits, so a
// group that holds other characters (only an edited profile can put them
// there) reads as the number before the first of them, or 0. Letters of
// either case are read; `letters` is the case written. Results longer than
// 31 characters keep their last 31 (the counter wraps).
std::string advanceSerial(std::string_view counter, std::uint32_t n, int radix,
                          LetterCase letters = LetterCase::kUpper);

class SerialRandom {
  public:
    explicit SerialRandom(std::uint32_t seed) : state_(seed) {}
    // 0..32767: bits 16..30 of the next state.
    std::uint32_t next();

  private:
    std::uint32_t state_;
};

// (UTC second x its milliseconds) + drawCount.
std::uint32_t randomSerialSeed(const platform::CalendarTime& utc, std::uint32_t drawCount);

// Four products of six draws as "%07X%08X%08X%08X", its rightmost L
// characters (L = template length), the template's non-"*" characters put
// back at their places. A template longer than one draw's text takes further
// draws of the same generator on the left.
std::string randomFillSerial(std::string_view templateText, std::uint32_t seed);

// The date serial: the day as YYYYMMDD.
std::string dateSerial(const platform::CalendarTime& utc);

// Sets context.slotSerial[slot] by context.run.serialType (Barcode: left as
// the dialog put it). Random serials raise context.randomDrawCount.
void makeSlotSerial(station::StationContext& context, int slot, int ordinal);

// When the run updates the chip, or verifies it with its serial item: every
// slot that takes part, in slot order, ordinals from 0.
void assignSlotSerials(station::StationContext& context);

// The configure page's state for a serial type (nothing for one outside
// 0..5). For Date the box and "Range" are disabled and the mode unchanged.
struct SerialTypeRules {
    const char* label = "";  // beside the serial text
    std::optional<SerialCharset> mode;
    bool serialTextEnabled = false;
    bool rangeEnabled = false;
};
std::optional<SerialTypeRules> serialTypeRules(std::int32_t serialType);

// The serial type's name as the configure page lists it; nullptr outside 0..5.
const char* serialTypeName(std::int32_t serialType);

inline constexpr const char* kWrongSerialTypeText = "Wrong Serial Number Type";
inline constexpr const char* kBarcodeLengthZeroText = "Barcode Length Can't Be 0!";
inline constexpr const char* kNoSerialRangeText = "No Enough Serial Number Range Left";

// The serial checks of a run start with Update Chip or Verify Chip: the red
// line, or nullptr when they pass. serialType -1 = nothing selected.
const char* serialStartCheck(std::int32_t serialType, std::string_view serialText,
                             std::int32_t range, std::int32_t deviceCount);

// After a passed run start: with Update Chip and an increasing type the range
// drops by n and the serial text moves on by n; otherwise nothing changes.
void advanceAfterRunStart(std::int32_t serialType, bool updateChip, std::string& serialText,
                          std::int32_t& range, std::int32_t deviceCount);

}  // namespace qv::records
