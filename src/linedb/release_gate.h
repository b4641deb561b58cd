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

namespace qv::line {

struct ReleasePolicy {
    bool follow = false;
    bool require = false;
};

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

}  // namespace qv::line
