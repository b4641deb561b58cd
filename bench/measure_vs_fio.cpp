// SPDX-License-Identifier: Apache-2.0
// Sequential read and write speed as the QC test measures it (measureRead,
// measureWrite) against fio on the same file system, size and file, in one
// run. Prints the ratio ours/fio for each; near 1.0 means the measurement
// is honest (unbuffered, 1 MiB blocks, only transfers timed).
//
// Targets: a file in a temporary folder, and, when running as root, a
// loop-mounted ext4 image (its raw loop device for reads, a scratch file on
// its mount for writes). Transfers go through the Linux back end's opens and
// file operations; a folder is no volume to the back end, so for it the
// bench answers the volume lookup itself.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/ini_store.h"
#include "platform/platform.h"
#include "volume/aligned_buffer.h"
#include "volume/speed_measurement.h"
#include "volume/volume_access.h"
#ifdef QV_HAVE_LINUX_BACKEND
#include "platform/linux/linux_platform.h"
#endif
#include "platform/trace.h"

#include "folder_volume.h"

namespace {

namespace fs = std::filesystem;
using bench::FolderVolume;
using bench::PosixFiles;
using qv::platform::PlatformError;

// Sets the speeds reported by measureRead and measureWrite against fio's, on a temporary data file
// and, as root, on a loop device carrying ext4. main prepares the data, chooses a platform and
// passes a Target to measureTarget, which alternates the two sides and prints their ratios.
// FolderVolume sits between the measuring code and the inner platform: opens and deletes pass
// through, while volume questions are answered so that a folder and a file look like a volume and
// its disk. The data must be written before a target is measured, and the loop device is unmounted
// before it is detached.
constexpr std::uint64_t kMiB = 1024 * 1024;

// --- helpers ------------------------------------------------------------------

std::string shellQuoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

// True only if the command exits with 0. The redirection is added at the end of the text and so
// covers just the last command of a chain; pass a single command.
bool run(const std::string& command) {
    const int rc = std::system((command + " >/dev/null 2>&1").c_str());
    return rc == 0;
}

// Reads to the end before pclose, so the command cannot block on a full pipe. A non-zero exit
// discards the output, which keeps a failure (nullopt) apart from a success that printed nothing.
std::optional<std::string> capture(const std::string& command) {
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) {
        return std::nullopt;
    }
    std::string out;
    char chunk[4096];
    std::size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) {
        out.append(chunk, n);
    }
    return ::pclose(pipe) == 0 ? std::optional(out) : std::nullopt;
}

// fio's JSON: jobs[0].<direction>.bw_bytes, in bytes per second.
std::optional<double> fioBandwidth(const std::string& json, const char* direction) {
    // A plain text search that relies on fio's spacing around the colon, not a JSON parser.
    const std::size_t section = json.find(std::string("\"") + direction + "\" : {");
    if (section == std::string::npos) {
        return std::nullopt;
    }
    // The search starts at the wanted section. fio prints the read section before the write
    // section, so a search from the beginning would return the read figure for a write job.
    const std::size_t key = json.find("\"bw_bytes\" :", section);
    if (key == std::string::npos) {
        return std::nullopt;
    }
    // strtod skips the space after the colon and stops at the comma that follows the number.
    return std::strtod(json.c_str() + key + std::strlen("\"bw_bytes\" :"), nullptr);
}

// MB/s (10^6 bytes) as fio measures it, on sizeMiB MiB from offsetMiB.
// --gtod_reduce=1: fio otherwise reads the clock around every transfer,
// which on a memory-speed target (tmpfs) costs it about 8 % of the figure
// (fio against itself, 10 rounds of 256 MiB on /dev/shm: 3750 against
// 4067 MB/s); ours reads the clock once per pass.
// `rw` is fio's: "read:1M" leaves a 1 MiB gap after each block, as ours
// does; a write job ends with an fsync, as our pass ends with its flush.
std::optional<double> fioSpeed(const std::string& file, const std::string& rw,
                               std::uint64_t offsetMiB, std::uint64_t sizeMiB) {
    const bool write = rw == "write";
    const std::string command =
        "fio --name=bench --filename=" + shellQuoted(file) + " --direct=1 --bs=1M --rw=" + rw +
        " --ioengine=psync --gtod_reduce=1" + " --offset=" + std::to_string(offsetMiB) + "M" +
        " --size=" + std::to_string(sizeMiB) + "M" + (write ? " --end_fsync=1" : "") +
        " --output-format=json";
    const std::optional<std::string> json = capture(command);
    if (!json) {
        return std::nullopt;
    }
    const std::optional<double> bw = fioBandwidth(*json, write ? "write" : "read");
    if (!bw || *bw <= 0.0) {
        return std::nullopt;
    }
    return *bw / 1e6;
}

