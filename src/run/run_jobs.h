// SPDX-License-Identifier: Apache-2.0
#pragma once
// The jobs a run sequences, as one table so the run and maintenance code is
// written once against them; stationJobs() gives the station's own.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/platform.h"
#include "station/station_context.h"

namespace qv::run {

struct RunJobs {
    std::function<void(station::StationContext&)> scanDevices;
    // 0 usable, 1 cannot be opened, 2 no usable volume.
    std::function<int(const platform::Services&, const std::string& devicePath)> probeDevice;
    std::function<std::int32_t(station::StationContext&, int slot, station::SetupType setupType)>
        updateChip;
    std::function<std::int32_t(station::StationContext&, int slot)> verifyChip;
    // volume::kPartitionInfoPresent when the disk answers the partition
    // query, volume::kPartitionInfoMissing otherwise.
    std::function<int(platform::Platform&, const std::string& devicePath)> partitionInfoStatus;
    // 0 or 450.
    std::function<std::int32_t(station::StationContext&, int slot)> runQcTest;
};

// The station's own jobs (tests hand in their own table instead).
RunJobs stationJobs();

}  // namespace qv::run
