// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/text_codec.h"
#include "records/result_table.h"
#include "station/result_record.h"
#include "support/temp_dir.h"

namespace qv::records {
namespace {

using station::ResultField;
using station::ResultRecord;

// Tests that a ResultTableWriter appends numbered, tab-separated rows to a log file, checking the
// bytes on disk as well as the number it returns. The fixture supplies a temporary directory, a
// clock set to 2024-01-31 08:05:09 and a writer; a record goes from freshRecord() through
// appendResultRow(), and the file is then read back and cut up by splitCrLf() and splitTabs().
// Several tests first put damaged or foreign content at the same path, because the next number has
// to follow from what the file holds. The append also changes the record it is given, storing the
// number and the quoted text in it.
std::vector<std::string> splitCrLf(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = bytes.find("\r\n", start);
        // Bytes behind the last CR LF become a final element, while a file that ends in CR LF
        // yields no empty one: "H\r\n0001" gives {"H", "0001"} and "H\r\n" gives {"H"}. The exact
        // line counts asserted below rely on this.
        if (end == std::string::npos) {
            lines.push_back(bytes.substr(start));
            break;
        }
        lines.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

std::vector<std::string> splitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = line.find('\t', start);
        // For the last field end is npos, and npos - start is still a huge unsigned count that
        // substr clips to the rest of the line. Empty fields are kept, so "a\t" gives {"a", ""}
        // and an empty line gives one empty field.
        fields.push_back(line.substr(start, end - start));
        if (end == std::string::npos) {
            return fields;
        }
        start = end + 1;
    }
}

// Columns a test leaves alone reach the file as ----, in single quotes where the column is a
// quoted one.
ResultRecord freshRecord() {
    ResultRecord record;
    station::resetResultRecord(record);
    return record;
}

class ResultTableTest : public ::testing::Test {
  protected:
    qv::testing::TempDir dir_;
    // One-digit month, hour, minute and second make missing zero padding show up in the date and
    // time columns.
    platform::ManualClock clock_{{2024, 1, 31, 8, 5, 9, 0}};
    ResultTableWriter writer_;
    // Must stay declared after dir_, since members are initialised in declaration order and this
    // one calls into dir_.
    std::string path_ = dir_.file("20240131.log");
};

TEST_F(ResultTableTest, NewFileGetsHeaderAndRowsNumberedFromOne) {
    for (int i = 0; i < 3; ++i) {
        // The append writes into its record, so each row starts from a newly reset one.
        ResultRecord record = freshRecord();
        EXPECT_EQ(writer_.appendResultRow(record, path_, clock_).number, i + 1);
    }
    const std::vector<std::string> lines = splitCrLf(qv::testing::readBytes(path_));
    ASSERT_EQ(lines.size(), 4u);
    // splitCrLf() has removed the CR LF and resultTableHeader() ends in a bare LF, so one LF is
    // put back before comparing.
    EXPECT_EQ(lines[0] + "\n", resultTableHeader());
    EXPECT_EQ(splitTabs(lines[0]).size(), 35u);
    for (int i = 1; i <= 3; ++i) {
        const std::vector<std::string> fields = splitTabs(lines[i]);
        ASSERT_EQ(fields.size(), 35u);
        EXPECT_EQ(fields[0], "000" + std::to_string(i));
        EXPECT_EQ(fields[1], "20240131");
        EXPECT_EQ(fields[2], "08:05:09");
    }
    // Bytes on disk end every line with CR LF and hold no bare LF.
    const std::string bytes = qv::testing::readBytes(path_);
    // Two line ends in a row, "\r\n\r\n", contain "\n\r", so this rules out blank lines too.
    EXPECT_EQ(bytes.find("\n\r"), std::string::npos);
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'),
              std::count(bytes.begin(), bytes.end(), '\r'));
}

// With the header spelled out, a change in wording, order or the padding behind Date, Time, PID
// and VID fails here. The other tests compare with resultTableHeader() itself and would follow
// such a change.
TEST_F(ResultTableTest, HeaderIsTheStoredLiteral) {
    EXPECT_EQ(resultTableHeader(),
              "NO.\tDate    \tTime    \tResult\tReason\tProduct Code\tSerial Number\tPID   \tVID   "
              "\tProduct\tVendor\tReversion\tFirmware\tVerify SN\tVerify PID\tVerify VID\tVerify "
              "Product\tVerify Vendor\tVerify Reversion\tVerify Firmware\tVirtual "
              "ODD\tInitialize\tFile System\tVolume Label\tRead Speed\tWriteSpeed\tCopy File\tQC "
              "SATA Read\tQC SATA Write\tQC 3.5\"PATA Read\tQC 3.5\"PATA Write\tQC 2.5\"PATA "
              "Read\tQC 2.5\"PATA Write\tError Code\tSystem Error Code\n");
}

