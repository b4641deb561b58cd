// SPDX-License-Identifier: Apache-2.0
#include "config/profile_name.h"

#include <gtest/gtest.h>

#include "config/station_paths.h"

namespace qv::config {
namespace {

TEST(ProfileName, OnlyPlainFileNamesAreAccepted) {
    struct Case {
        const char* name;
        bool plain;
    };
    // Two dots in a row are refused anywhere, even in "a..b", while a single leading dot is fine.
    // Separators, the colon and control characters are refused too. The last row is U+0085 in
    // UTF-8, so control characters must be recognised beyond ASCII without refusing other
    // multi-byte text such as the third name.
    const Case cases[] = {
        {"Job A", true},      {"x.ini", true},      {"测试", true},        {".hidden", true},
        {"", false},          {"../Other", false},  {"..", false},         {"a..b", false},
        {"sub/name", false},  {"sub\\name", false}, {"C:name", false},     {"line\nbreak", false},
        {"tab\tname", false}, {"del\x7f", false},   {"c1\xc2\x85", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isPlainProfileName(c.name), c.plain) << c.name;
    }
}

TEST(ProfileName, ListedNameDropsEveryIniAndRefusalLineShowsControlsAsQuestionMarks) {
    EXPECT_EQ(profileNameOfFile("x.ini.ini"), "x");
    EXPECT_EQ(profileNameOfFile("a.ini"), "a");
    // The extension is removed wherever it occurs, not just at the end, so ".ini" goes twice here
    // and "my" joins "file". The match is exact in case, which leaves "A.INI" whole.
    EXPECT_EQ(profileNameOfFile("my.inifile.ini"), "myfile");
    EXPECT_EQ(profileNameOfFile("A.INI"), "A.INI");
    // Both kinds of slash end a folder, whatever platform the test runs on.
    EXPECT_EQ(lastPathComponent("C:\\Other\\B.ini"), "B.ini");
    EXPECT_EQ(lastPathComponent("/tmp/x/B.ini"), "B.ini");
    EXPECT_EQ(refusedNameLine("a\nb"), "Profile name not allowed: a?b");
}

TEST(ProfileName, TheExtensionIsAddedOnlyWhereItIsMissing) {
    struct Case {
        const char* typed;
        bool listed;
        const char* saved;
    };
    // The extension is matched exactly, as the folder listing matches it.
    const Case cases[] = {{"line", false, "line.ini"},
                          {"line.ini", true, "line.ini"},
                          {"line.INI", false, "line.INI.ini"},
                          {"ini", false, "ini.ini"},
                          {".ini", true, ".ini"},
                          {"", false, ".ini"}};
    // "ini" has no dot and so gets the extension, while ".ini" alone already counts as having it.
    // An empty name is not refused here but becomes ".ini".
    for (const Case& c : cases) {
        EXPECT_EQ(hasProfileExtension(c.typed), c.listed) << c.typed;
        EXPECT_EQ(withProfileExtension(c.typed), c.saved) << c.typed;
    }
}

TEST(StationPaths, ChosenFileBelowTheWorkingDirectoryIsStoredRelative) {
    struct Case {
        const char* workDir;
        const char* chosen;
        const char* stored;
        int local;
    };
    const Case cases[] = {
        {"/st", "/st/FW/250ExFW_A.bin", "/FW/250ExFW_A.bin", 1},
        {"/st/", "/st/250ExFW_A.bin", "/250ExFW_A.bin", 1},
        {"/st", "/other/250ExFW_A.bin", "/other/250ExFW_A.bin", 0},
        // Not below: the text matches but not at a folder boundary.
        {"/st", "/st2/250ExFW_A.bin", "/st2/250ExFW_A.bin", 0},
        // Only the leading folder goes; a repeat deeper in the path stays.
        {"/st", "/st/a/st/250ExFW_A.bin", "/a/st/250ExFW_A.bin", 1},
    };
    for (const auto& c : cases) {
        // The stored path keeps its leading slash: "/st" is cut from "/st/FW/250ExFW_A.bin" and
        // "/FW/250ExFW_A.bin" remains, with or without a slash at the end of the working
        // directory. The local flag is what tells such a path from an absolute one.
        const StoredPath stored = storeChosenPath(c.workDir, c.chosen);
        EXPECT_EQ(stored.path, c.stored) << c.chosen;
        EXPECT_EQ(stored.local, c.local) << c.chosen;
    }
    EXPECT_EQ(profileFilePath("/st", "Profile", "A"), "/st/Profile/A.ini");
    EXPECT_EQ(profileFilePath("/st", "QC Profile", "Q"), "/st/QC Profile/Q.ini");
}

}  // namespace
}  // namespace qv::config
