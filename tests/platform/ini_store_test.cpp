// SPDX-License-Identifier: Apache-2.0
#include "platform/ini_store.h"

#include "platform/durable_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <random>
#include <thread>

#include "support/temp_dir.h"

namespace qv::platform {
namespace {

using qv::testing::readBytes;
using qv::testing::TempDir;
using qv::testing::writeBytes;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Low byte first, so U+4E2D becomes 2D 4E. No byte-order mark is added; callers put FF FE in front
// themselves.
std::string utf16le(std::u16string_view text) {
    std::string out;
    for (char16_t u : text) {
        out.push_back(static_cast<char>(u & 0xFF));
        out.push_back(static_cast<char>(u >> 8));
    }
    return out;
}

// googletest builds a new fixture for each test, so each one starts with its own folder and its
// own store.
class IniTest : public ::testing::Test {
  protected:
    // nullopt leaves the file absent, while "" creates an empty one; the two are different cases
    // for the store.
    void setFile(const std::optional<std::string>& bytes) {
        if (bytes) {
            writeBytes(path_, *bytes);
        }
    }
    TempDir dir_;
    // Initialised from dir_, so it has to stay declared after it.
    std::string path_ = dir_.file("test.ini");
    IniStore ini_;
};

// --- string reads -------------------------------------------------------------

struct ReadCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and
    // must be unique within its table.
    const char* name;
    std::optional<std::string> file;
    const char* section;
    const char* key;
    const char* defaultValue;
    // Counts characters with room for a terminator, as in the Windows call: 4 leaves three, and
    // both 1 and 0 leave none.
    std::size_t buffer;
    std::string expected;
};

class IniReadString : public IniTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(IniReadString, FollowsPrivateProfileRules) {
    const ReadCase& c = GetParam();
    setFile(c.file);
    // The default goes through the same cut as a stored value: "abcdef" with a buffer of 4 comes
    // back as "abc".
    EXPECT_EQ(ini_.getString(path_, c.section, c.key, c.defaultValue, c.buffer), c.expected);
}

const std::string kBasic = "[S]\r\nK=value\r\n";

// Cases with a NUL inside give their length (12), because a plain literal would end at the NUL.
// The damaged pair's literal is split before "b", or the compiler would read that letter as one
// more hex digit of \xFE. In the character cut, A4A4 A4E5 A672 are three characters; a buffer of 3
// keeps two, which are six bytes of UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniReadString,
    ::testing::Values(
        ReadCase{"MissingFileGivesDefaultCut", std::nullopt, "S", "K", "abcdef", 4, "abc"},
        ReadCase{"MissingSection", kBasic, "T", "K", "dflt", 40, "dflt"},
        ReadCase{"MissingKey", kBasic, "S", "X", "dflt", 40, "dflt"},
        ReadCase{"Found", kBasic, "S", "K", "dflt", 40, "value"},
        ReadCase{"CutToBufferMinusOne", kBasic, "S", "K", "", 4, "val"},
        ReadCase{"BufferExactlyFits", kBasic, "S", "K", "", 6, "value"},
        ReadCase{"BufferOneGivesEmpty", kBasic, "S", "K", "dflt", 1, ""},
        ReadCase{"BufferZeroGivesEmpty", kBasic, "S", "K", "dflt", 0, ""},
        ReadCase{"CutCountsCharactersNotBytes", "[S]\nK=\xA4\xA4\xA4\xE5\xA6\x72\n", "S", "K", "",
                 3, "\xE4\xB8\xAD\xE6\x96\x87"},
        ReadCase{"AskedNamesComparedTrimmed", kBasic, " S\t", "\tK ", "", 40, "value"},
        ReadCase{"ValueEndsAtNul", std::string("[S]\nK=ab\0cd\n", 12), "S", "K", "", 40, "ab"},
        ReadCase{"QuotesStrippedAfterNulCut", std::string("[S]\nK=\"x\"\0y\n", 12), "S", "K", "",
                 40, "x"},
        ReadCase{"SectionAndKeyIgnoreCase", "[control]\nINTERFACE=0\n", "Control", "Interface", "",
                 40, "0"},
        ReadCase{"FirstDuplicateKeyWins", "[S]\nK=first\nK=second\n", "S", "K", "", 40, "first"},
        ReadCase{"FirstDuplicateSectionWins", "[S]\nA=1\n[S]\nA=2\nB=3\n", "S", "A", "", 40, "1"},
        ReadCase{"LaterDuplicateSectionIsHidden", "[S]\nA=1\n[S]\nB=3\n", "S", "B", "d", 40, "d"},
        ReadCase{"ValueAndKeyTrimmed", "[S]\n  K \t=  \t value \t\n", "S", "K", "", 40, "value"},
        ReadCase{"DoubleQuotesStripped", "[S]\nK=\"  spaced  \"\n", "S", "K", "", 40, "  spaced  "},
        ReadCase{"SingleQuotesStripped", "[S]\nK='x'\n", "S", "K", "", 40, "x"},
        ReadCase{"UnmatchedQuotesKept", "[S]\nK=\"x'\n", "S", "K", "", 40, "\"x'"},
        ReadCase{"LoneQuoteKept", "[S]\nK=\"\n", "S", "K", "", 40, "\""},
        ReadCase{"OnlyOnePairStripped", "[S]\nK=\"\"x\"\"\n", "S", "K", "", 40, "\"x\""},
        ReadCase{"EmptyValueIsNotMissing", "[S]\nK=\n", "S", "K", "dflt", 40, ""},
        ReadCase{"ValueMayHoldEquals", "[S]\nK=a=b\n", "S", "K", "", 40, "a=b"},
        ReadCase{"KeyBeforeAnySectionIsInvisible", "K=1\n[S]\n", "S", "K", "d", 40, "d"},
        ReadCase{"CommentLineIsNoKey", "[S]\n;K=1\n", "S", "K", "d", 40, "d"},
        ReadCase{"HeaderNameTrimmed", "[ S ] trailing\nK=v\n", "S", "K", "", 40, "v"},
        ReadCase{"UnclosedHeaderOpensNoSection", "[S]\nA=1\n[T\nB=2\n", "T", "B", "d", 40, "d"},
        ReadCase{"UnclosedHeaderLeavesKeysInSection", "[S]\nA=1\n[T\nB=2\n", "S", "B", "d", 40,
                 "2"},
        ReadCase{"NoFinalNewline", "[S]\nK=v", "S", "K", "", 40, "v"},
        ReadCase{"CarriageReturnOnlyLineEnds", "[S]\rK=v\r", "S", "K", "", 40, "v"},
        ReadCase{"EmptyFile", "", "S", "K", "d", 40, "d"},
        // As the peer reads them: Ctrl-Z, VT and FF are blanks; other
        // control characters are not.
        ReadCase{"CtrlZAtFileEndIsNoPartOfValue", "[S]\r\nK=v\x1A", "S", "K", "", 40, "v"},
        ReadCase{"CtrlZBeforeQuotesAndInKey", "[S\x1A]\r\nK\x1A=\"v\"\x1A\r\n", "S", "K", "", 40,
                 "v"},
        ReadCase{"CtrlZInsideValueKept", "[S]\r\nK=v \x1A w\r\n", "S", "K", "", 40, "v \x1A w"},
        ReadCase{"VerticalTabAndFormFeedTrimmed", "[S]\nK=\vv\f\n", "S", "K", "", 40, "v"},
        ReadCase{"OtherControlsKept", "[S]\nK=v\x1C\n", "S", "K", "", 40, "v\x1C"},
        ReadCase{"DamagedPairReadsAsOneCharacter",
                 "[S]\r\nK=a\xA3\xFE"
                 "b\r\n",
                 "S", "K", "", 40, "a?b"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- integer reads --------------------------------------------------------------

struct IntCase {
    const char* name;
    const char* line;  // nullptr: key missing
    int expected;
};

class IniReadInt : public IniTest, public ::testing::WithParamInterface<IntCase> {};

TEST_P(IniReadInt, TakesSignAndLeadingDigits) {
    const IntCase& c = GetParam();
    // With a null line the file holds the header alone, so the section exists and just the key is
    // missing.
    setFile(std::string("[S]\r\n") + (c.line ? std::string(c.line) + "\r\n" : ""));
    // A default of -77 tells the two failures apart: text without digits gives 0, while a missing
    // key or an empty value gives the default.
    EXPECT_EQ(ini_.getInt(path_, "S", "K", -77), c.expected);
}

// Digits accumulate modulo 2^32 and the result is taken as signed: 4294967297 is 2^32 + 1 and
// gives 1, 2147483648 is 2^31 and gives the lowest int. That value is spelled -2147483647 - 1
// because 2147483648 does not fit an int literal. Quotes are stripped before the digits are read,
// but a blank after the sign ends the number.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniReadInt,
    ::testing::Values(IntCase{"Missing", nullptr, -77}, IntCase{"Plain", "K=42", 42},
                      IntCase{"Negative", "K=-5", -5}, IntCase{"Plus", "K=+7", 7},
                      IntCase{"LeadingDigits", "K=  12abc", 12}, IntCase{"NoDigits", "K=abc", 0},
                      IntCase{"Hex", "K=0x10", 0}, IntCase{"SignOnly", "K=-", 0},
                      IntCase{"SignThenSpace", "K=- 5", 0}, IntCase{"Quoted", "K=\"12\"", 12},
                      IntCase{"EmptyValueGivesDefault", "K=", -77},
                      IntCase{"WrapsPast32Bits", "K=4294967297", 1},
                      IntCase{"WrapsToNegative", "K=2147483648", -2147483647 - 1},
                      IntCase{"NegativeWraps", "K=-4294967297", -1},
                      IntCase{"VeryLong", "K=99999999999999999999", 1661992959}),
    [](const auto& info) { return std::string(info.param.name); });

// --- writes -------------------------------------------------------------------

struct WriteCase {
    const char* name;
    // nullopt means that the file does not exist before the write.
    std::optional<std::string> before;
    const char* section;
    const char* key;
    // nullopt deletes the key, whereas "" keeps it with nothing after the "=".
    std::optional<std::string> value;
    std::string after;
};

class IniWrite : public IniTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(IniWrite, ChangesOnlyWhatIsWritten) {
    const WriteCase& c = GetParam();
    setFile(c.before);
    // Deleting a key that is not there also counts as success.
    EXPECT_TRUE(ini_.writeString(path_, c.section, c.key, c.value));
    // The whole file is compared byte for byte, so a changed blank, comment or line end elsewhere
    // fails the case.
    EXPECT_EQ(readBytes(path_), c.after);
}

// Holds what a careless rewrite would lose: comments, blanks around "=", and an empty line between
// sections.
const std::string kCommented = "; top\r\n[S]\r\nA=1\r\n; note\r\nB = 2\r\n\r\n[T]\r\nC=3\r\n";

// A replaced line is written as "B=9" without the old blanks, but untouched lines keep theirs. A
// new key goes directly after the section's last key line, so D=4 lands before the empty line and
// not after it. Added lines take the file's own line end, and a last line without one gets it
// first. In a value, CR and LF each become a blank: "x\r\n[Evil]" is stored as "x  [Evil]" with
// two.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniWrite,
    ::testing::Values(
        WriteCase{"CreatesFileAsUtf8CrLf", std::nullopt, "S", "K", "v", "[S]\r\nK=v\r\n"},
        WriteCase{"ReplaceKeepsCommentsAndOrder", kCommented, "S", "B", "9",
                  "; top\r\n[S]\r\nA=1\r\n; note\r\nB=9\r\n\r\n[T]\r\nC=3\r\n"},
        WriteCase{"NewKeyAfterLastKeyLine", kCommented, "s", "D", "4",
                  "; top\r\n[S]\r\nA=1\r\n; note\r\nB = 2\r\nD=4\r\n\r\n[T]\r\nC=3\r\n"},
        WriteCase{"NewSectionAtEnd", kCommented, "U", "X", "1", kCommented + "[U]\r\nX=1\r\n"},
        WriteCase{"NewKeyInEmptySection", "[S]\r\n[T]\r\n", "S", "K", "v", "[S]\r\nK=v\r\n[T]\r\n"},
        WriteCase{"NoFinalNewlineKeepsLineFeeds", "[S]\nA=1", "S", "B", "2", "[S]\nA=1\nB=2\n"},
        WriteCase{"StoredKeySpellingKept", "[s]\r\nkey=1\r\n", "S", "KEY", "2", "[s]\r\nkey=2\r\n"},
        WriteCase{"EmptyValueKeepsKey", "[S]\r\nK=1\r\n", "S", "K", "", "[S]\r\nK=\r\n"},
        WriteCase{"DeleteKey", "[S]\r\nA=1\r\nK=2\r\nB=3\r\n", "S", "K", std::nullopt,
                  "[S]\r\nA=1\r\nB=3\r\n"},
        WriteCase{"DeleteMissingKeyChangesNothing", kBasic, "S", "Z", std::nullopt, kBasic},
        WriteCase{"LineBreakInValueCannotForgeLines", kBasic, "S", "K", "x\r\n[Evil]\nE=1",
                  "[S]\r\nK=x  [Evil] E=1\r\n"},
        WriteCase{"WritesFirstOfDuplicateSections", "[S]\r\nA=1\r\n[S]\r\nA=2\r\n", "S", "A", "5",
                  "[S]\r\nA=5\r\n[S]\r\nA=2\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(IniTest, DeleteFromMissingFileCreatesNothing) {
    // There is nothing to delete, so the call succeeds, and it must not leave an empty file
    // behind.
    EXPECT_TRUE(ini_.writeString(path_, "S", "K", std::nullopt));
    EXPECT_FALSE(std::filesystem::exists(path_));
}

TEST_F(IniTest, WriteIntUsesDecimal) {
    ini_.writeInt(path_, "S", "N", -12);
    EXPECT_EQ(readBytes(path_), "[S]\r\nN=-12\r\n");
    EXPECT_EQ(ini_.getInt(path_, "S", "N", 0), -12);
}

TEST_F(IniTest, WriteFailsWithoutTouchingUnreadableOrUnreachableFiles) {
    // Reading a folder as a file fails. That must not be taken for a missing file, or the write
    // would go on to put a new one in its place.
    std::filesystem::create_directory(path_);  // a folder where the file should be
    EXPECT_FALSE(ini_.writeString(path_, "S", "K", "v"));
    EXPECT_TRUE(std::filesystem::is_directory(path_));
    // Missing parent folders are not created; the write fails instead.
    EXPECT_FALSE(ini_.writeString(dir_.file("no/such/folder.ini"), "S", "K", "v"));
}

// A rename needs write permission on the folder, not on the file it replaces, so a replace by
// rename would get past mode 0444 unless the store looks at the file's own mode.
TEST_F(IniTest, ReadOnlyFileIsNeverReplaced) {
    // The folder stays writable: only the file's own mode says no.
    writeBytes(path_, "[S]\r\nK=1\r\n");
    ::chmod(path_.c_str(), 0444);
    {
        auto batch = ini_.beginBatch(path_);
        batch.writeString("S", "K", "2");
        EXPECT_FALSE(batch.commit());
        // commit() only says that it failed; error() keeps the errno value that tells why.
        EXPECT_EQ(batch.error(), EACCES);
    }
    EXPECT_EQ(readBytes(path_), "[S]\r\nK=1\r\n");
    // Writing what it already holds is no write at all.
    EXPECT_TRUE(ini_.writeString(path_, "S", "K", "1"));
}

// --- sections -----------------------------------------------------------------

TEST_F(IniTest, GetSectionListsKeyLinesInFileOrder) {
    // Names and values come back joined as "A=1" without the blanks around "=", comments are left
    // out, and quotes stay. The last line has no line end on purpose.
    setFile("[S]\r\n; c\r\nA = 1\r\n  not a key \r\nB=\"q\"\r\n[T]\r\nC=3");
    // A line without "=" is part of the section, as the platform call gives it.
    EXPECT_THAT(ini_.getSection(path_, "s"), ElementsAre("A=1", "not a key", "B=\"q\""));
    EXPECT_THAT(ini_.getSection(path_, "T"), ElementsAre("C=3"));
    // A missing section and a missing file both give an empty list, so a caller cannot tell them
    // apart by the result.
    EXPECT_THAT(ini_.getSection(path_, "X"), IsEmpty());
    EXPECT_THAT(ini_.getSection(dir_.file("missing.ini"), "S"), IsEmpty());
}

TEST_F(IniTest, WriteSectionReplacesContentAndKeepsTheRest) {
    setFile("; head\r\n[S]\r\nA=1\r\n; gone\r\nB=2\r\n\r\n[T]\r\nC=3\r\n");
    // The section's old lines all go, its comment included, but the empty line that parts it from
    // [T] stays.
    EXPECT_TRUE(ini_.writeSection(path_, "S", {"X=1", "Y=2"}));
    EXPECT_EQ(readBytes(path_), "; head\r\n[S]\r\nX=1\r\nY=2\r\n\r\n[T]\r\nC=3\r\n");
    EXPECT_TRUE(ini_.writeSection(path_, "U", {"Z=9"}));
    EXPECT_EQ(readBytes(path_), "; head\r\n[S]\r\nX=1\r\nY=2\r\n\r\n[T]\r\nC=3\r\n[U]\r\nZ=9\r\n");
    // An empty list clears the section. [U], which follows it, must still be readable afterwards.
    EXPECT_TRUE(ini_.writeSection(path_, "T", {}));
    EXPECT_EQ(ini_.getSection(path_, "T").size(), 0u);
    EXPECT_EQ(ini_.getString(path_, "U", "Z", "", 8), "9");
}

TEST_F(IniTest, SectionCopiesBetweenFiles) {
    // How a profile's settings travel to a new profile.
    setFile("[Setting]\r\nVID=ABCD\r\nloose line\r\nName=\" padded \"\r\n");
    const std::string target = dir_.file("copy.ini");
    writeBytes(target, "[Setting]\r\nOld=1\r\n[GUI]\r\nSN=2\r\n");
    // Works because getSection keeps the quotes: with them stripped, " padded " would be written
    // bare and lose its outer blanks on the next read. Old=1 disappears, since the section is
    // replaced and not merged.
    ini_.writeSection(target, "Setting", ini_.getSection(path_, "Setting"));
    EXPECT_EQ(readBytes(target),
              "[Setting]\r\nVID=ABCD\r\nloose line\r\nName=\" padded \"\r\n[GUI]\r\nSN=2\r\n");
    EXPECT_EQ(ini_.getString(target, "Setting", "Name", "", 40), " padded ");
}

// --- encodings ----------------------------------------------------------------

TEST_F(IniTest, Utf16FileReadAndWrittenBackInPlace) {
    const std::string bom = "\xFF\xFE";
    // Head and tail are kept apart from the line that changes, so the expected file can be built
    // from the same parts.
    const std::u16string head = u"; \u4E2D\u6587 comment\r\n[LastUsed]\r\n";
    const std::u16string tail = u"[Control]\r\nInterface=0\r\n";
    setFile(bom + utf16le(head + u"UserProfile=\u7522\u54C1\r\n" + tail));

    EXPECT_EQ(ini_.getString(path_, "LastUsed", "UserProfile", "", 48), "\xE7\x94\xA2\xE5\x93\x81");
    EXPECT_EQ(ini_.getString(path_, "Control", "Interface", "", 40), "0");

    // U+1F600 lies above FFFF and needs two UTF-16 units, D83D DE00. Writing one unit per
    // character would damage it.
    ASSERT_TRUE(ini_.writeString(path_, "LastUsed", "UserProfile", "\xF0\x9F\x98\x80 A"));
    EXPECT_EQ(readBytes(path_), bom + utf16le(head + u"UserProfile=\U0001F600 A\r\n" + tail));
    // An added section must be in UTF-16 as well; single-byte text after UTF-16 would make the end
    // of the file unreadable.
    ASSERT_TRUE(ini_.writeString(path_, "Record", "PASS", "1"));
    EXPECT_EQ(readBytes(path_), bom + utf16le(head + u"UserProfile=\U0001F600 A\r\n" + tail +
                                              u"[Record]\r\nPASS=1\r\n"));
}

TEST_F(IniTest, Cp950FileReadAndWrittenBackByteIdentical) {
    // "\xFF\xFF" is no CP950 character: an untouched line keeps it as it was.
    const std::string head = "; \xA4\xA4\xA4\xE5 \xFF\xFF\r\n[LastUsed]\r\n";
    // Stands after the line that is rewritten, so the test also shows that the bytes behind it
    // survive.
    const std::string tail = "QCProfile=\xB4\xFA\xB8\xD5\r\n";
    setFile(head + "UserProfile=old\r\n" + tail);

    EXPECT_EQ(ini_.getString(path_, "LastUsed", "QCProfile", "", 48),
              "\xE6\xB8\xAC\xE8\xA9\xA6");  // 測試
    ASSERT_TRUE(ini_.writeString(path_, "LastUsed", "UserProfile",
                                 "\xE4\xB8\xAD\xE6\x96\x87\xF0\x9F\x98\x80"));  // 中文😀
    // The emoji is two UTF-16 units to Windows: two "?".
    EXPECT_EQ(readBytes(path_), head + "UserProfile=\xA4\xA4\xA4\xE5??\r\n" + tail);
}

// The byte-order mark alone gives the encoding, as for the Windows profile
// functions. Each file holds K = 聽覺 ("\xC5\xA5\xC4\xB1" in CP950, bytes that
// happen to be valid UTF-8 too) and gets W = 中 written into it.
struct EncodingCase {
    const char* name;
    std::string file;
    // Also shows the line end of the new key: the UTF-8 case has bare line feeds and W gets one,
    // the others have CR LF.
    std::string written;  // the whole file after the write
};

// The counterpart of utf16le with the high byte first: U+4E2D becomes 4E 2D.
std::string utf16be(std::u16string_view text) {
    std::string out;
    for (char16_t u : text) {
        out.push_back(static_cast<char>(u >> 8));
        out.push_back(static_cast<char>(u & 0xFF));
    }
    return out;
}

class IniEncoding : public IniTest, public ::testing::WithParamInterface<EncodingCase> {};

TEST_P(IniEncoding, ReadAndWrittenAsItsMarkSays) {
    const EncodingCase& c = GetParam();
    setFile(c.file);
    EXPECT_EQ(ini_.getString(path_, "S", "K", "", 40), "\xE8\x81\xBD\xE8\xA6\xBA");
    ASSERT_TRUE(ini_.writeString(path_, "S", "W", "\xE4\xB8\xAD"));
    EXPECT_EQ(readBytes(path_), c.written);
    // Read again from the rewritten file, to show that the mark still fits the text after it.
    EXPECT_EQ(ini_.getString(path_, "S", "W", "", 40), "\xE4\xB8\xAD");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IniEncoding,
    ::testing::Values(EncodingCase{"NoMarkIsCp950", "[S]\r\nK=\xC5\xA5\xC4\xB1\r\n",
                                   "[S]\r\nK=\xC5\xA5\xC4\xB1\r\nW=\xA4\xA4\r\n"},
                      EncodingCase{"Utf8Mark", "\xEF\xBB\xBF[S]\nK=\xE8\x81\xBD\xE8\xA6\xBA\n",
                                   "\xEF\xBB\xBF[S]\nK=\xE8\x81\xBD\xE8\xA6\xBA\nW=\xE4\xB8\xAD\n"},
                      EncodingCase{"Utf16LeMark",
                                   "\xFF\xFE" + utf16le(u"[S]\r\nK=\u807D\u89BA\r\n"),
                                   "\xFF\xFE" + utf16le(u"[S]\r\nK=\u807D\u89BA\r\nW=\u4E2D\r\n")},
                      EncodingCase{"Utf16BeMark",
                                   "\xFE\xFF" + utf16be(u"[S]\r\nK=\u807D\u89BA\r\n"),
                                   "\xFE\xFF" + utf16be(u"[S]\r\nK=\u807D\u89BA\r\nW=\u4E2D\r\n")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(IniTest, NewFilesAreCp950AndUserDefinedCharactersTravel) {
    const std::string fresh = dir_.file("fresh.ini");
    // 中 and the first character of the user-defined area FA40 (U+E000).
    ASSERT_TRUE(ini_.writeString(fresh, "S", "K", "\xE4\xB8\xAD\xEE\x80\x80"));
    // No mark is written: the file starts with "[S]", and each of the two characters takes two
    // bytes.
    EXPECT_EQ(readBytes(fresh), "[S]\r\nK=\xA4\xA4\xFA\x40\r\n");
    EXPECT_EQ(ini_.getString(fresh, "S", "K", "", 8), "\xE4\xB8\xAD\xEE\x80\x80");
}

// A temporary name is a dot, the file's name, ".tmp" and then digits only. The clean-up deletes by
// name alone, so each part of the pattern must be asked for.
TEST_F(IniTest, StaleTempFilesOfKilledWritesAreRemovedAndNothingElse) {
    for (const char* name : {".Other.ini.tmp123", ".X.ini.tmp9"}) {
        writeBytes(dir_.file(name), "half");
    }
    // Each name misses the pattern in one way or another: no dot in front, no digits at the end,
    // nothing between the dot and ".tmp", or a letter after the digits.
    const std::vector<std::string> kept = {"Other.ini", ".Other.ini.tmp", "x.ini.tmp5", ".tmp5",
                                           ".Other.ini.tmp12a"};
    for (const std::string& name : kept) {
        writeBytes(dir_.file(name), "keep");
    }
    // The name fits the pattern, but it is a folder and so must be left alone.
    std::filesystem::create_directory(dir_.file(".Dir.ini.tmp7"));
    // The count is of files removed, which covers both names written first.
    EXPECT_EQ(removeStaleTempFiles(dir_.path().string()), 2);
    for (const std::string& name : kept) {
        EXPECT_TRUE(std::filesystem::exists(dir_.file(name))) << name;
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir_.file(".Dir.ini.tmp7")));
    EXPECT_FALSE(std::filesystem::exists(dir_.file(".X.ini.tmp9")));
    // A folder that does not exist gives 0 and no exception.
    EXPECT_EQ(removeStaleTempFiles(dir_.file("no such folder")), 0);
}

// Names near the 255-byte limit: the temporary name fits whenever the final
// name does, cuts no UTF-8 character, and the start-up clean-up still knows it.
TEST_F(IniTest, TempNamesOfLongFileNamesFitAndAreRecognised) {
    const std::string han = "\xE4\xB8\xAD";  // 3 bytes
    // Lengths of 234, 255 and 255 bytes, the last without an extension.
    std::vector<std::string> names = {std::string(230, 'y') + ".ini",
                                      std::string(251, 'y') + ".ini", std::string(255, 'y')};
    std::string wide;
    // Stops at 83 characters, 249 bytes. With ".ini" and one or two letters in front, the names
    // are 254 and 255 bytes long.
    while (wide.size() + han.size() + 4 <= 255) {
        wide += han;
    }
    // Shifted by one and two bytes, the cuts fall on each byte of a character.
    names.push_back("a" + wide + ".ini");
    names.push_back("ab" + wide + ".ini");
    for (const std::string& name : names) {
        ASSERT_LE(name.size(), 255u);
        // The shortest and the longest suffix. In decimal the largest value has 20 digits; with
        // the dot and ".tmp" that makes 25 bytes and leaves 230 of 255 for the file's name, so
        // longer names have to be cut.
        for (std::uint64_t suffix : {std::uint64_t{0}, ~std::uint64_t{0}}) {
            const std::string temp = durableTempFileName(name, suffix);
            EXPECT_LE(temp.size(), 255u) << name;
            EXPECT_TRUE(isDurableTempFileName(temp)) << temp;
            // Takes off the leading dot and all from the last ".tmp" on: ".a.ini.tmp7" gives
            // "a.ini".
            const std::string kept = temp.substr(1, temp.rfind(".tmp") - 1);
            // What is left must be the start of the real name, cut or whole.
            EXPECT_EQ(name.compare(0, kept.size(), kept), 0) << temp;
            // In UTF-8, bytes of the form 10xxxxxx continue a character. If the first byte cut off
            // is one of these, as B8 in E4 B8 AD, the cut went through a character. The length
            // test comes first because an uncut name has no such byte.
            EXPECT_TRUE(kept.size() == name.size() ||
                        (static_cast<unsigned char>(name[kept.size()]) & 0xC0) != 0x80)
                << temp;
        }
#if defined(_WIN32)
        // Wine puts Windows names onto the host's 255-byte limit and refuses
        // the move onto a multi-byte name of exactly 255 bytes, which NTFS
        // counts as 85 UTF-16 units; the name rules above are what it shares.
        if (name.size() == 255 && name.find(han) != std::string::npos) {
            continue;
        }
#endif
        const std::string path = dir_.file(name);
        // Returning false stops the write just before the rename and leaves the temporary file, as
        // a killed process would.
        ini_.setBeforeRenameHook([](const std::string&) { return false; });
        EXPECT_FALSE(ini_.writeString(path, "S", "K", "crash"));
        // Exactly one removal shows both that the file was left behind and that the clean-up knows
        // its shortened name.
        EXPECT_EQ(removeStaleTempFiles(dir_.path().string()), 1) << name;
        ini_.setBeforeRenameHook(nullptr);
        EXPECT_TRUE(ini_.writeString(path, "S", "K", "v")) << name;
        EXPECT_EQ(ini_.getString(path, "S", "K", "", 8), "v");
        // After a write that succeeds there is nothing to clean up.
        EXPECT_EQ(removeStaleTempFiles(dir_.path().string()), 0);
    }
}

// --- bad input ----------------------------------------------------------------

TEST_F(IniTest, BinaryGarbageReadsAndWritesWithoutLoss) {
    // A fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::string garbage;
    for (int i = 0; i < 64 * 1024; ++i) {
        char c = static_cast<char>(random() & 0xFF);
        // Without "[" no section can open, so the reads below must all give their defaults.
        garbage.push_back(c == '[' ? '{' : c);  // no accidental headers
    }
    setFile(garbage);
    EXPECT_EQ(ini_.getString(path_, "S", "K", "dflt", 40), "dflt");
    EXPECT_EQ(ini_.getInt(path_, "S", "K", 3), 3);
    EXPECT_THAT(ini_.getSection(path_, "S"), IsEmpty());

    ASSERT_TRUE(ini_.writeString(path_, "S", "K", "v"));
    EXPECT_EQ(ini_.getString(path_, "S", "K", "", 40), "v");
    const std::string after = readBytes(path_);
    // Only the start is compared: the bytes must survive unchanged, whatever line end the store
    // puts before the new section.
    EXPECT_EQ(after.substr(0, garbage.size()), garbage);

    // In order: a UTF-16 mark followed by half a unit, a surrogate without its partner, NULs
    // alone, and empty section and key names with an unclosed header. Lengths are given where a
    // literal could hold a NUL. These check that the new key can be read back, not that the odd
    // bytes survive.
    for (const std::string& odd : {std::string("\xFF\xFE[", 3), std::string("\xFF\xFE\x00\xD8", 4),
                                   std::string("\0\0\0", 3), std::string("[]=\n=\n[")}) {
        setFile(odd);
        EXPECT_EQ(ini_.getString(path_, "S", "K", "d", 40), "d");
        EXPECT_TRUE(ini_.writeString(path_, "S", "K", "v"));
        EXPECT_EQ(ini_.getString(path_, "S", "K", "", 40), "v");
    }
}

TEST_F(IniTest, OneMebibyteLineIsCutAndKept) {
    const std::string big(1 << 20, 'x');
    setFile("[S]\r\nK=" + big + "\r\nB=2\r\n");
    EXPECT_EQ(ini_.getString(path_, "S", "K", "", 256), std::string(255, 'x'));
    // One more than the value's length, for the terminator; a buffer of 1 << 20 would lose the
    // last character.
    EXPECT_EQ(ini_.getString(path_, "S", "K", "", (1 << 20) + 1), big);
    // Changes the short line after the long one, which must be carried over whole although the
    // first read cut it.
    ASSERT_TRUE(ini_.writeInt(path_, "S", "B", 3));
    EXPECT_EQ(readBytes(path_), "[S]\r\nK=" + big + "\r\nB=3\r\n");
}

// --- atomic replace -----------------------------------------------------------

TEST_F(IniTest, CrashBeforeRenameLeavesOldFileIntact) {
    const std::string old = "[S]\r\nK=old\r\n; keep me\r\n";
    setFile(old);
    std::string hookedPath;
    // The hook is given the path of the final file and not of the temporary one, as the check on
    // hookedPath shows.
    ini_.setBeforeRenameHook([&](const std::string& p) {
        hookedPath = p;
        return false;
    });
    EXPECT_FALSE(ini_.writeString(path_, "S", "K", "new"));
    EXPECT_EQ(hookedPath, path_);
    // The new text has only gone to another file so far, so the old one must still be complete.
    EXPECT_EQ(readBytes(path_), old);
    EXPECT_EQ(ini_.getString(path_, "S", "K", "", 40), "old");

    ini_.setBeforeRenameHook(nullptr);
    EXPECT_TRUE(ini_.writeString(path_, "S", "K", "new"));
    EXPECT_EQ(ini_.getString(path_, "S", "K", "", 40), "new");
}

TEST_F(IniTest, ReplaceKeepsModeAndSymlinkAndLeavesNoTempFiles) {
    const std::string real = dir_.file("real.ini");
    writeBytes(real, "[S]\r\nK=1\r\n");
    ::chmod(real.c_str(), 0640);
    // path_ is now only a link. A rename onto it would replace the link with a plain file and
    // leave real.ini with the old value, so the store has to replace the file behind it.
    std::filesystem::create_symlink(real, path_);

    ASSERT_TRUE(ini_.writeString(path_, "S", "K", "2"));
    EXPECT_TRUE(std::filesystem::is_symlink(path_));
    EXPECT_EQ(readBytes(real), "[S]\r\nK=2\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    // The replacement is a new file, so the old mode has to be carried over to it. The mask drops
    // the file-type bits of st_mode.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir_.path())) {
        ++entries;
    }
    // The link and real.ini; a forgotten temporary file would make it three.
    EXPECT_EQ(entries, 2);
}

// --- batches and threads ------------------------------------------------------

TEST_F(IniTest, BatchEqualsWritesAppliedInOrderInOneReplace) {
    const std::string start = "; c\r\n[Setting]\r\nA=0\r\nB=1\r\n\r\n[GUI]\r\nX=1\r\n";
    // The reference: it gets the same writes one at a time and must end with the same bytes.
    const std::string single = dir_.file("single.ini");
    setFile(start);
    writeBytes(single, start);

    int renames = 0;
    // Returning true lets the replace go on, so this hook only counts.
    ini_.setBeforeRenameHook([&](const std::string&) {
        ++renames;
        return true;
    });
    // Takes the two write calls as arguments, so one list of changes can run through the batch and
    // through the store. Values are typed as std::string or nullopt because the generic lambdas
    // pass them on as they are.
    const auto apply = [&](auto&& writeString, auto&& writeSection) {
        for (int i = 0; i < 90; ++i) {
            writeString("GUI", "Key" + std::to_string(i), std::to_string(i));
        }
        writeString("Setting", "A", std::string("5"));
        writeString("Setting", "B", std::nullopt);
        writeSection("PowerSetting", std::vector<std::string>{"B1_12=1"});
        // Key3 was already set to "3" in the loop. The later write must win, which fails if the
        // batch does not keep the order.
        writeString("GUI", "Key3", std::string("three"));
    };
    {
        auto batch = ini_.beginBatch(path_);
        apply([&](auto s, auto k, auto v) { batch.writeString(s, k, v); },
              [&](auto s, auto l) { batch.writeSection(s, l); });
        EXPECT_EQ(batch.getString("gui", "key3", "", 40), "three");  // pending writes visible
        // B was deleted in the batch, so the default comes back although the file on disk still
        // holds B=1.
        EXPECT_EQ(batch.getInt("Setting", "B", -1), -1);
        EXPECT_EQ(ini_.getString(path_, "GUI", "Key3", "none", 40), "none");  // not yet on disk
        EXPECT_TRUE(batch.commit());
    }
    // Must be checked before the single writes below, since they go through the same hook and
    // would raise the count.
    EXPECT_EQ(renames, 1);
    apply([&](auto s, auto k, auto v) { ini_.writeString(single, s, k, v); },
          [&](auto s, auto l) { ini_.writeSection(single, s, l); });
    EXPECT_EQ(readBytes(path_), readBytes(single));
}

TEST_F(IniTest, BatchWithoutCommitDiscards) {
    setFile(kBasic);
    {
        auto batch = ini_.beginBatch(path_);
        batch.writeString("S", "K", std::string("changed"));
        // The pending change moves along with the batch. Both objects end with this block and
        // neither was committed, so neither may write.
        auto moved = std::move(batch);
        EXPECT_EQ(moved.getString("S", "K", "", 40), "changed");
    }
    EXPECT_EQ(readBytes(path_), kBasic);
}

TEST_F(IniTest, ConcurrentWritersLoseNoUpdate) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while the threads run; the rest is
        // shared by reference.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                // No two writes share a key (T3K7 belongs to thread 3, round 7), so an update lost
                // between whole-file replaces shows up as a missing key.
                ini_.writeInt(path_, "Keys", "T" + std::to_string(t) + "K" + std::to_string(i), i);
                // Read-modify-write of one shared counter, as the PASS/FAIL totals do.
                auto batch = ini_.beginBatch(path_);
                // The read and the write belong to one batch. If another writer could commit
                // between this read and the commit, both would store the same total and one count
                // would be lost.
                batch.writeInt("Record", "PASS", batch.getInt("Record", "PASS", 0) + 1);
                // The result is not checked here, but a commit that fails leaves the total short.
                batch.commit();
            }
        });
    }
    for (auto& thread : threads) {
        // Needed before the checks, which must see finished work, and because destroying a thread
        // that was not joined ends the program.
        thread.join();
    }
    // 8 threads by 25 rounds make 200, both for the counter and for the number of separate keys.
    EXPECT_EQ(ini_.getInt(path_, "Record", "PASS", 0), kThreads * kRounds);
    EXPECT_EQ(ini_.getSection(path_, "Keys").size(), static_cast<std::size_t>(kThreads * kRounds));
}

}  // namespace
}  // namespace qv::platform
