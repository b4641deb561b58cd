// SPDX-License-Identifier: Apache-2.0
#include "volume/speed_measurement.h"

#include <algorithm>
#include <cstring>

#include "platform/clock.h"
#include "volume/aligned_buffer.h"
#include "volume/volume_access.h"

namespace qv::volume {

namespace {

using platform::OpenOptions;
using platform::PlatformError;

// Times sequential transfers of 1 MiB blocks, reading the raw disk or writing a scratch file on
// its volume. Reads add up the clock ticks around each single block, while a write pass is timed
// as a whole, flush included. Both paths treat a short transfer as an error, look at the stop flag
// before each block and turn bytes and ticks into MB/s with the same helper. The write path first
// finds the volume and prepares the file, then runs its passes over one open handle and deletes
// the file after closing it.
constexpr std::uint32_t kSettleMs = 500;
constexpr int kWritePasses = 3;

// Unbuffered access needs page-aligned memory, which is why the callers read into an
// AlignedBuffer. Sharing for read and write lets others keep the disk open meanwhile.
constexpr OpenOptions kRawDiskOpen{
    .access = platform::kAccessRead | platform::kAccessWrite,
    .share = platform::kShareRead | platform::kShareWrite,
    .flags = platform::kFlagNoBuffering | platform::kFlagSequentialScan,
    .disposition = platform::Disposition::kOpenExisting,
};
constexpr OpenOptions kScratchCreate{
    .access = platform::kAccessRead | platform::kAccessWrite,
    .share = platform::kShareNone,
    .flags = platform::kFlagNone,
    .disposition = platform::Disposition::kCreateAlways,
};
constexpr OpenOptions kScratchOpen{
    .access = platform::kAccessRead | platform::kAccessWrite,
    .share = platform::kShareNone,
    .flags = platform::kFlagNoBuffering | platform::kFlagSequentialScan,
    .disposition = platform::Disposition::kOpenExisting,
};

// MB/s of 10^6 bytes. Byte counts are 64-bit so sizes beyond 2 GiB are fine;
// an interval the counter could not resolve counts as one tick.
float megabytesPerSecond(std::uint64_t bytes, std::uint64_t ticks, std::uint64_t frequency) {
    // 1,048,576 bytes in 10,000 ticks of a 1 MHz counter take 0.01 s and give about 104.86 MB/s.
    // The minimum of one tick also keeps the division away from zero.
    const double seconds =
        static_cast<double>(std::max<std::uint64_t>(ticks, 1)) / static_cast<double>(frequency);
    return static_cast<float>(static_cast<double>(bytes) / (seconds * 1000.0 * 1000.0));
}

// A transfer that moved less than a block without an error (the end of the
// disk, a full volume) is not a measured block either.
PlatformError readBlock(platform::OpenObject& object, std::span<std::uint8_t> block) {
    std::uint32_t done = 0;
    const PlatformError result = object.read(block, done);
    if (result != platform::kSuccess) {
        return result;
    }
    return done == block.size() ? platform::kSuccess : platform::kErrorHandleEof;
}

PlatformError writeBlock(platform::OpenObject& object, std::span<const std::uint8_t> block) {
    std::uint32_t done = 0;
    const PlatformError result = object.write(block, done);
    if (result != platform::kSuccess) {
        return result;
    }
    return done == block.size() ? platform::kSuccess : platform::kErrorDiskFull;
}

// A null flag means that nobody can stop the transfer. Relaxed order is enough because no other
// data is read on the strength of the flag.
bool stopSeen(const station::Flag* stop) {
    return stop != nullptr && stop->load(std::memory_order_relaxed) != 0;
}

// xorshift64: incompressible bytes without a random device.
void fillPattern(std::span<std::uint8_t> block) {
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    // The fixed seed gives the same bytes on every run. Only whole groups of 8 bytes are filled,
    // so a shorter tail would keep its old content; a 1 MiB block has none.
    for (std::size_t i = 0; i + 8 <= block.size(); i += 8) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        std::memcpy(block.data() + i, &state, 8);
    }
}

// Every 4 KiB of a block differs from every other block's, so a medium
// that deduplicates cannot skip the write.
void stampBlock(std::span<std::uint8_t> block, std::uint64_t number) {
    // A 1 MiB block gets 256 stamps of 8 bytes. The rest of the pattern stays, so it is filled
    // once and not again inside the timed pass.
    for (std::size_t at = 0; at + 8 <= block.size(); at += 4096) {
        std::memcpy(block.data() + at, &number, 8);
    }
}

// A root of "/" gives "/test.temp" and "/mnt/a" gives "/mnt/a/test.temp", without a doubled slash.
std::string scratchPath(const std::string& root) {
    if (!root.empty() && root.back() == '/') {
        return root + kScratchFileName;
    }
    return root + "/" + kScratchFileName;
}

}  // namespace

