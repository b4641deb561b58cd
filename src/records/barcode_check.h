#pragma once
// The barcode dialog's decision on OK: length first, then the pattern, where
// "*" accepts any character and every other character must match exactly
// (case counts). Lengths and positions count characters (code points).
#include <cstddef>
#include <string>
#include <string_view>

namespace qv::records {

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

}  // namespace qv::records
