// SPDX-License-Identifier: Apache-2.0
#include "emulated_bridge.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "usbip_wire.h"

namespace qv::vmtest {
namespace {

// Plays a USB mass storage device at the level of single transfers: control requests are answered
// at once, while bulk transfers step a phase from command block through optional data to status.
// bulkOut takes the command block and OUT data, execute runs the command once its input is
// complete, and bulkIn hands out the data and then the status wrapper, after which the next
// command may come. Opcode 0xFC goes to the vendor handler and the rest to the disk image.
// Commands share data_ as their buffer and leave errors in sense_, which a following REQUEST SENSE
// collects.
constexpr std::uint32_t kBlock = 512;
constexpr std::uint8_t kGood = 0;
constexpr std::uint8_t kFailed = 1;  // CSW: command failed, sense holds why
constexpr std::uint8_t kCheckCondition = 0x02;
constexpr std::uint8_t kNotReady = 0x02;
constexpr std::uint8_t kMediumError = 0x03;
constexpr std::uint8_t kHardwareError = 0x04;
constexpr std::uint8_t kIllegalRequest = 0x05;
constexpr std::uint8_t kDataProtect = 0x07;

// Folds n big-endian bytes into one number: 00 00 07 FF with n = 4 gives 2047. The caller keeps at
// + n inside the span and n at 8 or less.
std::uint64_t beN(std::span<const std::uint8_t> p, std::size_t at, std::size_t n) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) {
        v = v << 8 | p[at + i];
    }
    return v;
}

// The most significant byte goes first, so 512 in 4 bytes becomes 00 00 02 00. The vector must
// already reach at + n, because bytes are overwritten and not appended.
void putBe(std::vector<std::uint8_t>& out, std::size_t at, std::uint64_t value, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        out[at + i] = static_cast<std::uint8_t>(value >> (8 * (n - 1 - i)));
    }
}

// Text longer than the field is cut and shorter text is filled up with spaces, since these SCSI
// fields carry no terminator.
void padText(std::vector<std::uint8_t>& out, std::size_t at, std::size_t n,
             const std::string& text) {
    for (std::size_t i = 0; i < n; ++i) {
        out[at + i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : ' ';
    }
}

}  // namespace

EmulatedBridge::EmulatedBridge(BridgeIdentity identity, DiskImage disk, VendorHandler vendor)
    : identity_(std::move(identity)), disk_(disk), vendor_(std::move(vendor)) {}

UrbAnswer EmulatedBridge::control(const std::array<std::uint8_t, 8>& setup,
                                  std::span<const std::uint8_t>, std::uint32_t inLength) {
    UrbAnswer answer;
    std::vector<std::uint8_t> reply;
    switch (answerControl(identity_, setup, reply)) {
        case ControlOutcome::kStall:
            answer.status = kStatusStall;
            return answer;
        case ControlOutcome::kBulkReset:
            // A reset abandons the command under way, so the next bulk OUT is read as a new
            // command block. The sense data is left as it was.
            phase_ = Phase::kCommand;
            break;
        // The phase stays as it is, so a status wrapper that was due before the halt was cleared
        // can still be read.
        case ControlOutcome::kClearHalt:
        case ControlOutcome::kDone:
            break;
    }
    // Bit 7 of the request type marks a device-to-host transfer. The reply is cut to what the host
    // asked for and never padded: a 44-byte configuration read with length 9 returns its first 9
    // bytes.
    if ((setup[0] & 0x80) != 0) {
        reply.resize(std::min<std::size_t>(reply.size(), inLength));
        answer.actualLength = static_cast<std::uint32_t>(reply.size());
        answer.data = std::move(reply);
    }
    return answer;
}