TEST_F(ResultTableTest, ExistingFileNumbersByItsLines) {
    struct Case {
        const char* name;
        std::string content;
        const char* number;
        std::string before = "";  // what the writer puts before the row
    };
    std::string header = resultTableHeader();
    // Turns the closing LF into CR LF, the form the header has on disk.
    header.insert(header.size() - 1, "\r");
    // The new number equals the count of lines present, header included: "H", "A" and "B" are
    // three lines, so the row gets 0003. These rows carry no number of their own, which leaves
    // their count as the source. A torn "A" counts as a full line, hence 0002.
    const Case cases[] = {
        // What a kill between creating the file and writing its header leaves.
        {"empty file: header first, then 0001", "", "0001", header},
        {"header only", "H\r\n", "0001"},
        {"header and two rows", "H\r\nA\r\nB\r\n", "0003"},
        // A torn last line is ended first, so the new row is not glued to it.
        {"last line without its end", "H\r\nA", "0002", "\r\n"},
        {"blank lines count", "H\r\n\r\n\r\n", "0003"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One writer and one path serve all cases, so a number remembered from the case before
        // would be wrong: "header only" expects 0001 although the previous case has just written a
        // 0001.
        qv::testing::writeBytes(path_, c.content);
        ResultRecord record = freshRecord();
        writer_.appendResultRow(record, path_, clock_);
        const std::string bytes = qv::testing::readBytes(path_);
        // What was there must survive byte for byte, and the next check starts reading right
        // behind it.
        ASSERT_EQ(bytes.substr(0, c.content.size()), c.content);
        // The 4 is the width of the padded number; in the torn case the six bytes compared are
        // "\r\n0002".
        EXPECT_EQ(bytes.substr(c.content.size(), c.before.size() + 4), c.before + c.number);
        EXPECT_EQ(record[ResultField::kNo], c.number);
    }
}

TEST_F(ResultTableTest, RowsBehindATornLineKeepTheirOwnLinesAndNumbers) {
    // The torn line still counts as row 1, so the two appends get 0002 and 0003. Its missing end
    // is supplied once, by the first append; a second one would show as a fifth line.
    qv::testing::writeBytes(path_, "H\r\n0001\t2024");
    for (int i = 0; i < 2; ++i) {
        ResultRecord record = freshRecord();
        writer_.appendResultRow(record, path_, clock_);
    }
    const std::vector<std::string> lines = splitCrLf(qv::testing::readBytes(path_));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], "0001\t2024");
    EXPECT_EQ(lines[2].substr(0, 5), "0002\t");
    EXPECT_EQ(lines[3].substr(0, 5), "0003\t");
}

// Quoting depends on the column and not on the value: an unset PID is written as '----', an unset
// Vendor as plain ----.
TEST_F(ResultTableTest, TextColumnsWrappedAndOthersPlain) {
    ResultRecord record = freshRecord();
    record[ResultField::kSerialNumber] = "0099";
    record[ResultField::kVid] = "110B";
    record[ResultField::kProduct] = "Bridge";
    record[ResultField::kErrorCode] = "116";
    record[ResultField::kQcSataRead] = "35.400000";
    writer_.appendResultRow(record, path_, clock_);
    const std::vector<std::string> lines = splitCrLf(qv::testing::readBytes(path_));
    ASSERT_EQ(lines.size(), 2u);
    const std::vector<std::string> f = splitTabs(lines[1]);
    ASSERT_EQ(f.size(), 35u);
    EXPECT_EQ(f[6], "'0099'");   // Serial Number
    EXPECT_EQ(f[7], "'----'");   // PID
    EXPECT_EQ(f[8], "'110B'");   // VID
    EXPECT_EQ(f[9], "Bridge");   // Product
    EXPECT_EQ(f[10], "----");    // Vendor
    EXPECT_EQ(f[11], "'----'");  // Reversion
    EXPECT_EQ(f[12], "'----'");  // Firmware
    // Indices count from zero, so 13 to 19 are the Verify columns. Plain 16 and 17 mirror Product
    // and Vendor at 9 and 10.
    for (int c = 13; c <= 19; ++c) {
        // Verify Product and Verify Vendor are not wrapped.
        EXPECT_EQ(f[c], (c == 16 || c == 17) ? "----" : "'----'") << "column " << c + 1;
    }
    EXPECT_EQ(f[27], "35.400000");  // QC SATA Read
    EXPECT_EQ(f[33], "116");        // Error Code
    EXPECT_EQ(f[34], "----");       // System Error Code
    // The record itself keeps the wrapping.
    EXPECT_EQ(record[ResultField::kSerialNumber], "'0099'");
}