int measureRead(const platform::Services& services, const std::string& devicePath,
                std::int32_t count, std::int32_t skip, float& speed, PlatformError& error,
                const station::Flag* stop) {
    auto opened = services.platform.open(devicePath, kRawDiskOpen);
    if (!opened.object) {
        error = opened.error;
        return kReadCannotOpen;
    }
    platform::OpenObject& disk = *opened.object;
    // The disk gets half a second to settle after the open, before any clock reading is taken.
    services.clock.sleepMs(kSettleMs);

    AlignedBuffer buffer(kBlockBytes);
    if (buffer.empty()) {
        error = platform::kErrorOutOfMemory;
        speed = 0.0f;
        return kReadFailed;
    }
    const std::span<std::uint8_t> block = buffer.bytes();

    // The first seek is absolute and the later ones are relative to the current position. With
    // skip = 2 the untimed reads start at 0 and 2 MiB and the timed ones at 4, 6, 8 MiB and so on.
    disk.seek(0, false);
    // A failed read among the skipped blocks is ignored; only a timed read can fail the
    // measurement.
    for (std::int32_t i = 0; i < skip; ++i) {
        if (stopSeen(stop)) {
            speed = 0.0f;
            return kReadStopped;
        }
        (void)readBlock(disk, block);
        disk.seek(kBlockBytes, true);
    }

    bool lastReadOk = true;
    std::uint64_t totalTicks = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        if (stopSeen(stop)) {
            speed = 0.0f;
            return kReadStopped;
        }
        // The clock readings enclose the read alone, so neither the seek over the gap nor the stop
        // check counts towards the speed.
        const std::uint64_t start = services.clock.ticks();
        const PlatformError result = readBlock(disk, block);
        const std::uint64_t end = services.clock.ticks();
        if (result != platform::kSuccess) {
            error = result;
            lastReadOk = false;
            break;
        }
        disk.seek(kBlockBytes, true);
        totalTicks += end - start;
    }
    disk.flush();
    opened.object.reset();

    if (!lastReadOk) {
        speed = 0.0f;
        return kReadFailed;
    }
    // This must come before the conversion below: a negative count cast to an unsigned 64-bit
    // number would become an enormous byte total.
    if (count <= 0) {
        speed = 0.0f;
        return kReadMeasured;
    }
    speed = megabytesPerSecond(static_cast<std::uint64_t>(count) * kBlockBytes, totalTicks,
                               services.clock.tickFrequency());
    return kReadMeasured;
}

