// SPDX-License-Identifier: Apache-2.0
#include "pages/barcode_check.h"

#include "pages/edit_rules.h"
#include "platform/format.h"
#include "platform/text_codec.h"
#include "station/utf8_walk.h"

namespace qv::pages {

// The result rows are the records' own; the UTF-8 walk the station's.
using records::ResultRow;
using records::SourceNotes;
using station::firstUtf8Char;
using station::Utf8Char;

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
        barcode.remove_prefix(b.bytes.size());
        pattern.remove_prefix(p.bytes.size());
    }
    return BarcodeVerdict::kAccepted;
}

std::size_t barcodeLength(std::string_view pattern) {
    return platform::utf8Length(pattern);
}

BarcodeVerdict checkGivenBarcode(std::string_view barcode, std::string_view pattern) {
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

bool SourcePassRecords::recordedPass(const std::string& serial) {
    if (!passed_) {
        passed_.emplace();
        SourceNotes notes;
        // A source that cannot be read holds nothing to ask about.
        source_->readRows(
            {},
            [this](const ResultRow& row) {
                if (row.record[station::ResultField::kResult] == "PASS") {
                    passed_->insert(row.record[station::ResultField::kSerialNumber]);
                }
            },
            notes);
    }
    return passed_->count(serial) != 0;
}

BarcodeUse RunBarcodes::check(const std::string& barcode, int* holder) const {
    for (int s = 0; s < static_cast<int>(given_.size()); ++s) {
        if (given_[s] && *given_[s] == barcode) {
            if (holder != nullptr) {
                *holder = s;
            }
            return BarcodeUse::kTakenInRun;
        }
    }
    if (records_ != nullptr && records_->recordedPass(barcode)) {
        return BarcodeUse::kRecordedPass;
    }
    return BarcodeUse::kNew;
}

std::string barcodeTakenText(const std::string& barcode, int holderSlot) {
    return platform::formatText("Barcode %s is already given to device %02d", barcode.c_str(),
                                holderSlot + 1);
}

std::string barcodeReprogramQuestion(const std::string& barcode, int slot) {
    return platform::formatText("Barcode %s is already recorded PASS. Program device %02d again?",
                                barcode.c_str(), slot + 1);
}

std::string barcodeReprogramLine(const std::string& barcode, int slot) {
    return platform::formatText(
        "Device %02d: barcode %s was recorded PASS before; the operator confirmed programming "
        "it again",
        slot + 1, barcode.c_str());
}

std::string barcodeRunNotStartedText(int slot) {
    return platform::formatText("The run did not start: no barcode taken for device %02d",
                                slot + 1);
}

std::string barcodeReprogramDeclinedText(const std::string& barcode) {
    return platform::formatText("Barcode %s is recorded PASS and is not programmed again",
                                barcode.c_str());
}

}  // namespace qv::pages
