// SPDX-License-Identifier: Apache-2.0
#include "linedb/result_queue.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace qv::linedb {
namespace {

// Pushes rows into a queue folder, reopens it as a new session would and checks what comes back.
// Rows are files with rising numbers, so their order survives the restart, and the sample row
// carries a null, a tab, quotes and a non-ASCII character to test the encoding. Damaged files are
// planted by hand, one half-written and one cut short.
std::vector<SqlValue> row(const std::string& first) {
    return {first, std::nullopt, std::string("tab\there \"quoted\" \xE4\xB8\xAD")};
}

TEST(ResultQueue, KeepsRowsInOrderAcrossARestartAndSetsAsideAnUnreadableFile) {
    qv::testing::TempDir dir;
    const std::string folder = (dir.path() / kQueueFolderName).string();
    std::string failure;
    {
        // The inner scope destroys the first queue, so the next one knows only what is in the
        // folder.
        ResultQueue queue(folder);
        for (const char* id : {"a", "b"}) {
            ASSERT_TRUE(queue.push(row(id), failure)) << failure;
        }
    }
    qv::testing::writeBytes(folder + "/.00000000000000000003.row.tmp1234", "[\"cut");
    // A new session numbers on after the rows still waiting, and drops the
    // write a crash cut short.
    ResultQueue queue(folder);
    EXPECT_FALSE(std::filesystem::exists(folder + "/.00000000000000000003.row.tmp1234"));
    ASSERT_TRUE(queue.push(row("c"), failure));
    // This file is planted after the queue was opened, so pending() has to cope with it and not
    // just the constructor.
    qv::testing::writeBytes(folder + "/00000000000000000009.row", "[\"torn");

    std::vector<std::string> unreadable;
    std::vector<QueuedRow> rows = queue.pending(unreadable);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].values, row("a"));
    EXPECT_EQ(rows[2].values, row("c"));
    ASSERT_EQ(unreadable.size(), 1u);
    // The list holds the file's old path; the file itself was renamed with ".bad" added, so its
    // content is kept but no longer read as a row.
    EXPECT_TRUE(std::filesystem::exists(unreadable[0] + ".bad"));

    ASSERT_TRUE(queue.remove(rows[0]));
    unreadable.clear();
    rows = queue.pending(unreadable);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].values, row("b"));
    // Rows b and c remain: the removed row and the file set aside are not counted.
    EXPECT_EQ(queue.size(), 2u);
}

TEST(ResultQueue, ABrokenUtf8TextStillMakesARow) {
    std::vector<SqlValue> values;
    ASSERT_TRUE(decodeRow(encodeRow({std::string("ab\xFF")}), values));
    ASSERT_EQ(values.size(), 1u);
    // The byte 0xFF cannot occur in UTF-8. It becomes the replacement character U+FFFD, bytes EF
    // BF BD, and the letters before it are kept.
    EXPECT_EQ(*values[0], "ab\xEF\xBF\xBD");
}

}  // namespace
}  // namespace qv::linedb
