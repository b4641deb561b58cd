// SPDX-License-Identifier: Apache-2.0
#include "usbip_import.h"

#include <unistd.h>

#include <array>
#include <cstring>

#include "usbip_wire.h"

namespace qv::vmtest {
namespace {

// Answers the first request on a USB/IP connection, which is either a list of the exported devices
// or the import of one by bus id. Replies are built whole in a vector, header first and device
// records after it, and then written out in one go. Only a successful import returns a device
// index, which tells the caller that this socket now belongs to that device. All numbers go out in
// network byte order.
constexpr std::uint16_t kVersion = 0x0111;
constexpr std::uint16_t kReqDevlist = 0x8005;
constexpr std::uint16_t kRepDevlist = 0x0005;
constexpr std::uint16_t kReqImport = 0x8003;
constexpr std::uint16_t kRepImport = 0x0003;
constexpr std::size_t kDeviceRecord = 312;
constexpr std::size_t kBusidSize = 32;

// A stream socket may deliver fewer bytes than asked for, so this loops until n have arrived. End
// of stream and errors both give false, and the bytes read so far are then of no use.
bool readAll(int fd, std::uint8_t* p, std::size_t n) {
    while (n > 0) {
        const ssize_t got = read(fd, p, n);
        if (got <= 0) {
            return false;
        }
        p += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

// Continues after partial writes from where the last one stopped. An empty vector succeeds without
// a write.
bool writeAll(int fd, const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
        if (put <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return true;
}

// High byte first, the reverse of the descriptor helper with the same name.
void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    // Makes room first, because putBe32 writes into existing memory.
    out.resize(out.size() + 4);
    putBe32(out.data() + out.size() - 4, v);
}

void header(std::vector<std::uint8_t>& out, std::uint16_t code, std::uint32_t status) {
    put16(out, kVersion);
    put16(out, code);
    put32(out, status);
}

// struct usbip_usb_device: path, busid, bus and device numbers, speed, ids,
// class triple, configuration and counts.
void deviceRecord(std::vector<std::uint8_t>& out, const ExportedDevice& d) {
    // The record follows bytes already in the vector, so the offsets count from here. It adds 256
    // + 32 + 12 + 6 + 6 = 312 bytes.
    const std::size_t start = out.size();
    out.resize(start + 256 + kBusidSize, 0);
    const std::string path = "/sys/devices/qv-usbip/" + d.busid;
    // Copying at most 255 bytes leaves a zero at the end of the field. The bus id is cut to 31 for
    // the same reason.
    std::memcpy(out.data() + start, path.data(), std::min<std::size_t>(path.size(), 255));
    std::memcpy(out.data() + start + 256, d.busid.data(), std::min(d.busid.size(), kBusidSize - 1));
    put32(out, d.busnum);
    put32(out, d.devnum);
    put32(out, d.speed);
    put16(out, d.vendorId);
    put16(out, d.productId);
    put16(out, 0x0100);                         // bcdDevice
    out.insert(out.end(), {0, 0, 0, 1, 1, 1});  // class 0/0/0, config 1, 1 config, 1 interface
    (void)kDeviceRecord;
}

}  // namespace

std::optional<std::size_t> answerUserspaceRequest(int fd,
                                                  const std::vector<ExportedDevice>& devices) {
    std::array<std::uint8_t, 8> request{};
    if (!readAll(fd, request.data(), request.size())) {
        return std::nullopt;
    }
    // Bytes 0 and 1 hold the version and 4 to 7 a status, and neither affects the answer.
    const std::uint16_t code = static_cast<std::uint16_t>(request[2] << 8 | request[3]);
    std::vector<std::uint8_t> reply;
    if (code == kReqDevlist) {
        header(reply, kRepDevlist, 0);
        put32(reply, static_cast<std::uint32_t>(devices.size()));
        for (const ExportedDevice& d : devices) {
            deviceRecord(reply, d);
            // Interface entries belong to the list reply only. The import reply ends with the
            // device record.
            reply.insert(reply.end(), {0x08, 0x06, 0x50, 0});  // the mass storage interface
        }
        writeAll(fd, reply);
        // A listing claims no device, so the caller gets nothing to serve even when the write
        // succeeded.
        return std::nullopt;
    }
    if (code != kReqImport) {
        return std::nullopt;
    }
    std::array<std::uint8_t, kBusidSize> busid{};
    if (!readAll(fd, busid.data(), busid.size())) {
        return std::nullopt;
    }
    // Forces a terminator, so building the string below stops inside the array even if all 32
    // bytes were filled.
    busid.back() = 0;
    const std::string wanted(reinterpret_cast<const char*>(busid.data()));
    for (std::size_t i = 0; i < devices.size(); ++i) {
        if (devices[i].busid == wanted) {
            header(reply, kRepImport, 0);
            deviceRecord(reply, devices[i]);
            // If the reply could not be sent, the client never learned of the import, so no device
            // is handed over.
            return writeAll(fd, reply) ? std::optional<std::size_t>(i) : std::nullopt;
        }
    }
    header(reply, kRepImport, 1);  // ST_NA: not available
    writeAll(fd, reply);
    return std::nullopt;
}

}  // namespace qv::vmtest