namespace {

// Created empty, then opened again to switch compression off, so that the
// measured writes are not shrunk.
bool prepareScratchFile(platform::Platform& platform, const std::string& path,
                        PlatformError& error) {
    {
        // The inner scope closes this handle before the second open, as both opens ask for no
        // sharing.
        auto created = platform.open(path, kScratchCreate);
        if (!created.object) {
            error = created.error;
            return false;
        }
    }
    auto opened = platform.open(path, kScratchOpen);
    if (!opened.object) {
        error = opened.error;
        return false;
    }
    (void)opened.object->setCompressionOff();
    // A refusal to switch compression off does not fail the preparation. The handle closes on
    // return, so measureWrite can open the file again for itself.
    return true;
}

enum class PassEnd { kWritten, kFailed, kStopped };
struct WritePass {
    PassEnd end = PassEnd::kWritten;
    float speed = 0.0f;  // of the blocks written, also when a write failed
};

// One pass over the scratch file from its start, each block stamped with
// the pass and its number.
WritePass writePass(const platform::Services& services, platform::OpenObject& file,
                    std::span<std::uint8_t> block, std::int32_t blocks, int pass,
                    const station::Flag* stop, PlatformError& error) {
    WritePass result;
    std::uint64_t written = 0;
    // The clock covers the whole pass because a write may return before its data is on the medium;
    // only the flush at the end accounts for that time.
    const std::uint64_t start = services.clock.ticks();
    for (std::int32_t i = 0; i < blocks; ++i) {
        if (stopSeen(stop)) {
            result.end = PassEnd::kStopped;
            break;
        }
        // The pass goes into the upper 32 bits and the block number into the lower: pass 2, block
        // 5 gives 0x200000005. No stamp repeats across the passes, so rewriting a block always
        // changes it.
        stampBlock(block, static_cast<std::uint64_t>(pass) << 32 | static_cast<std::uint32_t>(i));
        const PlatformError wrote = writeBlock(file, block);
        if (wrote != platform::kSuccess) {
            error = wrote;
            result.end = PassEnd::kFailed;
            break;
        }
        ++written;
    }
    // The rewind puts the next pass back at the start of the file, since writePass itself does not
    // seek before writing. It also runs after a failure or a stop.
    file.seek(0, false);
    file.flush();
    const std::uint64_t end = services.clock.ticks();
    if (written != 0) {
        result.speed =
            megabytesPerSecond(written * kBlockBytes, end - start, services.clock.tickFrequency());
    }
    return result;
}

}  // namespace

int measureWrite(const platform::Services& services, const std::string& devicePath,
                 std::int32_t size, float& speed, PlatformError& error, const station::Flag* stop) {
    platform::Platform& platform = services.platform;
    std::string root;
    // A volume without geometry counts as no volume here, too. This return and the next leave both
    // speed and error as they were.
    if (findVolumeRoot(platform, devicePath, root) != kVolumeFound) {
        return kWriteNoVolume;
    }
    if (fileSystemName(platform, root).empty()) {
        return kWriteNoFileSystem;
    }
    const std::string path = scratchPath(root);
    if (!prepareScratchFile(platform, path, error)) {
        return kWriteNoScratchFile;
    }

    AlignedBuffer buffer(kBlockBytes);
    if (buffer.empty()) {
        error = platform::kErrorOutOfMemory;
        return kWriteNoScratchFile;
    }
    auto opened = platform.open(path, kScratchOpen);
    if (!opened.object) {
        error = opened.error;
        return kWriteNoScratchFile;
    }
    const std::span<std::uint8_t> block = buffer.bytes();
    fillPattern(block);
    // Clamping comes before the unsigned conversion, so a negative size cannot ask for a huge
    // file.
    const std::int32_t blocks = std::max<std::int32_t>(size, 0);
    (void)opened.object->setFileSize(static_cast<std::uint64_t>(blocks) * kBlockBytes);

    // The best pass counts; a failed write fails the measurement only when
    // the last pass has it.
    PassEnd last = PassEnd::kWritten;
    // An earlier pass's failure stays in error even when the last pass succeeds, so error has a
    // meaning only together with a failing result.
    for (int pass = 0; pass < kWritePasses; ++pass) {
        const WritePass result =
            writePass(services, *opened.object, block, blocks, pass, stop, error);
        last = result.end;
        if (last == PassEnd::kStopped) {
            break;
        }
        // The caller's value takes part: 120 passed in and passes of 95, 110 and 105 leave 120.
        // Pass in 0 to get the best of these passes alone.
        speed = std::max(speed, result.speed);
    }
    // The unshared handle is closed before the file is deleted, and both happen before the outcome
    // is judged, so stopped and failed runs remove the file as well.
    opened.object.reset();
    platform.deleteFile(path);

    if (last == PassEnd::kStopped) {
        speed = 0.0f;
        return kWriteStopped;
    }
    if (last == PassEnd::kFailed) {
        speed = 0.0f;
        return kWriteFailed;
    }
    return kWriteMeasured;
}

}  // namespace qv::volume
