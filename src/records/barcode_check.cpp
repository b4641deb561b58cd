/*
 * Compares a barcode with a pattern one UTF-8 character at a time and turns the verdict into
 * message text. A barcode given whole must first pass the edit box's own filter, then takes the
 * common check with the pattern's length as the expected one. Length is settled before characters
 * are compared, so a barcode wrong in both ways reports its length.
 */
#include "records/barcode_check.h"

#include "platform/format.h"
#include "platform/text_codec.h"
#include "records/edit_rules.h"
#include "records/utf8_walk.h"

namespace qv::records {

BarcodeVerdict checkBarcode(std::string_view barcode, std::string_view pattern,
                            std::size_t expectedLength) {
    if (platform::utf8Length(barcode) != expectedLength) {
        return BarcodeVerdict::kWrongLength;
    }
    // Positions past the pattern's end (a length given apart from the
    // pattern) have nothing to match.
    while (!barcode.empty() && !pattern.empty()) {
        const Utf8Char b = firstUtf8Char(barcode);
        const Utf8Char p = firstUtf8Char(pattern);
        if (p.code != U'*' && p.bytes != b.bytes) {
            return BarcodeVerdict::kPatternMismatch;
        }
        // Each view advances by its own character's size, since "*" is one byte while the
        // character it covers may be longer.
        barcode.remove_prefix(b.bytes.size());
        pattern.remove_prefix(p.bytes.size());
    }
    return BarcodeVerdict::kAccepted;
}

std::size_t barcodeLength(std::string_view pattern) {
    return platform::utf8Length(pattern);
}

BarcodeVerdict checkGivenBarcode(std::string_view barcode, std::string_view pattern) {
    // hexEditText returns either its input or "", so the comparison fails just when a non-hex
    // character is present. An empty barcode passes here and is left to the length check.
    if (hexEditText(barcode) != barcode || barcode.size() > kHexEditMaxLength) {
        return BarcodeVerdict::kWrongLength;
    }
    return checkBarcode(barcode, pattern, barcodeLength(pattern));
}

const char* barcodeVerdictText(BarcodeVerdict verdict) {
    switch (verdict) {
        case BarcodeVerdict::kWrongLength:
            return kBarcodeLengthWrongText;
        case BarcodeVerdict::kPatternMismatch:
            return kProductCodeCheckFailText;
        case BarcodeVerdict::kAccepted:
            break;
    }
    return "";
}

std::string barcodeDialogTitle(int deviceNumber) {
    return platform::formatText("Barcode of Device %02d", deviceNumber);
}

}  // namespace qv::records
