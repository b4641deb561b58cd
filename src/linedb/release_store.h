// SPDX-License-Identifier: Apache-2.0
#pragma once
// The line's released profiles in the `releases` table: numbered over the
// whole line, never changed once stored.
#include <string>
#include <vector>

#include "linedb/pg_connection.h"
#include "linedb/profile_release.h"

namespace qv::linedb {

struct Release {
    long long number = 0;
    ReleaseContent content;
    std::string releasedBy;
    std::string releasedAt;  // "YYYY-MM-DD HH:MM:SS UTC"
    std::string note;
};

enum class Lookup { kFound, kNone, kFailed };

// Stores `content` as the profile's next release; its number in `number`.
bool storeRelease(PgConnection& connection, const ReleaseContent& content,
                  const std::string& releasedBy, const std::string& note, long long& number,
                  std::string& failure);

// The profile's newest release, or the release numbered `number`, into
// `release`: kNone when there is none, kFailed with `failure` on a server
// error (the connection may have dropped: see PgConnection::connected).
Lookup newestRelease(PgConnection& connection, const std::string& profile, Release& release,
                     std::string& failure);
Lookup releaseByNumber(PgConnection& connection, long long number, Release& release,
                       std::string& failure);
// Every release of the profile, newest first, without the firmware bytes.
bool listReleases(PgConnection& connection, const std::string& profile,
                  std::vector<Release>& releases, std::string& failure);

// One line per release for `releases`, and the whole release for --show.
std::string releaseListLine(const Release& release);
std::string formatRelease(const Release& release);

}  // namespace qv::linedb
