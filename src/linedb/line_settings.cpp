// SPDX-License-Identifier: Apache-2.0
#include "linedb/line_settings.h"

#include <algorithm>
#include <cctype>

namespace qv::linedb {
namespace {

// Turns the [Database] section into a conninfo string and a station name, or into a refusal with
// its reason. Service is looked at first and Url only when Service is empty, and each is checked
// before it becomes the conninfo. The settings are filled in last, so a refused section carries
// only an error and an absent one carries neither.
constexpr const char* kSection = "Database";

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Rejects spaces, `=` and quotes, so "line host=other" fails. An empty name would pass, but the
// caller asks only for non-empty ones.
bool plainServiceName(const std::string& name) {
    return std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '_' || c == '-' || c == '.';
    });
}

}  // namespace

bool urlHasPassword(const std::string& url) {
    const std::string u = lower(url);
    const std::size_t scheme = u.find("://");
    if (scheme != std::string::npos) {
        const std::size_t authorityStart = scheme + 3;
        const std::size_t authorityEnd = u.find_first_of("/?", authorityStart);
        // The authority ends at the first `/` or `?`, so an `@` in the path or query is not taken
        // for the end of the user part.
        const std::string authority = u.substr(authorityStart, authorityEnd == std::string::npos
                                                                   ? std::string::npos
                                                                   : authorityEnd - authorityStart);
        const std::size_t at = authority.rfind('@');
        // In "u:pw@h" the part before the `@` is "u:pw" and its colon gives the password away. In
        // "h:5432" there is no `@`, so the port's colon does not count.
        if (at != std::string::npos && authority.substr(0, at).find(':') != std::string::npos) {
            return true;
        }
    }
    const std::size_t query = u.find('?');
    const std::string rest = query == std::string::npos ? u : u.substr(query);
    // A substring match, so "sslpassword=" is refused as well.
    return rest.find("password=") != std::string::npos;
}

LineSettingsResult readLineSettings(platform::IniStore& ini, const std::string& otherIniPath,
                                    const std::string& hostName) {
    LineSettingsResult result;
    const std::string service = ini.getString(otherIniPath, kSection, "Service", "", 256);
    const std::string url = ini.getString(otherIniPath, kSection, "Url", "", 1024);
    std::string station = ini.getString(otherIniPath, kSection, "Station", "", 256);
    // Station on its own does not switch the database on.
    if (service.empty() && url.empty()) {
        return result;
    }
    LineSettings s;
    if (!service.empty()) {
        // The service name goes into a conninfo string; only a plain name
        // keeps it from adding keywords of its own.
        if (!plainServiceName(service)) {
            result.error = "Other.ini [Database] Service is not a plain service name";
            return result;
        }
        s.conninfo = "service=" + service;
    } else {
        if (lower(url).rfind("postgres", 0) != 0 || url.find("://") == std::string::npos) {
            result.error = "Other.ini [Database] Url is not a postgresql:// URL";
            return result;
        }
        if (urlHasPassword(url)) {
            result.error =
                "Other.ini [Database] Url holds a password: keep it in ~/.pgpass instead";
            return result;
        }
        s.conninfo = url;
    }
    s.station = station.empty() ? hostName : station;
    result.settings = s;
    return result;
}

}  // namespace qv::linedb