// Real data, so reads hit the medium rather than holes.
bool fillFile(const std::string& path, std::uint64_t sizeMiB) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    std::vector<std::uint8_t> block(kMiB);
    // The fixed seed gives the same data in each run.
    std::mt19937 random(250);
    for (auto& b : block) {
        b = static_cast<std::uint8_t>(random());
    }
    bool ok = true;
    for (std::uint64_t i = 0; i < sizeMiB && ok; ++i) {
        // Changes the first byte so that neighbouring blocks differ. The value wraps after 256
        // blocks, so blocks 0 and 256 are equal.
        block[0] = static_cast<std::uint8_t>(i);
        // A short write counts as a failure and is not resumed.
        ok = ::write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size());
    }
    // The data has to be on the disk before the unbuffered reads start; otherwise its writeback
    // could run into the first measurements.
    ok = ok && ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

double quantile(std::vector<double> values, double q) {
    std::sort(values.begin(), values.end());
    const double rank = q * static_cast<double>(values.size() - 1);
    const auto low = static_cast<std::size_t>(rank);
    const std::size_t high = std::min(low + 1, values.size() - 1);
    return values[low] + (values[high] - values[low]) * (rank - static_cast<double>(low));
}

double median(const std::vector<double>& values) {
    return quantile(values, 0.5);
}

// Whole numbers separated by spaces: 512.4 and 498.7 become "512 499".
std::string list(const std::vector<double>& values) {
    std::string out;
    for (double v : values) {
        char text[32];
        std::snprintf(text, sizeof text, "%s%.0f", out.empty() ? "" : " ", v);
        out += text;
    }
    return out;
}

std::vector<double> ratios(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> out;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        out.push_back(a[i] / b[i]);
    }
    return out;
}

// The figures, then the lines a script reads: "ratio <case> <ours/fio>" and
// "noise <case> <fio/fio>", each the median of the rounds' ratios (the
// measurements of a round ran back to back, so a machine that gets busier or
// quieter between rounds cancels out), with the middle half of the rounds'
// ratios. Ours differs from fio when its ratios' middle half lies outside
// fio's own.
void printRow(const std::string& caseName, const char* what, const std::vector<double>& ours,
              const std::vector<double>& fio, const std::vector<double>& fioAgain) {
    const std::vector<double> oursToFio = ratios(ours, fio);
    const std::vector<double> fioToFio = ratios(fioAgain, fio);
    std::printf("  %-6s ours %8.2f MB/s  fio %8.2f MB/s  fio again %8.2f MB/s\n", what,
                median(ours), median(fio), median(fioAgain));
    std::printf("         ours: %s\n         fio: %s\n         fio again: %s\n", list(ours).c_str(),
                list(fio).c_str(), list(fioAgain).c_str());
    const double oursLow = quantile(oursToFio, 0.25);
    const double oursHigh = quantile(oursToFio, 0.75);
    const double noiseLow = quantile(fioToFio, 0.25);
    const double noiseHigh = quantile(fioToFio, 0.75);
    const bool apart = oursLow > noiseHigh || oursHigh < noiseLow;
    std::printf("ratio %s-%s %.3f (middle half %.3f-%.3f)\n", caseName.c_str(), what,
                median(oursToFio), oursLow, oursHigh);
    std::printf("noise %s-%s %.3f (middle half %.3f-%.3f)%s\n", caseName.c_str(), what,
                median(fioToFio), noiseLow, noiseHigh,
                apart ? "  <- ours lies outside fio's own spread" : "");
}

// rawPath and volumeRoot must belong together: measureWrite is given rawPath and reaches the
// folder through the platform's volume lookup, while fio is given a file in volumeRoot directly.
struct Target {
    std::string caseName;  // short, for the ratio lines
    std::string name;
    std::string rawPath;     // what measureRead reads (the "device")
    std::string volumeRoot;  // where measureWrite puts test.temp
};

