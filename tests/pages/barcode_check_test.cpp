// SPDX-License-Identifier: Apache-2.0
#include "pages/barcode_check.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "pages/edit_rules.h"
#include "platform/text_codec.h"

namespace qv::pages {

using records::DateRange;
using records::ResultRow;
using records::ResultSource;
using records::RowSink;
using records::SourceNotes;
namespace {

TEST(CheckBarcode, LengthThenPattern) {
    struct Case {
        const char* barcode;
        const char* pattern;
        BarcodeVerdict verdict;
    };
    const Case cases[] = {
        {"AB12", "AB**", BarcodeVerdict::kAccepted},
        {"ab12", "AB**", BarcodeVerdict::kPatternMismatch},  // case counts
        {"AB123", "AB**", BarcodeVerdict::kWrongLength},
        {"AB1", "AB**", BarcodeVerdict::kWrongLength},
        {"XB12", "AB**", BarcodeVerdict::kPatternMismatch},
        {"1234", "****", BarcodeVerdict::kAccepted},
        {"12345", "12345", BarcodeVerdict::kAccepted},
        {"12346", "12345", BarcodeVerdict::kPatternMismatch},
        {"", "", BarcodeVerdict::kAccepted},
        // lengths count characters, not bytes
        {"\xE4\xB8\xAD"
         "1",
         "**", BarcodeVerdict::kAccepted},
    };
    for (const auto& c : cases) {
        // The dialog requires the pattern's length.
        EXPECT_EQ(checkBarcode(c.barcode, c.pattern, platform::utf8Length(c.pattern)), c.verdict)
            << c.barcode << " against " << c.pattern;
    }
}

TEST(CheckBarcode, ScannerDashEmptiesTheBoxThenLengthFails) {
    // The barcode box is a HexEdit: the "-" clears it, and OK then meets
    // an empty text.
    const std::string box = hexEditText("AB-12");
    EXPECT_EQ(checkBarcode(box, "AB**", 4), BarcodeVerdict::kWrongLength);
    EXPECT_STREQ(barcodeVerdictText(BarcodeVerdict::kWrongLength), "Barcode length is wrong!");
    EXPECT_STREQ(barcodeVerdictText(BarcodeVerdict::kPatternMismatch), "Product Code Check Fail!");
    EXPECT_STREQ(barcodeVerdictText(BarcodeVerdict::kAccepted), "");
}

TEST(CheckBarcode, GivenWholeTheBoxRulesApply) {
    struct Case {
        const char* barcode;
        const char* pattern;
        BarcodeVerdict verdict;
    };
    const Case cases[] = {
        {"AB12", "AB**", BarcodeVerdict::kAccepted},
        {"ab12", "AB**", BarcodeVerdict::kPatternMismatch},
        // characters the hex box never holds, whatever the pattern allows
        {"AB-1", "AB**", BarcodeVerdict::kWrongLength},
        {"../x", "****", BarcodeVerdict::kWrongLength},
        {"AB 1", "****", BarcodeVerdict::kWrongLength},
        {"\xE4\xB8\xAD"
         "1",
         "**", BarcodeVerdict::kWrongLength},
        // the length is the pattern's characters, not its bytes
        {"12", "\xE4\xB8\xAD*", BarcodeVerdict::kPatternMismatch},
        {"123", "\xE4\xB8\xAD*", BarcodeVerdict::kWrongLength},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(checkGivenBarcode(c.barcode, c.pattern), c.verdict)
            << c.barcode << " against " << c.pattern;
    }
    EXPECT_EQ(barcodeLength("\xE4\xB8\xAD*"), 2u);
    // The box holds 255 digits: a longer text is never there whole.
    EXPECT_EQ(checkGivenBarcode(std::string(255, '1'), std::string(255, '*')),
              BarcodeVerdict::kAccepted);
    EXPECT_EQ(checkGivenBarcode(std::string(256, '1'), std::string(256, '*')),
              BarcodeVerdict::kWrongLength);
}

TEST(CheckBarcode, ExpectedLengthApartFromThePattern) {
    // An expected length beyond the pattern leaves the extra places free.
    EXPECT_EQ(checkBarcode("AB12", "AB", 4), BarcodeVerdict::kAccepted);
    EXPECT_EQ(checkBarcode("AB", "AB**", 2), BarcodeVerdict::kAccepted);
}

TEST(BarcodeDialogTitle, DeviceNumber) {
    EXPECT_EQ(barcodeDialogTitle(1), "Barcode of Device 01");
    EXPECT_EQ(barcodeDialogTitle(8), "Barcode of Device 08");
}

// Two rows of one serial, a PASS and a FAIL, and a FAIL alone.
class TwoRunsSource final : public ResultSource {
  public:
    int reads = 0;
    int readRows(const DateRange&, const RowSink& sink, SourceNotes&) override {
        ++reads;
        for (const auto& [serial, result] :
             {std::pair{"AB12", "FAIL"}, {"AB12", "PASS"}, {"AB34", "FAIL"}}) {
            ResultRow row;
            row.record[station::ResultField::kSerialNumber] = serial;
            row.record[station::ResultField::kResult] = result;
            sink(row);
        }
        return 0;
    }
};

TEST(RunBarcodes, TakenInTheRunThenRecordedPassThenNew) {
    auto source = std::make_unique<TwoRunsSource>();
    TwoRunsSource& counted = *source;
    SourcePassRecords records(std::move(source));
    RunBarcodes run(&records);
    run.assign(2, "CD56");
    int holder = -1;
    EXPECT_EQ(run.check("CD56", &holder), BarcodeUse::kTakenInRun);
    EXPECT_EQ(holder, 2);
    EXPECT_EQ(run.check("AB12"), BarcodeUse::kRecordedPass);
    EXPECT_EQ(run.check("AB34"), BarcodeUse::kNew);  // it failed: nothing was programmed for good
    EXPECT_EQ(run.check("ab12"), BarcodeUse::kNew);  // serials compare exactly
    EXPECT_EQ(counted.reads, 1);                     // the tables are read once per START
    EXPECT_EQ(RunBarcodes(nullptr).check("AB12"), BarcodeUse::kNew);

    EXPECT_EQ(barcodeTakenText("CD56", 2), "Barcode CD56 is already given to device 03");
    EXPECT_EQ(barcodeReprogramQuestion("AB12", 0),
              "Barcode AB12 is already recorded PASS. Program device 01 again?");
}

}  // namespace
}  // namespace qv::pages