TEST_F(ResultTableTest, FieldWithTabOrLineEndStaysInItsRow) {
    ResultRecord record = freshRecord();
    // A raw tab would add a column and a raw line end would add a line. Each such byte becomes one
    // space, so the CR LF in the serial below leaves two.
    record[ResultField::kReason] = "a\tb\rc\nd";
    record[ResultField::kSerialNumber] = "SN\r\n1";
    writer_.appendResultRow(record, path_, clock_);
    const std::vector<std::string> lines = splitCrLf(qv::testing::readBytes(path_));
    ASSERT_EQ(lines.size(), 2u);
    const std::vector<std::string> f = splitTabs(lines[1]);
    ASSERT_EQ(f.size(), 35u);
    EXPECT_EQ(f[4], "a b c d");
    EXPECT_EQ(f[6], "'SN  1'");
}

TEST_F(ResultTableTest, TextIsWrittenInCp950) {
    ResultRecord record = freshRecord();
    record[ResultField::kProduct] = "\xE9\x9A\xA8\xE8\xBA\xAB\xE7\xA2\x9F";  // 隨身碟
    writer_.appendResultRow(record, path_, clock_);
    const std::vector<std::string> lines = splitCrLf(qv::testing::readBytes(path_));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(splitTabs(lines[1])[9], platform::utf8ToCp950(record[ResultField::kProduct]));
    // Three characters take nine bytes in UTF-8 and two each in CP950. The fixed size keeps the
    // line above from passing on two equally wrong conversions, such as two empty strings.
    EXPECT_EQ(splitTabs(lines[1])[9].size(), 6u);
}

TEST_F(ResultTableTest, NumbersFromTheTailAndNoticesOutsideChanges) {
    for (int i = 0; i < 5; ++i) {
        ResultRecord record = freshRecord();
        writer_.appendResultRow(record, path_, clock_);
    }
    // Another program appends two lines: the next row counts them.
    qv::testing::writeBytes(path_, qv::testing::readBytes(path_) + "x\r\ny\r\n");
    ResultRecord record = freshRecord();
    // Row 0005 is the last numbered one and two lines follow it, which makes 7, so this row is 8.
    EXPECT_EQ(writer_.appendResultRow(record, path_, clock_).number, 8);
    // A second writer (another station run) starts from the file.
    ResultTableWriter other;
    ResultRecord again = freshRecord();
    EXPECT_EQ(other.appendResultRow(again, path_, clock_).number, 9);
    EXPECT_EQ(writer_.fullCounts() + other.fullCounts(), 0u);

    // Only a tail without any numbered row makes the whole file be read.
    std::string lines = "H\r\n";
    for (int i = 0; i < 20000; ++i) {
        lines += "no number here\r\n";
    }
    qv::testing::writeBytes(path_, lines);
    ResultRecord after = freshRecord();
    // 20,000 lines of 16 bytes hold no number at all, so they are counted from the start of the
    // file, giving 20001.
    EXPECT_EQ(writer_.appendResultRow(after, path_, clock_).number, 20001);
    EXPECT_EQ(writer_.fullCounts(), 1u);
    ResultRecord next = freshRecord();
    EXPECT_EQ(writer_.appendResultRow(next, path_, clock_).number, 20002);
    // The row just written carries a number near the end of the file, so this append needs no
    // second full read.
    EXPECT_EQ(writer_.fullCounts(), 1u);
}

TEST_F(ResultTableTest, UnwritablePathLosesTheRowAndSaysWhy) {
    ResultRecord record = freshRecord();
    // The folder "missing" is not created for the row, so opening fails with ENOENT. The number -1
    // tells the caller that nothing was appended.
    const AppendedRow row = writer_.appendResultRow(record, dir_.file("missing/t.log"), clock_);
    EXPECT_EQ(row.number, -1);
    EXPECT_EQ(row.error, ENOENT);
}

}  // namespace
}  // namespace qv::records
