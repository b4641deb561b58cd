// SPDX-License-Identifier: Apache-2.0
#pragma once
// Station-wide operations on the ready devices: erase, relink, safe removal,
// and the debug dialog's flash read. StationEngine starts and joins the
// erase workers and refuses these operations during a run.
#include <atomic>
#include <cstdint>
#include <span>
#include <string>

#include "station/station_context.h"

namespace qv::run {

inline constexpr std::uint32_t kErasePollMs = 2000;
// Status reads answered busy before "Erase Time Out" (the 21st is not used).
inline constexpr int kEraseBusyReads = 20;
inline constexpr int kEjectTries = 3;
inline constexpr std::uint32_t kEjectRetryMs = 1000;

// One slot's "Erase All" on `devicePath` (the slot's entry 0, taken when the
// worker was started). `shutdown` ends the status poll silently. true when
// the slot ended "Erase Done".
bool eraseWorker(station::StationContext& context, int slot, const std::string& devicePath,
                 const std::atomic<bool>& shutdown);

// Relinks every ready slot's device and resets its status and progress.
// Returns the slots (bit s) whose relink command failed.
std::uint32_t relinkAll(station::StationContext& context);

// 0 ejected; 1 not found, the set cannot be read, or refused three times;
// 3 the interface details cannot be read.
int safeRemove(const platform::Services& services, const std::string& devicePath);
// Returns the slots (bit s) whose device was not ejected.
std::uint32_t safeRemovalAll(station::StationContext& context);

// First ready slot, or -1.
int firstReadySlot(const station::StationContext& context);

// Eight reads of 512 bytes from `address` on, from the first ready slot.
// false when there is none (buffer untouched).
bool debugReadFlash(station::StationContext& context, std::span<std::uint8_t, 4096> buffer,
                    std::uint32_t address);

}  // namespace qv::run
