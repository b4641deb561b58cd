// SPDX-License-Identifier: Apache-2.0
#pragma once
// The barcode dialog's decision on OK: length first, then the pattern, where
// "*" accepts any character and every other character must match exactly
// (case counts). Lengths and positions count characters (code points).
#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "records/result_source.h"

namespace qv::pages {

inline constexpr const char* kBarcodeLengthWrongText = "Barcode length is wrong!";
inline constexpr const char* kProductCodeCheckFailText = "Product Code Check Fail!";

enum class BarcodeVerdict { kAccepted, kWrongLength, kPatternMismatch };

BarcodeVerdict checkBarcode(std::string_view barcode, std::string_view pattern,
                            std::size_t expectedLength);

// The length the dialog asks for: the pattern's characters.
std::size_t barcodeLength(std::string_view pattern);

// The dialog's decision on a barcode given whole (a script's --barcode)
// rather than typed. The dialog's box holds at most 255 hexadecimal digits
// (it empties itself on any other character and cuts a longer text), so
// any other text can never be confirmed as given: it is refused as the
// shorter text the box would be left with ("Barcode length is wrong!").
BarcodeVerdict checkGivenBarcode(std::string_view barcode, std::string_view pattern);

// The message box text of a refusal ("" for kAccepted); caption "Error".
const char* barcodeVerdictText(BarcodeVerdict verdict);

// "Barcode of Device %02d": the dialog's title and its first box.
std::string barcodeDialogTitle(int deviceNumber);

// --- a barcode is one device's serial --------------------------------------

// Where a barcode may already be recorded PASS: the station's result
// tables, a line's `results` table.
class PassRecords {
  public:
    virtual ~PassRecords() = default;
    virtual bool recordedPass(const std::string& serial) = 0;
};

// The PASS rows of the result tables a source holds, read once, at the
// first question.
class SourcePassRecords final : public PassRecords {
  public:
    explicit SourcePassRecords(std::unique_ptr<records::ResultSource> source)
        : source_(std::move(source)) {}
    bool recordedPass(const std::string& serial) override;

  private:
    std::unique_ptr<records::ResultSource> source_;
    std::optional<std::set<std::string>> passed_;
};

enum class BarcodeUse {
    kNew,           // the device may take it
    kTakenInRun,    // another device of this run has it: refused
    kRecordedPass,  // a device with it passed before: the operator confirms
};

// The barcodes of one START, device by device.
class RunBarcodes {
  public:
    // `records` may be nullptr (nothing recorded to ask).
    explicit RunBarcodes(PassRecords* records) : records_(records) {}
    // kTakenInRun also gives the slot (0..7) that has it.
    BarcodeUse check(const std::string& barcode, int* holder = nullptr) const;
    void assign(int slot, const std::string& barcode) { given_[slot] = barcode; }

  private:
    PassRecords* records_;
    std::array<std::optional<std::string>, 8> given_{};
};

// "Barcode X is already given to device 03"
std::string barcodeTakenText(const std::string& barcode, int holderSlot);
// "Barcode X is already recorded PASS. Program device 02 again?"
std::string barcodeReprogramQuestion(const std::string& barcode, int slot);
// The red line when the operator (or a front end that cannot ask) says no.
std::string barcodeReprogramDeclinedText(const std::string& barcode);
// The message list's line of a confirmed re-programming.
std::string barcodeReprogramLine(const std::string& barcode, int slot);
// The line of a START given up at a device's barcode.
std::string barcodeRunNotStartedText(int slot);

}  // namespace qv::pages
