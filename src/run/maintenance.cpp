// SPDX-License-Identifier: Apache-2.0
#include "run/maintenance.h"

#include <array>
#include <vector>

#include "bridge/vendor_commands.h"
#include "device/parallel_each.h"
#include "platform/clock.h"
#include "platform/trace.h"

namespace qv::run {

// Carries out erase, relink, safe removal and a debug flash read on the station's devices. The
// erase handles one slot and blocks while it polls the flash status; relinking walks the ready
// slots one by one, while safe removal runs on their devices in parallel from a list of paths
// taken beforehand. The station-wide calls report failures as a mask in which bit s stands for
// slot s, so 0 means that no ready slot failed.
bool eraseWorker(station::StationContext& context, int slot, const std::string& devicePath,
                 const std::atomic<bool>& shutdown) {
    const platform::Services& services = context.services;
    std::uint32_t lastError = 0;
    if (bridge::prepareFlash(services, devicePath) != 0) {
        return false;
    }
    if (bridge::eraseFlash(services, devicePath, bridge::kEraseAll, lastError) != 0) {
        station::postSlotStatus(context.sink, slot, "Erase Fail");
        return false;
    }
    station::postSlotStatus(context.sink, slot, "Now Erasing");
    for (int count = 0;; ++count) {
        // The wait comes before the read, so the first status is asked for one interval after the
        // erase command. A shutdown is noticed after the current sleep, up to 2 seconds late.
        services.clock.sleepMs(kErasePollMs);
        if (shutdown.load()) {
            return false;
        }
        const std::uint8_t busy = bridge::readFlashStatus(services, devicePath, lastError);
        // count starts at 0, so the reads at 0 to 19 can end the erase well. The read at count 20
        // gives the time out whatever it answered, after 21 sleeps of 2000 ms, or 42 seconds.
        if (count == kEraseBusyReads) {
            station::postSlotStatus(context.sink, slot, "Erase Time Out");
            return false;
        }
        if (busy == 0) {
            break;
        }
    }
    station::postSlotStatus(context.sink, slot, "Erase Done");
    return true;
}

namespace {

// The ready slots' devices, taken before any worker starts.
std::array<std::string, station::kSlotCount> readyDevices(const station::StationContext& context) {
    // A slot that is not ready keeps an empty path, which is how onEveryReadyDevice knows to pass
    // it over.
    std::array<std::string, station::kSlotCount> paths;
    for (int s = 0; s < station::kSlotCount; ++s) {
        if (station::isReady(context.slots[s])) {
            paths[s] = station::firstDevicePath(context.slots[s]);
        }
    }
    return paths;
}

// fn(services, path) on every ready slot's device at once; the slots (bit s)
// where it answered other than 0.
template <typename Fn>
std::uint32_t onEveryReadyDevice(const station::StationContext& context, Fn fn) {
    const std::array<std::string, station::kSlotCount> paths = readyDevices(context);
    std::array<bool, station::kSlotCount> failed{};
    device::forEachInParallel(paths.size(), [&](std::size_t s) {
        // The index is the slot number, and each call writes its own bool, so the parallel calls
        // share no element. An empty path ends the test before fn is called and counts as not
        // failed.
        failed[s] = !paths[s].empty() && fn(context.services, paths[s]) != 0;
    });
    // The mask is put together after the parallel part because its bits share one word. Failures
    // in slots 0 and 3 give 1 + 8 = 9.
    std::uint32_t mask = 0;
    for (int s = 0; s < station::kSlotCount; ++s) {
        mask |= failed[s] ? 1u << s : 0u;
    }
    return mask;
}

}  // namespace

std::uint32_t relinkAll(station::StationContext& context) {
    // One after another: sent in parallel on a real kernel, a relink
    // command failed while another bridge was dropping off the bus.
    std::uint32_t failed = 0;
    for (int s = 0; s < station::kSlotCount; ++s) {
        if (!station::isReady(context.slots[s])) {
            continue;
        }
        if (bridge::relink(context.services, station::firstDevicePath(context.slots[s])) != 0) {
            failed |= 1u << s;
        }
        // Posted whether or not the command succeeded; a failure shows in the returned mask.
        station::postSlotStatus(context.sink, s, "Re-Link");
        station::postSlotProgress(context.sink, s, 0);
    }
    return failed;
}

// Looks the device up by its path but ejects the parent that its interface entry names.
int safeRemove(const platform::Services& services, const std::string& devicePath) {
    std::vector<platform::DiskInterface> interfaces;
    if (services.platform.listDiskInterfaces(interfaces) != platform::kSuccess) {
        return 1;
    }
    // The platform hands over every interface's details with the list, so
    // the detail fetch that could answer 3 cannot fail here.
    for (const platform::DiskInterface& entry : interfaces) {
        services.trace.write("\n--ERROR_INSUFFICIENT_BUFFER--\n");
        if (entry.path != devicePath) {
            continue;
        }
        for (int attempt = 0; attempt < kEjectTries; ++attempt) {
            if (services.platform.requestEject(entry.parentId) == platform::kSuccess) {
                return 0;
            }
            // The pause follows the last refusal as well, so three refusals take 3 seconds before
            // the answer is 1.
            services.clock.sleepMs(kEjectRetryMs);
        }
        return 1;
    }
    return 1;
}

std::uint32_t safeRemovalAll(station::StationContext& context) {
    // safeRemove's nonzero answers become the slot's bit; with no ready slot the result is 0.
    return onEveryReadyDevice(context, safeRemove);
}

int firstReadySlot(const station::StationContext& context) {
    for (int s = 0; s < station::kSlotCount; ++s) {
        if (station::isReady(context.slots[s])) {
            return s;
        }
    }
    return -1;
}

bool debugReadFlash(station::StationContext& context, std::span<std::uint8_t, 4096> buffer,
                    std::uint32_t address) {
    const int slot = firstReadySlot(context);
    if (slot < 0) {
        return false;
    }
    const std::string path = station::firstDevicePath(context.slots[slot]);
    constexpr std::size_t kRead = 512;
    // 4096 / 512 gives eight reads; the one with i = 3 reads from address + 1536 into bytes 1536
    // to 2047 of the buffer.
    for (std::size_t i = 0; i < buffer.size() / kRead; ++i) {
        std::uint32_t lastError = 0;
        bridge::readFlash(context.services, path, address + static_cast<std::uint32_t>(kRead * i),
                          buffer.subspan(kRead * i, kRead), lastError);
    }
    return true;
}

}  // namespace qv::run
