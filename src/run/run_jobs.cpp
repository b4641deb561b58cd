#include "run/run_jobs.h"

#include "device/discovery.h"
#include "jobs/qc_test.h"
#include "jobs/update_job.h"
#include "jobs/verify_job.h"
#include "volume/volume_access.h"

namespace qv::engine {

RunJobs stationJobs() {
    RunJobs jobs;
    jobs.scanDevices = [](StationContext& context) { device::scanDevices(context); };
    jobs.probeDevice = [](const platform::Services& services, const std::string& path) {
        return device::probeDevice(services, path);
    };
    jobs.updateChip = [](StationContext& context, int slot, std::int32_t setupType) {
        return chip::updateChip(context, slot, setupType);
    };
    jobs.verifyChip = [](StationContext& context, int slot) {
        return chip::verifyChip(context, slot);
    };
    jobs.hasPartitionInfo = [](platform::Platform& platform, const std::string& path) {
        return disk::hasPartitionInfo(platform, path);
    };
    jobs.runQcTest = [](StationContext& context, int slot) {
        return disk::runQcTest(context, slot);
    };
    return jobs;
}

}  // namespace qv::engine
