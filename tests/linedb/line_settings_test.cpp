// SPDX-License-Identifier: Apache-2.0
#include "linedb/line_settings.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace qv::linedb {
namespace {

// Each case writes an Other.ini, reads it with readLineSettings and expects one of three outcomes:
// settings, no settings without an error, or a refusal with a message. The table at the end
// supplies the cases, and one parameterised test checks them all. A null `error` together with a
// null `conninfo` stands for a station that simply has no database.
struct SettingsCase {
    const char* name;
    const char* section;   // the [Database] lines
    const char* conninfo;  // nullptr: no database
    const char* station;
    const char* error;  // part of the refusal, or nullptr
};

// GoogleTest finds this function by argument lookup and uses it to print the parameter of a failed
// case; otherwise it would print the raw bytes of the struct.
void PrintTo(const SettingsCase& c, std::ostream* os) {
    *os << c.name;
}

class LineSettingsTest : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(LineSettingsTest, ReadsOrRefusesTheDatabaseSection) {
    const SettingsCase& c = GetParam();
    qv::testing::TempDir dir;
    const std::string path = (dir.path() / "Other.ini").string();
    // An unrelated section always comes first, so even the case with no [Database] lines reads a
    // real file.
    qv::testing::writeBytes(path, std::string("[Control]\r\nInterface=0\r\n") + c.section);
    platform::IniStore ini;
    // "bench-07" is the fallback station name, used when the section has no Station key;
    // ServiceBeforeUrl shows that a Station key replaces it.
    const LineSettingsResult r = readLineSettings(ini, path, "bench-07");
    if (c.error != nullptr) {
        EXPECT_FALSE(r.settings);
        // Only a part of the message is compared, so its wording can grow around that part.
        EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
        return;
    }
    EXPECT_TRUE(r.error.empty()) << r.error;
    // No database must be told apart from a refusal: the settings are empty in both, but here the
    // error is empty too.
    if (c.conninfo == nullptr) {
        EXPECT_FALSE(r.settings);
        return;
    }
    ASSERT_TRUE(r.settings);
    EXPECT_EQ(r.settings->conninfo, c.conninfo);
    EXPECT_EQ(r.settings->station, c.station);
}

// Service wins when both keys are present. A service with extra keywords is refused, and a
// password is refused in both places a URL can carry one, before the @ and as a parameter,
// whatever the parameter's case. The names become test names, so they must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineSettingsTest,
    ::testing::Values(
        SettingsCase{"NoSection", "", nullptr, nullptr, nullptr},
        SettingsCase{"StationOnly", "[Database]\r\nStation=A\r\n", nullptr, nullptr, nullptr},
        SettingsCase{"Service", "[Database]\r\nService=line\r\n", "service=line", "bench-07",
                     nullptr},
        SettingsCase{"ServiceBeforeUrl",
                     "[Database]\r\nUrl=postgresql://db/line\r\nService=line\r\nStation=S3\r\n",
                     "service=line", "S3", nullptr},
        SettingsCase{"Url",
                     "[Database]\r\nUrl=postgresql://qv@db.line:5432/line?sslmode=verify-full\r\n",
                     "postgresql://qv@db.line:5432/line?sslmode=verify-full", "bench-07", nullptr},
        SettingsCase{"ServiceWithKeywords", "[Database]\r\nService=line host=evil\r\n", nullptr,
                     nullptr, "not a plain service name"},
        SettingsCase{"UrlPassword", "[Database]\r\nUrl=postgresql://qv:secret@db/line\r\n", nullptr,
                     nullptr, "holds a password"},
        SettingsCase{"UrlPasswordParameter",
                     "[Database]\r\nUrl=postgres://db/line?user=qv&Password=secret\r\n", nullptr,
                     nullptr, "holds a password"},
        SettingsCase{"NotAUrl", "[Database]\r\nUrl=host=db dbname=line\r\n", nullptr, nullptr,
                     "not a postgresql:// URL"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qv::linedb