UrbAnswer EmulatedBridge::bulkOut(std::span<const std::uint8_t> out) {
    UrbAnswer answer;
    // The phase alone decides what OUT bytes mean, so payload that happens to start with "USBC" is
    // still taken as data.
    if (phase_ == Phase::kDataOut) {
        const std::size_t take = std::min(out.size(), data_.size() - moved_);
        std::copy_n(out.begin(), take, data_.begin() + static_cast<std::ptrdiff_t>(moved_));
        moved_ += take;
        answer.actualLength = static_cast<std::uint32_t>(out.size());
        // The command runs only when the last byte is in. A 1024-byte write sent as two 512-byte
        // transfers executes on the second one.
        if (moved_ == data_.size()) {
            answer.unplug = !execute();
            phase_ = Phase::kStatus;
        }
        return answer;
    }
    // A command block wrapper: "USBC", tag, length, flags, LUN, CB length, CB.
    if (phase_ != Phase::kCommand || out.size() != 31 || std::memcmp(out.data(), "USBC", 4) != 0) {
        // The phase does not change on a stall, so a misplaced transfer does not disturb a command
        // whose data or status is still due.
        answer.status = kStatusStall;
        return answer;
    }
    answer.actualLength = 31;
    // Transport fields are little-endian, unlike the big-endian fields inside the SCSI command
    // block.
    tag_ = static_cast<std::uint32_t>(out[4] | out[5] << 8 | out[6] << 16 | out[7] << 24);
    expected_ = static_cast<std::uint32_t>(out[8] | out[9] << 8 | out[10] << 16 | out[11] << 24);
    dataIn_ = (out[12] & 0x80) != 0;
    // The length byte is capped at 16, which keeps the copy inside the 31-byte wrapper (15 + 16 =
    // 31). Shorter blocks are then filled with zeros, so the command code can index all 16 bytes.
    cdb_.assign(out.begin() + 15, out.begin() + 15 + std::min<int>(16, out[14]));
    cdb_.resize(16, 0);
    moved_ = 0;
    // Starting from zeros pads short answers and keeps bytes of the previous command out of this
    // one.
    data_.assign(expected_, 0);
    if (expected_ != 0 && !dataIn_) {
        phase_ = Phase::kDataOut;
        return answer;
    }
    // Commands with IN data or none have all their input now. They run before the data phase
    // because bulkIn only hands out what is already in data_.
    answer.unplug = !execute();
    // The data phase always moves the full length (zero padded), so the
    // residue is 0 and no short packet ends it early.
    phase_ = expected_ != 0 ? Phase::kDataIn : Phase::kStatus;
    return answer;
}

UrbAnswer EmulatedBridge::bulkIn(std::uint32_t length) {
    UrbAnswer answer;
    if (phase_ == Phase::kDataIn) {
        // The host may drain the data in several reads. With 1024 bytes due, two reads of 512
        // work, and the second one moves the phase on to status.
        const std::size_t take = std::min<std::size_t>(length, data_.size() - moved_);
        answer.data.assign(data_.begin() + static_cast<std::ptrdiff_t>(moved_),
                           data_.begin() + static_cast<std::ptrdiff_t>(moved_ + take));
        answer.actualLength = static_cast<std::uint32_t>(take);
        moved_ += take;
        if (moved_ == data_.size()) {
            phase_ = Phase::kStatus;
        }
        return answer;
    }
    if (phase_ != Phase::kStatus || length < 13) {
        // The phase is kept, so a status refused because fewer than 13 bytes were asked for can be
        // fetched by a later read.
        answer.status = kStatusStall;
        return answer;
    }
    answer.data = {'U', 'S', 'B', 'S', 0, 0, 0, 0, 0, 0, 0, 0, status_};
    // The tag goes back in the byte order it came in, which lets the host match this status to its
    // command. Bytes 8 to 11, the residue, stay 0.
    answer.data[4] = static_cast<std::uint8_t>(tag_);
    answer.data[5] = static_cast<std::uint8_t>(tag_ >> 8);
    answer.data[6] = static_cast<std::uint8_t>(tag_ >> 16);
    answer.data[7] = static_cast<std::uint8_t>(tag_ >> 24);
    answer.actualLength = 13;
    // Only reading the status ends a command, and from here betweenCommands() is true.
    phase_ = Phase::kCommand;
    return answer;
}

