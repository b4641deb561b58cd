// SPDX-License-Identifier: Apache-2.0
#include "platform/trace.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace qv::platform {
namespace {

using ::testing::ElementsAre;

// Checks two trace sinks that take text in pieces of any length. The capturing one joins the
// pieces and splits them at line ends, so a message written in two calls is one line, and text
// without a line end still counts as the last line. The debug one passes text to stderr unchanged,
// but only if QV250_DEBUG is exactly "1".
TEST(TraceSink, CapturingKeepsEverythingInOrder) {
    CapturingTraceSink sink;
    sink.write("Find Device\n");
    sink.write("Create handle fail, ");
    sink.write("wrong device path\n");
    sink.write("no newline");
    EXPECT_THAT(sink.lines(),
                ElementsAre("Find Device", "Create handle fail, wrong device path", "no newline"));
    EXPECT_EQ(sink.all(), "Find Device\nCreate handle fail, wrong device path\nno newline");
    sink.clear();
    EXPECT_TRUE(sink.lines().empty());
}

TEST(TraceSink, DebugSinkWritesOnlyWhenSwitchedOn) {
    struct Case {
        const char* value;  // nullptr: unset
        bool enabled;
    };
    for (const Case c :
         {Case{nullptr, false}, Case{"0", false}, Case{"yes", false}, Case{"1", true}}) {
        if (c.value) {
            ::setenv("QV250_DEBUG", c.value, 1);
        } else {
            ::unsetenv("QV250_DEBUG");
        }
        // Made anew in each round, after the variable is set, so a sink that reads it just once
        // still sees this round's value.
        DebugTraceSink sink;
        ::testing::internal::CaptureStderr();
        sink.write("Find Device\n");
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(sink.enabled(), c.enabled) << (c.value ? c.value : "unset");
        EXPECT_EQ(err, c.enabled ? "Find Device\n" : "") << (c.value ? c.value : "unset");
    }
    ::unsetenv("QV250_DEBUG");
}

}  // namespace
}  // namespace qv::platform
