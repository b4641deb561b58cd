// SPDX-License-Identifier: Apache-2.0
#include "linedb/release_gate.h"

#include "linedb/line_schema.h"
#include "linedb/profile_release.h"
#include "linedb/release_store.h"

namespace qv::linedb {
namespace {

constexpr const char* kRefused = "START refused: ";

}  // namespace

ReleasePolicy readReleasePolicy(platform::IniStore& ini, const std::string& otherIniPath) {
    ReleasePolicy p;
    p.follow = ini.getInt(otherIniPath, "Database", "FollowRelease", 0) == 1;
    p.require = ini.getInt(otherIniPath, "Database", "RequireRelease", 0) == 1;
    return p;
}

ReleaseGate::ReleaseGate(std::string conninfo, ReleasePolicy policy, platform::IniStore& ini,
                         std::string workDir)
    : conninfo_(std::move(conninfo)), policy_(policy), ini_(ini), workDir_(std::move(workDir)) {}

PgConnection* ReleaseGate::connection(std::string& failure) {
    return connectionWithSchema(connection_, conninfo_, failure);
}

ReleaseCheck ReleaseGate::check(const std::string& profile, const std::string& qcProfile) {
    ReleaseCheck result;
    result.qcProfile = qcProfile;
    auto refuse = [&result](const std::string& text) {
        result.mayStart = false;
        result.lines.push_back({kRefused + text, true});
        return result;
    };
    ReleaseContent local;
    std::string failure;
    if (readReleaseContent(ini_, workDir_, profile, qcProfile, local, failure) != 0) {
        // The run's own checks name a missing file; only a release demands one.
        if (policy_.require || policy_.follow) {
            return refuse("the release check cannot read the station's files: " + failure);
        }
        return result;
    }
    result.firmwareSha256 = local.firmwareSha256;
    Release newest;
    Lookup found = Lookup::kFailed;
    // A connection the server dropped since its last use fails once.
    for (int attempt = 0; attempt < 2 && found == Lookup::kFailed; ++attempt) {
        PgConnection* c = connection(failure);
        if (c == nullptr) {
            break;
        }
        found = newestRelease(*c, profile, newest, failure);
        if (found == Lookup::kFailed && !c->connected()) {
            connection_.reset();
        } else {
            break;
        }
    }
    if (found == Lookup::kFailed) {
        if (policy_.require || policy_.follow) {
            return refuse("the line database is not usable: " + failure);
        }
        result.lines.push_back({"The release of profile " + profile +
                                    " was not checked: the line database is not "
                                    "usable: " +
                                    failure,
                                false});
        return result;
    }
    if (found == Lookup::kNone) {
        if (policy_.require) {
            return refuse("profile " + profile + " has no release on the line");
        }
        return result;
    }
    const std::vector<ReleaseDifference> differences = compareRelease(local, newest.content);
    result.release = newest.number;
    if (differences.empty()) {
        return result;
    }
    const std::string line = differenceLine(profile, newest.number, differences);
    if (!policy_.follow) {
        result.mayStart = false;
        result.release.reset();
        result.lines.push_back({line, true});
        return result;
    }
    newest.content.profile = profile;
    if (writeReleaseContent(ini_, workDir_, newest.content, failure) != 0) {
        result.release.reset();
        return refuse("release " + std::to_string(newest.number) +
                      " could not be written into the station's files: " + failure);
    }
    result.followed = true;
    result.qcProfile = newest.content.qcProfile;
    result.firmwareSha256 = newest.content.firmwareSha256;
    result.lines.push_back({line, false});
    result.lines.push_back({"Release " + std::to_string(newest.number) + " of profile " + profile +
                                " written into this station's files (FollowRelease=1)",
                            false});
    return result;
}

}  // namespace qv::linedb