void EmulatedBridge::setSense(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq) {
    std::fill(sense_.begin(), sense_.end(), 0);
    // 0x70 is the fixed format for a current error. Byte 7 counts the bytes after itself, and 8 +
    // 10 gives the 18 bytes of sense_.
    sense_[0] = 0x70;
    sense_[2] = key;
    sense_[7] = 10;
    sense_[12] = asc;
    sense_[13] = ascq;
    // Key 0 means no error, so clearing the sense also makes the status good.
    status_ = key == 0 ? kGood : kFailed;
}

bool EmulatedBridge::execute() {
    // REQUEST SENSE reports the sense of the command before it.
    if (cdb_[0] != 0x03) {
        setSense(0, 0);
    }
    // REQUEST SENSE skips the clearing above, so without this line it would inherit the failed
    // status of the command it asks about.
    status_ = kGood;
    if (cdb_[0] != 0xFC) {
        return diskCommand(cdb_);
    }
    if (data_.size() < expected_) {
        data_.resize(expected_);
    }
    const VendorAnswer answer = vendor_(cdb_, dataIn_, data_);
    switch (answer.kind) {
        case VendorAnswer::Kind::kUnplugged:
            return false;
        case VendorAnswer::Kind::kFailed:
            setSense(kHardwareError, 0x44);  // internal target failure
            return true;
        case VendorAnswer::Kind::kAnswered:
            if (answer.scsiStatus == kCheckCondition) {
                sense_ = answer.sense;
                // The model may supply fewer bytes than the fixed format has. Padding to 18 keeps
                // the later reads and setSense within bounds.
                sense_.resize(18, 0);
                status_ = kFailed;
                // Whatever the model wrote before refusing is wiped, but the length stays, as the
                // data phase still has to run.
                std::fill(data_.begin(), data_.end(), 0);
            }
            // The handler may have resized the buffer. The data phase must move exactly the
            // announced length.
            data_.resize(expected_);
            return true;
    }
    return true;
}

// The checks run in order of medium, range and write protection, and the first that fails sets the
// sense. Each path returns true, because a disk error fails the command without unplugging the
// bridge.
bool EmulatedBridge::transferBlocks(std::uint64_t lba, std::uint32_t blocks, bool write) {
    const std::uint64_t bytes = static_cast<std::uint64_t>(blocks) * kBlock;
    if (disk_.fd < 0) {
        setSense(kNotReady, 0x3A);
        return true;
    }
    if (lba * kBlock + bytes > disk_.bytes || bytes > data_.size()) {
        setSense(kIllegalRequest, 0x21);  // LBA out of range
        return true;
    }
    if (write && disk_.writeProtected) {
        setSense(kDataProtect, 0x27);
        return true;
    }
    const off_t at = static_cast<off_t>(lba * kBlock);
    const ssize_t done = write ? pwrite(disk_.fd, data_.data(), bytes, at)
                               : pread(disk_.fd, data_.data(), bytes, at);
    // A short transfer counts as a failure just like -1, with separate sense codes for write and
    // read.
    if (done != static_cast<ssize_t>(bytes)) {
        setSense(write ? kMediumError : kMediumError, write ? 0x0C : 0x11);
    }
    return true;
}

