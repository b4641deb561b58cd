// SPDX-License-Identifier: Apache-2.0
#pragma once
// The START check of a line station against its profile's newest release.
// Other.ini [Database]:
//   FollowRelease=1  a station that differs takes the release into its files
//   RequireRelease=1 a profile without a release does not run
// Without either key a station differing from a release is refused, and a
// profile without a release runs as it always has.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "linedb/pg_connection.h"
#include "platform/ini_store.h"

namespace qv::linedb {

struct ReleasePolicy {
    bool follow = false;
    bool require = false;
};

// FollowRelease and RequireRelease of [Database]; only the value 1 turns
// either on.
ReleasePolicy readReleasePolicy(platform::IniStore& ini, const std::string& otherIniPath);

struct ReleaseCheck {
    bool mayStart = true;
    bool followed = false;  // the station's files were rewritten
    std::optional<long long> release;
    std::string firmwareSha256;  // of the firmware this run uses
    std::string qcProfile;       // the QC profile to run with
    struct Line {
        std::string text;
        bool alert = false;
    };
    std::vector<Line> lines;
};

class ReleaseGate {
  public:
    ReleaseGate(std::string conninfo, ReleasePolicy policy, platform::IniStore& ini,
                std::string workDir);
    // START's check of `profile` (run with `qcProfile`) against the
    // profile's newest release; the connection is opened on first use and
    // kept, and a dropped one is retried once. mayStart is false when the
    // station differs without FollowRelease, when a followed release cannot
    // be written, and, under either key, when the files or the database
    // cannot be read; each refusal and note is in `lines`, alerts marked.
    ReleaseCheck check(const std::string& profile, const std::string& qcProfile);
    const ReleasePolicy& policy() const { return policy_; }

  private:
    PgConnection* connection(std::string& failure);

    std::string conninfo_;
    ReleasePolicy policy_;
    platform::IniStore& ini_;
    std::string workDir_;
    std::unique_ptr<PgConnection> connection_;
};

}  // namespace qv::linedb