// Ours, fio and fio again take turns within each round, and who goes first
// rotates by round: data read soon after it was written comes faster from a
// virtual machine's host cache, and a fixed order would hand that to one
// side. One untimed read of the whole span comes first for the same reason.
bool measureTarget(const Target& target, qv::platform::Platform& platform, std::int32_t sizeMiB,
                   int repeats) {
    qv::platform::SystemClock clock;
    qv::platform::NullTraceSink trace;
    qv::platform::IniStore ini;
    const qv::platform::Services services{platform, clock, trace, ini};
    const auto size = static_cast<std::uint64_t>(sizeMiB);
    const std::string scratch = target.volumeRoot + "/" + qv::volume::kScratchFileName;

    std::printf("%s (%d MiB, %d rounds; through %s)\n", target.name.c_str(), sizeMiB, repeats,
                platform.backendName().c_str());
    (void)fioSpeed(target.rawPath, "read", 0, 4 * size);
    const auto fioWritePass = [&] { return fioSpeed(scratch, "write", 0, size); };

    std::vector<double> oursRead, fioRead, fioReadAgain, oursWrite, fioWrite, fioWriteAgain;
    bool ok = true;
    const auto ourRead = [&] {
        float speed = 0.0f;
        PlatformError error = 0;
        // The QC test's layout: skip = count, so the timed reads start at 2N MiB.
        const int code =
            qv::volume::measureRead(services, target.rawPath, sizeMiB, sizeMiB, speed, error);
        if (code != qv::volume::kReadMeasured) {
            std::printf("  read   failed: code %d, error %u\n", code, error);
            ok = false;
        }
        oursRead.push_back(speed);
    };
    const auto theirRead = [&](std::vector<double>& into) {
        // The same N blocks at 2N, 2N + 2, ... MiB: N reads over 2N MiB.
        const std::optional<double> speed = fioSpeed(target.rawPath, "read:1M", 2 * size, 2 * size);
        if (!speed) {
            std::printf("  read   fio failed\n");
            ok = false;
        }
        into.push_back(speed.value_or(0.0));
    };
    const auto ourWrite = [&] {
        float speed = 0.0f;
        PlatformError error = 0;
        const int code = qv::volume::measureWrite(services, target.rawPath, sizeMiB, speed, error);
        if (code != qv::volume::kWriteMeasured) {
            std::printf("  write  failed: code %d, error %u\n", code, error);
            ok = false;
        }
        oursWrite.push_back(speed);
    };
    const auto theirWrite = [&](std::vector<double>& into) {
        // Three passes over the same file, each with its final fsync; the
        // best counts, as in measureWrite.
        double best = 0.0;
        bool passed = true;
        for (int pass = 0; pass < 3 && passed; ++pass) {
            const std::optional<double> speed = fioWritePass();
            passed = speed.has_value();
            best = std::max(best, speed.value_or(0.0));
        }
        fs::remove(scratch);
        if (!passed) {
            std::printf("  write  fio failed\n");
            ok = false;
        }
        into.push_back(passed ? best : 0.0);
    };
    const std::function<void()> reads[3] = {ourRead, [&] { theirRead(fioRead); },
                                            [&] { theirRead(fioReadAgain); }};
    const std::function<void()> writes[3] = {ourWrite, [&] { theirWrite(fioWrite); },
                                             [&] { theirWrite(fioWriteAgain); }};
    for (int round = 0; round < repeats && ok; ++round) {
        for (int k = 0; k < 3; ++k) {
            reads[(round + k) % 3]();
        }
        for (int k = 0; k < 3; ++k) {
            writes[(round + k) % 3]();
        }
    }
    if (!ok) {
        return false;
    }
    printRow(target.caseName, "read", oursRead, fioRead, fioReadAgain);
    printRow(target.caseName, "write", oursWrite, fioWrite, fioWriteAgain);
    return true;
}

int usage(const char* program) {
    std::printf(
        "usage: %s [--size MiB] [--rounds N] [--dir FOLDER] [--no-loop]\n"
        "  --size MiB    data per measurement (default 256)\n"
        "  --rounds N    rounds of ours, fio and fio again (default 15)\n"
        "  --dir FOLDER  where the temporary folder is made (default: the system's)\n"
        "  --no-loop     skip the loop-mounted ext4 image even as root\n",
        program);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::int32_t sizeMiB = 256;
    fs::path base = fs::temp_directory_path();
    // Five rounds gave 0.94 and then 1.10 for the same case: too few to tell
    // ours from fio's own spread.
    int rounds = 15;
    const bool asRoot = ::geteuid() == 0;
    bool loop = asRoot;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--size" && i + 1 < argc) {
            sizeMiB = std::atoi(argv[++i]);
        } else if (arg == "--rounds" && i + 1 < argc) {
            rounds = std::atoi(argv[++i]);
        } else if (arg == "--dir" && i + 1 < argc) {
            base = argv[++i];
        } else if (arg == "--no-loop") {
            loop = false;
        } else {
            return usage(argv[0]);
        }
    }
    if (sizeMiB <= 0 || rounds <= 0) {
        return usage(argv[0]);
    }
    if (!run("fio --version")) {
        std::fprintf(stderr, "fio is not installed (scripts/bootstrap installs it)\n");
        return 1;
    }

    std::string pattern = (base / "qv-measure-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::fprintf(stderr, "cannot make a temporary folder in %s\n", base.c_str());
        return 1;
    }
    const fs::path work = pattern;
