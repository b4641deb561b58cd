// SPDX-License-Identifier: Apache-2.0
// qv-usbip-bridges: emulated bridges handed to the kernel's vhci-hcd.
//
// Each bridge of a station file becomes a USB mass storage device on its own
// vhci connector (hub h, port p -> controller h-1, root port p-1; USB3.0 on
// the SuperSpeed side, USB2.0 on the high-speed side of the same connector).
// The vendor command block is answered by the simulated station's bridge
// model and its faults; disk commands by a disk image per bridge. The USB/IP
// stream runs over a local stream socket pair whose kernel end is passed
// to vhci's `attach`, so no network is needed.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "emulated_bridge.h"
#include "platform/clock.h"
#include "platform/sim/station_file.h"
#include "platform/sim/station_state.h"
#include "usbip_import.h"
#include "usbip_wire.h"

namespace qv::vmtest {
namespace {

namespace sim = qv::platform::sim;
using qv::platform::RequestFrame;

// These three numbers go into the speed field of vhci's attach request and follow the kernel's USB
// speed codes. The same values are sent to clients that import over TCP.
constexpr int kFullSpeed = 2;
constexpr int kHighSpeed = 3;
constexpr int kSuperSpeed = 5;
// vhci numbers its ports in one run: each controller has this many high-speed ports, followed by
// as many SuperSpeed ones. The value has to match the count the running kernel's vhci-hcd was
// built with, or bridges land on the wrong connector.
constexpr int kPortsPerSide = 15;
constexpr std::size_t kFrameSense = 48;

// Set from the signal handler and polled by the loops, so they have to be atomics. The destructor
// also sets stopRequested, to end the listener when run() returns without a signal.
std::atomic<bool> stopRequested{false};
std::atomic<bool> reportRequested{false};

// Does nothing but set a flag, because printing or locking is not allowed in a signal handler.
// run() does the work on its next round.
void onSignal(int signal) {
    if (signal == SIGUSR1) {
        reportRequested = true;
    } else {
        stopRequested = true;
    }
}

// A stream socket may hand over fewer bytes than asked, so this loops until n bytes have arrived.
// An interrupted read is retried; end of stream or any other error gives false, and the buffer may
// then be partly filled.
bool readFull(int fd, std::uint8_t* p, std::size_t n) {
    while (n > 0) {
        const ssize_t got = read(fd, p, n);
        if (got <= 0) {
            if (got < 0 && errno == EINTR) {
                continue;
            }
            return false;
        }
        p += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

// The counterpart of readFull for partial writes. It relies on main() ignoring SIGPIPE: a closed
// peer then shows up as a failed write and false, instead of ending the process.
bool writeFull(int fd, const std::uint8_t* p, std::size_t n) {
    while (n > 0) {
        const ssize_t put = write(fd, p, n);
        if (put <= 0) {
            if (put < 0 && errno == EINTR) {
                continue;
            }
            return false;
        }
        p += put;
        n -= static_cast<std::size_t>(put);
    }
    return true;
}

// A sysfs attribute treats each write as one complete request, so the text goes out in a single
// call and a short write counts as failure rather than being continued.
bool writeSysfs(const std::string& path, const std::string& text) {
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return ok;
}

// The fault gate and the model's answer, as the simulated disk handle runs
// them for an in-process request.
VendorAnswer runVendorCommand(sim::StationState& state, std::size_t index,
                              std::span<const std::uint8_t> cdb, bool dataIn,
                              std::vector<std::uint8_t>& data) {
    // The model takes requests as a frame, so the USB command is packed into one. The 16 command
    // bytes sit at 28 to 43, clear of the sense area at 48. The caller must pass at least 16 bytes
    // of cdb, since copy_n does not check.
    RequestFrame frame{};
    frame[0] = 44;
    frame[6] = 16;
    frame[7] = 32;
    frame[8] = dataIn ? 1 : 0;
    // The length is stored low byte first: 0x1200 becomes 00 12 00 00 at offsets 12 to 15.
    const auto length = static_cast<std::uint32_t>(data.size());
    for (int i = 0; i < 4; ++i) {
        frame[12 + i] = static_cast<std::uint8_t>(length >> (8 * i));
    }
    frame[24] = kFrameSense;
    std::copy_n(cdb.begin(), 16, frame.begin() + 28);

    VendorAnswer answer;
    sim::VendorKind kind = sim::VendorKind::kUnknown;
    std::uint32_t commandMs = 0;
    {
        // The first lock covers only the counters and the fault checks. It is released before the
        // command's delay, so other bridges can go on while this one is busy.
        sim::StationLock lock(state);
        sim::SimBridge& bridge = state.bridges[index];
        if (!bridge.plugged) {
            answer.kind = VendorAnswer::Kind::kUnplugged;
            return answer;
        }
        kind = sim::classifyCommand(frame);
        // Both counters go up before any fault is looked at, so the first request is number 1 and
        // a request that is made to fail still counts.
        const std::uint64_t ofKind = ++bridge.kindRequests[static_cast<std::size_t>(kind)];
        ++bridge.requests;
        const sim::FaultPlan& faults = bridge.setup.faults;
        // With unplugAfter at 5, five requests pass this check and the sixth pulls the bridge out.
        // unplugFired limits this to once; later requests beyond the count go on to the checks
        // below. It comes before the fail rules, so a request that matches both unplugs.
        if (faults.unplugAfter && !bridge.unplugFired && bridge.requests > *faults.unplugAfter) {
            bridge.unplugFired = true;
            state.pullOut(bridge, lock.notices);
            answer.kind = VendorAnswer::Kind::kUnplugged;
            return answer;
        }
        // Both ends of a rule are included and count requests of that kind only: first 2 and last
        // 3 fail the second and third such request, while the first and fourth pass.
        for (const sim::FailRule& rule : faults.fails) {
            if (rule.kind == kind && ofKind >= rule.first && ofKind <= rule.last) {
                answer.kind = VendorAnswer::Kind::kFailed;
                return answer;
            }
        }
        if (faults.statusFail && kind == sim::VendorKind::kReadFlashStatus) {
            answer.kind = VendorAnswer::Kind::kFailed;
            return answer;
        }
        commandMs = bridge.setup.commandMs;
    }
    if (commandMs != 0) {
        state.now().sleepMs(commandMs);
    }
    // The bridge may have been pulled out during the delay, so it is looked up and its plugged
    // flag tested again under the new lock before the model answers.
    sim::StationLock lock(state);
    sim::SimBridge& bridge = state.bridges[index];
    if (!bridge.plugged) {
        answer.kind = VendorAnswer::Kind::kUnplugged;
        return answer;
    }
    sim::answerVendorCommand(state, bridge, kind, frame, data, lock.notices);
    // The model leaves its results in the same frame: the status in byte 2, and the sense data
    // from kFrameSense to the end.
    answer.scsiStatus = frame[2];
    answer.sense.assign(frame.begin() + kFrameSense, frame.end());
    return answer;
}

// One attachment of one bridge to a vhci port.
struct Link {
    // This process's end of the URB stream. The serving thread reads and writes it but does not
    // close it; drop() does that after joining the thread.
    int fd = -1;
    // Stays -1 for a bridge imported over TCP, because the importing client picks the port. drop()
    // then has to look it up by devid.
    int vhciPort = -1;
    std::thread thread;
    // The serving thread sets this as its last step, and run() takes it as the sign that the link
    // can be dropped.
    std::atomic<bool> finished{false};
};

// Three kinds of thread meet here: the caller's in run(), the optional TCP listener, and one
// serving thread per link. linksMutex_ guards the link slots and StationLock the simulated model.
// Where both are held, linksMutex_ is taken first. Serving threads must not take linksMutex_,
// because drop() joins them while its caller holds it. The vectors run parallel: index i is bridge
// number i + 1.
class Server {
  public:
    Server(std::string vhci, std::string diskDir, sim::StationDescription setup,
           const std::set<int>& imported)
        : vhci_(std::move(vhci)), diskDir_(std::move(diskDir)), state_(clock_) {
        // The model is filled before the disks are opened further down, because openDisk() reads
        // each bridge's setup from state_.
        for (std::size_t i = 0; i < setup.bridges.size(); ++i) {
            const sim::BridgeDescription& b = setup.bridges[i];
            sim::SimBridge& bridge = state_.bridges.emplace_back();
            bridge.number = static_cast<int>(i + 1);
            bridge.setup = b;
            bridge.hub = b.hub;
            bridge.port = b.port;
            bridge.flash = sim::NorFlash(b.flashKiB * 1024);
            bridge.flash.load(0, b.flashImage);
            bridge.flash.setStuck(b.faults.busyForever);
            bridge.plugged = b.plugged;
        }
        // An empty slot means the bridge is not attached; run() fills the slots of plugged bridges
        // that do not wait for an import.
        links_.resize(setup.bridges.size());
        disks_.resize(setup.bridges.size());
        for (std::size_t i = 0; i < setup.bridges.size(); ++i) {
            // The command line names bridges by number, counted from 1: with {2} imported, only
            // index 1 is marked as waiting.
            awaitingImport_.push_back(imported.count(static_cast<int>(i + 1)) != 0);
        }
        for (std::size_t i = 0; i < disks_.size(); ++i) {
            disks_[i] = openDisk(i);
        }
    }

    ~Server() {
        // The teardown order matters. The listener is joined first so that no new link can appear,
        // then each link is dropped, which joins its serving thread. The disk images are closed
        // last, since the serving threads work on them until then.
        stopRequested = true;
        if (listener_.joinable()) {
            listener_.join();
        }
        if (listenFd_ >= 0) {
            close(listenFd_);
        }
        std::lock_guard<std::mutex> guard(linksMutex_);
        for (std::size_t i = 0; i < links_.size(); ++i) {
            drop(i);
        }
        for (const DiskImage& d : disks_) {
            if (d.fd >= 0) {
                close(d.fd);
            }
        }
    }

    // Serves OP_REQ_DEVLIST and OP_REQ_IMPORT on 127.0.0.1:port for the
    // bridges that wait to be imported.
    bool listen(int port) {
        listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        // Lets a restarted server bind the same port while old connections are still in TIME_WAIT.
        setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (listenFd_ < 0 ||
            bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listenFd_, 4) != 0) {
            return false;
        }
        // Started only once the socket is listening. listenFd_ is not changed after this until the
        // destructor has joined the thread.
        listener_ = std::thread([this] { acceptImports(); });
        return true;
    }

    // Brings the links into line with the model about every 20 ms: ended links are dropped, and
    // plugged bridges without one are attached, which is also how a relinked bridge returns.
    // Returns 0 after a stop request and 1 when an attach fails; main() passes this on as the exit
    // status.
    int run() {
        bool announced = false;
        while (!stopRequested) {
            std::lock_guard<std::mutex> guard(linksMutex_);
            for (std::size_t i = 0; i < links_.size(); ++i) {
                Link* link = links_[i].get();
                // Only the serving thread ends a link: a relinked bridge still
                // owes the kernel its status when the model already has it gone.
                if (link != nullptr && link->finished) {
                    drop(i);
                }
                // Asked after the drop: a relink that ended the link just now
                // has the bridge unplugged, and it must stay off the bus.
                if (links_[i] == nullptr && !awaitingImport_[i] && stillPlugged(i) && !attach(i)) {
                    std::fprintf(stderr, "usbip-bridges: bridge %zu: attach failed: %s\n", i + 1,
                                 std::strerror(errno));
                    return 1;
                }
            }
            // Testing and clearing in one step keeps a signal that arrives while the report is
            // printing; it is served on the next round.
            if (reportRequested.exchange(false)) {
                reportFlash();
            }
            // Printed once, after the first full pass over the bridges. Only filled slots count,
            // so a bridge that starts unplugged or still waits for its import is left out. The
            // flush matters when the output goes to a pipe, where the line would otherwise stay in
            // the buffer.
            if (!announced) {
                std::printf(
                    "usbip-bridges: %zu bridges attached\n",
                    static_cast<std::size_t>(std::count_if(links_.begin(), links_.end(),
                                                           [](auto& l) { return l != nullptr; })));
                std::fflush(stdout);
                announced = true;
            }
            usleep(20'000);
        }
        return 0;
    }

  private:
    // One line per bridge on standard output: whether its setting sector
    // holds anything, for checks that cannot see the flash otherwise.
    void reportFlash() {
        sim::StationLock lock(state_);
        for (const sim::SimBridge& b : state_.bridges) {
            std::vector<std::uint8_t> sector(sim::NorFlash::kSectorSize);
            // The sector at address 0 is the one examined. Erased NOR flash reads as 0xFF, so a
            // single other byte makes the bridge count as written.
            b.flash.read(0, sector);
            const bool erased =
                std::all_of(sector.begin(), sector.end(), [](std::uint8_t v) { return v == 0xFF; });
            std::printf("usbip-bridges: bridge %d flash %s\n", b.number,
                        erased ? "erased" : "written");
        }
        std::fflush(stdout);
    }

    // Only the first disk of a bridge is used. A bridge with no disk, or with size 0, gets a
    // default DiskImage. The capacity comes from the image file itself, not from sizeMiB. An image
    // that cannot be opened is reported, but the bridge is still served.
    DiskImage openDisk(std::size_t i) {
        DiskImage disk;
        const sim::BridgeDescription& b = state_.bridges[i].setup;
        if (b.disks.empty() || b.disks[0].sizeMiB == 0) {
            return disk;
        }
        const std::string path = diskDir_ + "/bridge" + std::to_string(i + 1) + ".img";
        disk.writeProtected = b.disks[0].writeProtected;
        disk.fd = open(path.c_str(), (disk.writeProtected ? O_RDONLY : O_RDWR) | O_CLOEXEC);
        struct stat st {};
        if (disk.fd >= 0 && fstat(disk.fd, &st) == 0) {
            disk.bytes = static_cast<std::uint64_t>(st.st_size);
        } else {
            std::fprintf(stderr, "usbip-bridges: %s: %s (no medium)\n", path.c_str(),
                         std::strerror(errno));
        }
        return disk;
    }

    int vhciPortOf(const sim::SimBridge& b) const {
        // Hub and port count from 1, vhci ports from 0. Hub 2, port 3 gives 30 + 15 + 2 = 47 on
        // USB 3 and 30 + 0 + 2 = 32 otherwise; full-speed bridges share the high-speed side.
        const bool super = b.setup.link == sim::UsbLink::kUsb3;
        return (b.hub - 1) * 2 * kPortsPerSide + (super ? kPortsPerSide : 0) + (b.port - 1);
    }

    // Hands one end of a socket pair to the kernel and serves the other. The caller must hold
    // linksMutex_, because startLink() fills the slot.
    bool attach(std::size_t i) {
        const sim::SimBridge& b = state_.bridges[i];
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
            return false;
        }
        auto link = std::make_unique<Link>();
        link->fd = pair[0];
        link->vhciPort = vhciPortOf(b);
        const int speed = speedOf(b);
        // Bus number 1 in the upper half and the bridge number in the lower, so bridge 3 is 65539.
        // The request line is port, descriptor, devid and speed, for example "47 9 65539 5".
        const std::uint32_t devid = (1u << 16) | static_cast<std::uint32_t>(b.number);
        const std::string request = std::to_string(link->vhciPort) + " " + std::to_string(pair[1]) +
                                    " " + std::to_string(devid) + " " + std::to_string(speed);
        // The port may still be shutting down after a detach.
        bool ok = false;
        // Up to 100 tries 50 ms apart, so about five seconds before giving up.
        for (int attempt = 0; attempt < 100 && !ok; ++attempt) {
            ok = writeSysfs(vhci_ + "/attach", request);
            if (!ok) {
                usleep(50'000);
            }
        }
        // The kernel took its own reference to the socket during the attach, so closing this
        // descriptor does not end the stream.
        close(pair[1]);
        if (!ok) {
            close(pair[0]);
            return false;
        }
        std::fprintf(stderr, "usbip-bridges: bridge %d attached to vhci port %d\n", b.number,
                     link->vhciPort);
        startLink(i, std::move(link));
        return true;
    }

    int speedOf(const sim::SimBridge& b) const {
        switch (b.setup.link) {
            case sim::UsbLink::kUsb3:
                return kSuperSpeed;
            case sim::UsbLink::kUsb2:
                return kHighSpeed;
            case sim::UsbLink::kUsb11:
                return kFullSpeed;
        }
        return kHighSpeed;
    }

    // Starts serving a connected URB stream for bridge i.
    void startLink(std::size_t i, std::unique_ptr<Link> link) {
        // The caller holds linksMutex_ and the slot is empty. Each link gets a new EmulatedBridge,
        // while the flash in state_ and the open images in disks_ carry over from one link to the
        // next.
        const sim::SimBridge& b = state_.bridges[i];
        BridgeIdentity identity;
        identity.superSpeed = speedOf(b) == kSuperSpeed;
        identity.fullSpeed = speedOf(b) == kFullSpeed;
        identity.productId = b.setup.modelCode;
        identity.manufacturer = "QVTEST";
        identity.product = b.setup.name + " bridge";
        char serial[16];
        // Built from the bridge number alone, so it is the same after a relink. Bridge 7 becomes
        // QVB00000007, 11 characters, which fits the buffer.
        std::snprintf(serial, sizeof serial, "QVB%08d", b.number);
        identity.serial = serial;
        Link* raw = link.get();
        auto device =
            std::make_shared<EmulatedBridge>(identity, disks_[i],
                                             [this, i](std::span<const std::uint8_t> cdb,
                                                       bool dataIn, std::vector<std::uint8_t>& d) {
                                                 return runVendorCommand(state_, i, cdb, dataIn, d);
                                             });
        // The thread shares ownership of the device through its capture, but holds the Link by
        // plain pointer. That pointer stays good because moving the unique_ptr does not move the
        // Link, and drop() joins the thread before freeing it.
        link->thread = std::thread([this, raw, device, i] { serve(*raw, *device, i); });
        links_[i] = std::move(link);
    }

    void acceptImports() {
        while (!stopRequested) {
            pollfd waiting{listenFd_, POLLIN, 0};
            // The 100 ms timeout lets the loop notice stopRequested even when no client connects.
            if (poll(&waiting, 1, 100) <= 0) {
                continue;
            }
            const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                continue;
            }
            // The plugged flags are copied out before linksMutex_ is taken. run() takes
            // StationLock while holding linksMutex_, so holding the two here in the opposite order
            // could deadlock.
            std::vector<bool> plugged;
            {
                sim::StationLock lock(state_);
                for (const sim::SimBridge& b : state_.bridges) {
                    plugged.push_back(b.plugged);
                }
            }
            std::vector<ExportedDevice> devices;
            // Maps a position in the offered list back to a bridge index. With bridges 2 and 4
            // waiting, index is {1, 3}, and a client that picks entry 1 gets index 3.
            std::vector<std::size_t> index;
            {
                std::lock_guard<std::mutex> guard(linksMutex_);
                for (std::size_t i = 0; i < links_.size(); ++i) {
                    const sim::SimBridge& b = state_.bridges[i];
                    if (awaitingImport_[i] && plugged[i] && links_[i] == nullptr) {
                        // Bus 1 and the bridge number are what the client combines into the devid,
                        // the same value drop() searches for later.
                        devices.push_back({"1-" + std::to_string(b.number), 1,
                                           static_cast<std::uint32_t>(b.number),
                                           static_cast<std::uint32_t>(speedOf(b)), 0x1209,
                                           b.setup.modelCode});
                        index.push_back(i);
                    }
                }
            }
            // Runs without linksMutex_, so a slow client does not hold up run(). The chosen bridge
            // is still free afterwards: only this thread clears awaitingImport_, and run() does
            // not attach a bridge while that is set.
            const std::optional<std::size_t> imported = answerUserspaceRequest(fd, devices);
            if (!imported) {
                close(fd);
                continue;
            }
            const std::size_t i = index[*imported];
            std::lock_guard<std::mutex> guard(linksMutex_);
            auto link = std::make_unique<Link>();
            link->fd = fd;
            awaitingImport_[i] = false;  // after a relink it comes back by itself
            std::fprintf(stderr, "usbip-bridges: bridge %zu imported over TCP\n", i + 1);
            startLink(i, std::move(link));
        }
    }

    // The vhci port that holds devid, from the controllers' status tables.
    int portOfDevid(std::uint32_t devid) const {
        // Each controller has its own table, in files whose names start with "status", so they are
        // all read. Returns -1 when the directory cannot be opened or no row matches.
        DIR* dir = opendir(vhci_.c_str());
        if (dir == nullptr) {
            return -1;
        }
        int found = -1;
        while (dirent* entry = readdir(dir)) {
            if (std::strncmp(entry->d_name, "status", 6) != 0) {
                continue;
            }
            std::ifstream table(vhci_ + "/" + entry->d_name);
            std::string line;
            while (std::getline(table, line)) {
                std::istringstream fields(line);
                std::string hub, port, status, speed, dev;
                // The hub test comes before the number conversion because the heading row has
                // words in these columns, on which stoul would throw. The devid column is
                // hexadecimal, 00010003 for bridge 3, while the port is decimal.
                if (fields >> hub >> port >> status >> speed >> dev &&
                    (hub == "hs" || hub == "ss") && std::stoul(dev, nullptr, 16) == devid) {
                    found = std::stoi(port);
                }
            }
        }
        closedir(dir);
        return found;
    }

    // Ends one link and empties its slot; an empty slot is left alone. The caller holds
    // linksMutex_.
    void drop(std::size_t i) {
        Link* link = links_[i].get();
        if (link == nullptr) {
            return;
        }
        // The kernel shuts its end on detach, which ends the serving thread.
        const int port =
            link->vhciPort >= 0
                ? link->vhciPort
                : portOfDevid((1u << 16) | static_cast<std::uint32_t>(state_.bridges[i].number));
        if (port >= 0) {
            writeSysfs(vhci_ + "/detach", std::to_string(port));
        }
        // Wakes a serving thread blocked in read even if no port was found to detach. The
        // descriptor is closed only after the join, so its number cannot be reused by another file
        // while the thread still reads from it.
        shutdown(link->fd, SHUT_RDWR);
        link->thread.join();
        close(link->fd);
        std::fprintf(stderr, "usbip-bridges: bridge %zu detached\n", i + 1);
        links_[i].reset();
    }

    bool stillPlugged(std::size_t i) {
        sim::StationLock lock(state_);
        return state_.bridges[i].plugged;
    }

    // Handles one URB at a time: header, payload for an OUT transfer, answer, reply. Leaving the
    // loop for whatever reason ends the link, and run() then cleans up.
    void serve(Link& link, EmulatedBridge& device, std::size_t i) {
        std::array<std::uint8_t, kUsbipHeaderSize> header{};
        std::vector<std::uint8_t> out;
        while (readFull(link.fd, header.data(), header.size())) {
            const UsbipCommand cmd = decodeCommand(header);
            if (cmd.command == kCmdUnlink) {
                // Every submit is answered before the next is read, so the
                // one named here is already given back.
                const auto reply = encodeRetUnlink(cmd, kStatusOk);
                if (!writeFull(link.fd, reply.data(), reply.size())) {
                    break;
                }
                continue;
            }
            // The length of an unknown command's body is not known, so the start of the next
            // header could not be found; the link ends.
            if (cmd.command != kCmdSubmit) {
                break;
            }
            // Only OUT transfers carry data after the header. For IN, transferLength is just the
            // most the host will accept.
            out.resize(cmd.direction == kDirOut ? cmd.transferLength : 0);
            if (!out.empty() && !readFull(link.fd, out.data(), out.size())) {
                break;
            }
            UrbAnswer answer;
            if (cmd.endpoint == 0) {
                answer = device.control(cmd.setup, out, cmd.transferLength);
            } else if (cmd.endpoint == kBulkOutEndpoint && cmd.direction == kDirOut) {
                answer = device.bulkOut(out);
            } else if (cmd.endpoint == kBulkInEndpoint && cmd.direction == kDirIn) {
                answer = device.bulkIn(cmd.transferLength);
            } else {
                // An endpoint used in the wrong direction, or one that does not exist, gets a
                // stall, and the link stays up.
                answer.status = kStatusStall;
            }
            if (answer.unplug) {
                break;  // the bridge left in the middle of the request
            }
            // The header announces actualLength and an IN reply is followed by exactly that many
            // bytes. If 512 were asked for and 36 produced, 36 are sent; any difference would
            // shift every later header in the stream.
            const auto reply = encodeRetSubmit(cmd, answer.status, answer.actualLength);
            if (!writeFull(link.fd, reply.data(), reply.size()) ||
                (cmd.direction == kDirIn &&
                 !writeFull(link.fd, answer.data.data(), answer.actualLength))) {
                break;
            }
            if (device.betweenCommands() && !stillPlugged(i)) {
                break;  // relinked: drops off the bus once its status is sent
            }
        }
        link.finished = true;
    }

    std::string vhci_;
    std::string diskDir_;
    // Declared before state_, which is constructed from it; members are initialised in declaration
    // order.
    qv::platform::SystemClock clock_;
    sim::StationState state_;
    std::mutex linksMutex_;  // links_ and awaitingImport_
    std::vector<std::unique_ptr<Link>> links_;
    // vector<bool> packs its elements into shared words, so even access to different bridges needs
    // the mutex.
    std::vector<bool> awaitingImport_;
    std::vector<DiskImage> disks_;
    int listenFd_ = -1;
    std::thread listener_;
};

// Returns the exit status for a bad command line, so callers can return its result directly;
// --help discards it and exits with 0.
int usage() {
    std::fprintf(stderr,
                 "usage: qv-usbip-bridges --station FILE --disk-dir DIR [--vhci SYSFS_DIR]\n"
                 "                        [--listen PORT --import N,...]\n"
                 "  Attaches the station file's bridges to vhci-hcd; disk images are\n"
                 "  DIR/bridgeN.img. With --listen, bridges N,... wait on 127.0.0.1:PORT\n"
                 "  to be imported by `usbip attach -r 127.0.0.1 -b 1-N` instead;\n"
                 "  after a relink they come back by themselves. Disk images are\n"
                 "  DIR/bridgeN.img. SIGUSR1 prints each bridge's flash state; runs\n"
                 "  until SIGINT or SIGTERM, then detaches.\n");
    return 64;
}

}  // namespace
}  // namespace qv::vmtest

int main(int argc, char** argv) {
    std::string station;
    std::string diskDir;
    std::string vhci = "/sys/devices/platform/vhci_hcd.0";
    int listenPort = 0;
    std::set<int> imported;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help") {
            qv::vmtest::usage();
            return 0;
        }
        // Every option after this point takes a value, so one in last place is an error. The check
        // also keeps the ++i below inside argv.
        if (i + 1 >= argc) {
            return qv::vmtest::usage();
        }
        if (arg == "--station") {
            station = argv[++i];
        } else if (arg == "--disk-dir") {
            diskDir = argv[++i];
        } else if (arg == "--vhci") {
            vhci = argv[++i];
        } else if (arg == "--listen") {
            listenPort = std::atoi(argv[++i]);
        } else if (arg == "--import") {
            std::istringstream list(argv[++i]);
            std::string number;
            // "2,4" gives the set {2, 4}; repeated numbers collapse into one.
            while (std::getline(list, number, ',')) {
                imported.insert(std::atoi(number.c_str()));
            }
        } else {
            return qv::vmtest::usage();
        }
    }
    // --listen and --import are valid only together: a port without bridges, or bridges without a
    // port, makes the two sides differ. atoi turns text that is not a number into 0, which counts
    // as no port.
    if (station.empty() || diskDir.empty() || (listenPort <= 0) != imported.empty()) {
        return qv::vmtest::usage();
    }
    qv::platform::sim::StationDescription setup;
    std::string error;
    if (!qv::platform::sim::loadStationFile(station, setup, error)) {
        std::fprintf(stderr, "usbip-bridges: %s\n", error.c_str());
        return 1;
    }
    struct sigaction action {};
    // Installed before the server exists, so a stop signal during start-up is remembered and run()
    // returns at once, with the destructor still detaching whatever is attached.
    action.sa_handler = qv::vmtest::onSignal;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGUSR1, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
    // A local object, so its destructor detaches the bridges on both return paths below.
    qv::vmtest::Server server(vhci, diskDir, std::move(setup), imported);
    if (listenPort > 0 && !server.listen(listenPort)) {
        std::fprintf(stderr, "usbip-bridges: cannot listen on 127.0.0.1:%d: %s\n", listenPort,
                     std::strerror(errno));
        return 1;
    }
    return server.run();
}