bool EmulatedBridge::diskCommand(std::span<const std::uint8_t> cdb) {
    // An incomplete last block is not counted: an image of 1300 bytes has 2 blocks.
    const std::uint64_t blocks = disk_.bytes / kBlock;
    const bool medium = disk_.fd >= 0;
    switch (cdb[0]) {
        case 0x00:  // TEST UNIT READY
            if (!medium) {
                setSense(kNotReady, 0x3A);
            }
            return true;
        case 0x03: {  // REQUEST SENSE
            const std::vector<std::uint8_t> sense = sense_;
            std::copy_n(sense.begin(), std::min(sense.size(), data_.size()), data_.begin());
            // Sense is reported once. A second REQUEST SENSE in a row finds key 0.
            setSense(0, 0);
            return true;
        }
        case 0x12: {  // INQUIRY
            // Bit 0 asks for a vital product data page. Page 0x00 lists the supported pages, and
            // 0x80 holds the serial number, so a new page needs an entry in that list too.
            if ((cdb[1] & 1) != 0) {
                std::vector<std::uint8_t> page;
                if (cdb[2] == 0x00) {
                    page = {0, 0x00, 0, 2, 0x00, 0x80};
                } else if (cdb[2] == 0x80) {
                    page = {0, 0x80, 0, static_cast<std::uint8_t>(identity_.serial.size())};
                    page.insert(page.end(), identity_.serial.begin(), identity_.serial.end());
                } else {
                    setSense(kIllegalRequest, 0x24);
                    return true;
                }
                std::copy_n(page.begin(), std::min(page.size(), data_.size()), data_.begin());
                return true;
            }
            std::vector<std::uint8_t> answer(36, 0);
            answer[2] = 0x06;  // SPC-4
            answer[3] = 0x02;
            // Counts the bytes after this one: 36 - 5 = 31.
            answer[4] = 31;
            padText(answer, 8, 8, identity_.manufacturer);
            padText(answer, 16, 16, identity_.product);
            padText(answer, 32, 4, "0100");
            std::copy_n(answer.begin(), std::min(answer.size(), data_.size()), data_.begin());
            return true;
        }
        case 0x25: {  // READ CAPACITY (10)
            if (!medium) {
                setSense(kNotReady, 0x3A);
                return true;
            }
            std::vector<std::uint8_t> answer(8, 0);
            // The reply holds the last block address and not the count, so 2048 blocks give 2047.
            // A larger address than 4 bytes can hold is reported as 0xFFFFFFFF, which sends the
            // host to READ CAPACITY (16).
            putBe(answer, 0, std::min<std::uint64_t>(blocks - 1, 0xFFFFFFFF), 4);
            putBe(answer, 4, kBlock, 4);
            std::copy_n(answer.begin(), std::min(answer.size(), data_.size()), data_.begin());
            return true;
        }
        case 0x9E: {  // SERVICE ACTION IN: READ CAPACITY (16)
            if ((cdb[1] & 0x1F) != 0x10) {
                setSense(kIllegalRequest, 0x24);
                return true;
            }
            if (!medium) {
                setSense(kNotReady, 0x3A);
                return true;
            }
            std::vector<std::uint8_t> answer(32, 0);
            putBe(answer, 0, blocks - 1, 8);
            putBe(answer, 8, kBlock, 4);
            std::copy_n(answer.begin(), std::min(answer.size(), data_.size()), data_.begin());
            return true;
        }
        case 0x1A:    // MODE SENSE (6): header only, write protect bit
        case 0x5A: {  // MODE SENSE (10)
            const std::uint8_t wp = disk_.writeProtected ? 0x80 : 0x00;
            // The first field counts the bytes behind it, 3 of 4 or 6 of 8, and the protect bit
            // moves from byte 2 to byte 3 in the longer header.
            std::vector<std::uint8_t> answer =
                cdb[0] == 0x1A ? std::vector<std::uint8_t>{3, 0, wp, 0}
                               : std::vector<std::uint8_t>{0, 6, 0, wp, 0, 0, 0, 0};
            std::copy_n(answer.begin(), std::min(answer.size(), data_.size()), data_.begin());
            return true;
        }
        case 0x28:  // READ (10)
        case 0x2A:  // WRITE (10)
            return transferBlocks(beN(cdb, 2, 4), static_cast<std::uint32_t>(beN(cdb, 7, 2)),
                                  cdb[0] == 0x2A);
        case 0x88:  // READ (16)
        case 0x8A:  // WRITE (16)
            return transferBlocks(beN(cdb, 2, 8), static_cast<std::uint32_t>(beN(cdb, 10, 4)),
                                  cdb[0] == 0x8A);
        case 0x35:  // SYNCHRONIZE CACHE (10)
        case 0x91:  // SYNCHRONIZE CACHE (16)
            if (medium) {
                fdatasync(disk_.fd);
            }
            return true;
        case 0x1E:  // PREVENT ALLOW MEDIUM REMOVAL
        case 0x1B:  // START STOP UNIT
            return true;
        default:
            setSense(kIllegalRequest, 0x20);
            return true;
    }
}

}  // namespace qv::vmtest