#ifdef QV_HAVE_LINUX_BACKEND
    qv::platform::linux_backend::LinuxPlatform backend;
    const char* ioPath = "the Linux back end's opens, transfers, flush and scratch-file calls";
#else
    PosixFiles backend;
    const char* ioPath =
        "no Linux back end in this build: files are opened directly with the same\n"
        "primitives (O_DIRECT open, read, write, lseek, fdatasync, fallocate)";
#endif
    std::printf(
        "measureRead/measureWrite vs fio (--direct=1 --bs=1M --ioengine=psync --gtod_reduce=1)\n"
        "I/O: %s.\n"
        "Reads: ours reads N blocks with a 1 MiB gap after each, after N skipped;\n"
        "fio reads the same N blocks with the same gaps (--rw=read:1M) from the same start.\n"
        "Writes: ours keeps the best of three passes (flush timed); fio runs three\n"
        "passes with --end_fsync=1 and the best counts.\n"
        "Each round runs ours, fio and fio again, the first of them rotating by round.\n"
        "Per case: \"ratio <case> ours/fio\" and \"noise <case> fio/fio\", medians of the\n"
        "rounds' ratios with their middle half (aim: ours within fio's own spread).\n\n",
        ioPath);

    bool ok = true;
    // Skip phase, gaps and the timed span: 4N MiB of real data.
    const std::string data = (work / "disk.img").string();
    if (!fillFile(data, 4 * static_cast<std::uint64_t>(sizeMiB))) {
        std::fprintf(stderr, "cannot write %s\n", data.c_str());
        ok = false;
    } else {
        FolderVolume folder(backend, data, work.string());
        ok = measureTarget({"tmp", "file in " + work.string(), data, work.string()}, folder,
                           sizeMiB, rounds) &&
             ok;
    }
    fs::remove(data);

    if (loop) {
        const std::string image = (work / "ext4.img").string();
        const std::string mount = (work / "mnt").string();
        fs::create_directory(mount);
        std::string device;
        const std::uint64_t imageMiB = 6 * static_cast<std::uint64_t>(sizeMiB) + 64;
        // Real data under the file system, so raw reads of the loop device hit
        // the medium; the loop device itself bypasses the page cache.
        if (fillFile(image, imageMiB) &&
            run("mkfs.ext4 -q -F -E nodiscard " + shellQuoted(image))) {
            device = capture("losetup -f --show --direct-io=on " + shellQuoted(image)).value_or("");
            while (!device.empty() && (device.back() == '\n' || device.back() == ' ')) {
                device.pop_back();
            }
        }
        if (device.empty() || !run("mount " + shellQuoted(device) + " " + shellQuoted(mount))) {
            std::printf("loop-mounted ext4: cannot set up (skipped)\n");
        } else {
            // The back end finds the mount itself when it knows the device.
            const Target target{"ext4-loop", "loop-mounted ext4 " + device, device, mount};
            std::string root;
            FolderVolume folder(backend, device, mount);
            const bool lookedUp =
                qv::volume::findVolumeRoot(backend, device, root) == qv::volume::kVolumeFound &&
                root == mount;
            ok = measureTarget(target,
                               lookedUp ? static_cast<qv::platform::Platform&>(backend) : folder,
                               sizeMiB, rounds) &&
                 ok;
            run("umount " + shellQuoted(mount));
        }
        if (!device.empty()) {
            run("losetup -d " + shellQuoted(device));
        }
        fs::remove(image);
    } else {
        std::printf("loop-mounted ext4: skipped (%s)\n", asRoot ? "--no-loop" : "needs root");
    }
    std::error_code ec;
    fs::remove_all(work, ec);
    return ok ? 0 : 1;
}
