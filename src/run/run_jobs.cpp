// SPDX-License-Identifier: Apache-2.0
#include "run/run_jobs.h"

#include "device/discovery.h"
#include "jobs/qc_test.h"
#include "jobs/update_job.h"
#include "jobs/verify_job.h"
#include "volume/volume_access.h"

namespace qv::run {

// Fills the job table with the station's own functions through lambdas that capture nothing, so
// the table holds no state and works on the context given at the call.
RunJobs stationJobs() {
    // An entry left empty would throw std::bad_function_call when called.
    RunJobs jobs;
    jobs.scanDevices = [](station::StationContext& context) { device::scanDevices(context); };
    jobs.probeDevice = [](const platform::Services& services, const std::string& path) {
        return device::probeDevice(services, path);
    };
    jobs.updateChip = [](station::StationContext& context, int slot, station::SetupType setupType) {
        return jobs::updateChip(context, slot, setupType);
    };
    jobs.verifyChip = [](station::StationContext& context, int slot) {
        return jobs::verifyChip(context, slot);
    };
    jobs.partitionInfoStatus = [](platform::Platform& platform, const std::string& path) {
        return volume::partitionInfoStatus(platform, path);
    };
    // The code goes back unchanged; slotWorker maps it to the slot's exit code.
    jobs.runQcTest = [](station::StationContext& context, int slot) {
        return jobs::runQcTest(context, slot);
    };
    return jobs;
}

}  // namespace qv::run
