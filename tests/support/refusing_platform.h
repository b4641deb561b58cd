// SPDX-License-Identifier: Apache-2.0
#pragma once
// A platform with no devices and no volumes: every open is refused. Tests
// of code that should never reach a device use it as it is; small fakes
// derive from it and answer only the operations they are about.
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace qv::test_support {

class RefusingPlatform : public platform::Platform {
  public:
    platform::PlatformError listDiskInterfaces(std::vector<platform::DiskInterface>&) override {
        return platform::kSuccess;
    }
    bool locateHubPort(const std::string&, std::string&, int&) override { return false; }
    bool hubPathOpens(const std::string&) override { return false; }
    platform::OpenResult open(const std::string&, const platform::OpenOptions&) override {
        return {platform::kErrorFileNotFound, nullptr};
    }
    std::vector<std::string> volumeRoots() override { return {}; }
    platform::OpenResult openVolume(const std::string&, const platform::OpenOptions&) override {
        return {platform::kErrorFileNotFound, nullptr};
    }
    platform::PlatformError volumeInformation(const std::string&,
                                              platform::VolumeInformation&) override {
        return platform::kErrorFileNotFound;
    }
    platform::PlatformError deleteFile(const std::string&) override {
        return platform::kErrorFileNotFound;
    }
    platform::PlatformError requestEject(const std::string&) override {
        return platform::kErrorAccessDenied;
    }
    bool noInstallPending() override { return true; }
    void setVolumeNoticeHandler(std::function<void(const platform::VolumeNotice&)>) override {}
    std::string backendName() const override { return "refusing"; }
};

}  // namespace qv::test_support
