// SPDX-License-Identifier: Apache-2.0
#pragma once
// Other.ini [Database]: where the line's database is and what this station
// is called there. No key at all keeps the station on its files alone.
//   Service  a libpq service name (pg_service.conf holds host, port, user,
//            TLS mode; the password stays in .pgpass)
//   Url      a connection URL, used when Service is empty; a password in it
//            is refused, so none is ever stored in Other.ini
//   Station  this station's name on the line (default: the host name)
#include <optional>
#include <string>

#include "platform/ini_store.h"

namespace qv::linedb {

struct LineSettings {
    std::string conninfo;  // "service=NAME" or the URL
    std::string station;
};

struct LineSettingsResult {
    std::optional<LineSettings> settings;  // nullopt: no database (or refused)
    std::string error;                     // set when the section is refused
};

// Reads the [Database] section of the Other.ini at otherIniPath. Neither
// Service nor Url: no settings and no error (the station stays off the
// line). A Service that is not a plain name, a Url that is not
// postgresql:// or one holding a password: no settings, and `error` says
// which key was refused, for the caller to show before it refuses to start.
LineSettingsResult readLineSettings(platform::IniStore& ini, const std::string& otherIniPath,
                                    const std::string& hostName);

// True when a connection URL carries a password ("postgresql://u:pw@h",
// "?password=...").
bool urlHasPassword(const std::string& url);

}  // namespace qv::linedb
