// SPDX-License-Identifier: Apache-2.0
// The station's UTF-8 paths through std::filesystem and the C runtime: the
// same names on every system (on Windows not the ANSI code page's reading).
#include "platform/utf8_path.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/command_line.h"
#include "support/temp_dir.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;

// "工作站 ü", "晶片.ini" (a name outside CP950 and every ANSI code page alike).
const std::string kFolder = "\xE5\xB7\xA5\xE4\xBD\x9C\xE7\xAB\x99 \xC3\xBC";
// Also the name that the folder listing and the argument test expect back, byte for byte.
const std::string kProfile = "\xE6\x99\xB6\xE7\x89\x87.ini";

// Reads a path's characters through the standard library alone, so that pathFromUtf8 isn't checked
// only by its own counterpart. In C++20 u8string() holds char8_t, which needs the copy into a
// plain string.
std::string u8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

TEST(Utf8Path, NamesKeepTheirCharactersBothWays) {
    // The empty name and names with a slash must come through unchanged as well.
    for (const std::string& name : {kFolder, kProfile, std::string("Profile/Chip.ini"),
                                    kFolder + "/" + kProfile, std::string()}) {
        const fs::path path = pathFromUtf8(name);
        EXPECT_EQ(u8(path), name) << "the characters, not code page bytes";
        EXPECT_EQ(utf8FromPath(path), name);
    }
    // The name once more as code points, 6676 and 7247, which are E6 99 B6 and E7 89 87 in UTF-8.
    // That ties the byte constant to the characters.
    const std::u8string typed = u8"\u6676\u7247.ini";
    EXPECT_EQ(utf8FromPath(fs::path(typed)), kProfile);
    EXPECT_EQ(joinUtf8Path(kFolder, kProfile),
              u8(fs::path(u8"\u5DE5\u4F5C\u7AD9 \u00FC") / fs::path(typed)));
}

TEST(Utf8Path, InvalidBytesNeverThrow) {
    // FF and FE occur nowhere in UTF-8, and C3 and E6 99 are characters cut short. What they turn
    // into is left open here; only an exception fails the test.
    EXPECT_NO_THROW({
        const fs::path path = pathFromUtf8("bad\xFF\xFE.ini");
        (void)utf8FromPath(path);
        (void)joinUtf8Path("\xC3", "\xE6\x99");
    });
}

TEST(Utf8Path, FilesAreMadeAndListedUnderTheirOwnNames) {
    testing::TempDir dir;
    const std::string folder = joinUtf8Path(utf8FromPath(dir.path()), kFolder);
    std::error_code ec;
    ASSERT_TRUE(fs::create_directory(pathFromUtf8(folder), ec)) << ec.message();
    const std::string file = joinUtf8Path(folder, kProfile);
    std::FILE* out = openFileUtf8(file, "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_GE(std::fputs("[GUI]\r\n", out), 0);
    std::fclose(out);

    // The folder is opened by a path built from code points, not by the helpers, so a folder made
    // under misread characters wouldn't be found.
    std::vector<std::string> names;
    for (const auto& entry :
         fs::directory_iterator(dir.path() / fs::path(u8"\u5DE5\u4F5C\u7AD9 \u00FC"))) {
        names.push_back(utf8FromPath(entry.path().filename()));
    }
    EXPECT_THAT(names, ::testing::ElementsAre(kProfile));
    std::ifstream in(pathFromUtf8(file), std::ios::binary);
    std::string line;
    EXPECT_TRUE(std::getline(in, line));
    // The stream is binary and getline removes only the LF, so the CR shows that the bytes were
    // stored as written.
    EXPECT_EQ(line, "[GUI]\r");
    // A file that can't be opened gives a null pointer, which the caller has to check.
    EXPECT_EQ(openFileUtf8(joinUtf8Path(folder, "missing.ini"), "rb"), nullptr);
}

TEST(Utf8Arguments, AreArgvAfterTheProgramName) {
    char program[] = "qv250-mp";
    // argv takes pointers to writable characters, so the constant is copied; the copy must outlive
    // the calls.
    std::string name = kProfile;
    char dash[] = "--headless";
    char* argv[] = {program, name.data(), dash, nullptr};
    // The count includes the program name: 3 leaves two arguments and 1 leaves none.
    EXPECT_THAT(utf8Arguments(3, argv), ::testing::ElementsAre(kProfile, "--headless"));
    EXPECT_TRUE(utf8Arguments(1, argv).empty());
}

}  // namespace
}  // namespace qv::platform
