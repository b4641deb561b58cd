// SPDX-License-Identifier: Apache-2.0
#pragma once
// The seam to the operating system. The station's logic is written against
// these operations and the results named in each comment; the simulated
// station (platform/sim) and the Linux back end (platform/linux) provide them.
//
// Every handle is RAII: an OpenObject closes itself when destroyed, so "open
// for one operation, close before returning" is a scope.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/errors.h"

namespace qv::platform {

class Clock;
class TraceSink;

// One disk-class interface of a USB device. `path` is what the rest of the
// system calls the device path; `parentId` names the USB device above the
// disk (all interfaces of one bridge share it).
struct DiskInterface {
    std::string path;
    std::string parentId;
};

// Access, sharing and flags of an open, in the meaning the callers rely on:
// an open with share 0 is exclusive and fails while any other handle to the
// same object exists, and makes later opens fail while it is held.
enum Access : unsigned { kAccessNone = 0, kAccessRead = 1u, kAccessWrite = 2u };
enum Share : unsigned { kShareNone = 0, kShareRead = 1u, kShareWrite = 2u };
enum OpenFlag : unsigned { kFlagNone = 0, kFlagNoBuffering = 1u, kFlagSequentialScan = 2u };
enum class Disposition { kOpenExisting, kCreateAlways };

struct OpenOptions {
    unsigned access = kAccessNone;
    unsigned share = kShareNone;
    unsigned flags = kFlagNone;
    Disposition disposition = Disposition::kOpenExisting;
};

// The 80-byte pass-through request frame (layout owned by device/). The back
// end reads direction, CDB, length and time-out from it and writes the SCSI
// status byte and the sense area back into it.
using RequestFrame = std::array<std::uint8_t, 80>;

inline constexpr std::uint32_t kDeviceTypeDisk = 7;

struct DeviceNumber {
    std::uint32_t deviceType = 0;
    std::uint32_t deviceNumber = 0;
    std::uint32_t partitionNumber = 0;
};

// File system flag bit 0: the volume searches names case-sensitively.
inline constexpr std::uint32_t kFsCaseSensitiveSearch = 0x1;

struct VolumeInformation {
    std::string label;  // volume label, "" when none
    std::uint32_t fileSystemFlags = 0;
    std::string fileSystemName;  // "FAT32", "exFAT", "NTFS", "ext4"...; "" = no file system
};

// An open device, volume or file. Positions are bytes from the start.
class OpenObject {
  public:
    virtual ~OpenObject() = default;
    OpenObject() = default;
    OpenObject(const OpenObject&) = delete;
    OpenObject& operator=(const OpenObject&) = delete;

    // One SCSI pass-through request. 0 = delivered (whatever the SCSI status
    // in the frame says); 55 = the device has gone; anything else is a failed
    // delivery. `data` is the caller's buffer of DataTransferLength bytes.
    virtual PlatformError passThrough(RequestFrame& frame, std::span<std::uint8_t> data) = 0;
    // Device number of a disk or of a volume; two objects are the same disk
    // when both numbers are equal and the volume's type is kDeviceTypeDisk.
    virtual PlatformError deviceNumber(DeviceNumber& out) = 0;
    // 0 when the medium answers a drive geometry query.
    virtual PlatformError driveGeometry() = 0;
    // 0 when the disk carries a partition table it can describe.
    virtual PlatformError partitionInfo() = 0;
    // Sequential transfer at the current position; `done` is bytes moved.
    // With kFlagNoBuffering the buffer and length are page-aligned.
    virtual PlatformError read(std::span<std::uint8_t> buffer, std::uint32_t& done) = 0;
    virtual PlatformError write(std::span<const std::uint8_t> buffer, std::uint32_t& done) = 0;
    // Moves the position; `fromCurrent` moves relative to where it is.
    virtual PlatformError seek(std::int64_t offset, bool fromCurrent) = 0;
    // Writes everything cached for this object to the medium.
    virtual PlatformError flush() = 0;
    // Turns file compression off (result not relied on).
    virtual PlatformError setCompressionOff() = 0;
    // Gives an open file its length before timed writes, so that none of them
    // extends it: vfat and exfat quietly buffer direct writes that grow a
    // file. Result not relied on; back ends without that concern keep the
    // default.
    virtual PlatformError setFileSize(std::uint64_t bytes) {
        (void)bytes;
        return kSuccess;
    }
};

struct OpenResult {
    PlatformError error = kSuccess;  // 0 when `object` is set
    std::unique_ptr<OpenObject> object;
};

// What the system knows of the USB port a device is linked on.
struct UsbPortFacts {
    // The link's signalling rate in Mb/s as the system negotiated it (480,
    // 5000, 10000, 20000); 0 when unknown.
    int linkMbps = 0;
    // A high-speed port whose connector has a SuperSpeed side too: a
    // SuperSpeed device linked here has fallen back to USB 2.0.
    bool superSpeedTwin = false;
};

// A volume arrival or removal, as the window's device-change handling sees it.
struct VolumeNotice {
    bool arrival = true;
    std::string root;
};

class Platform {
  public:
    virtual ~Platform() = default;
    Platform() = default;
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;

    // --- disk interfaces --------------------------------------------------
    // The present disk interfaces in the platform's order. Non-zero means the
    // set cannot be opened (distinct from an empty list: "none").
    virtual PlatformError listDiskInterfaces(std::vector<DiskInterface>& out) = 0;

    // --- hubs and ports ---------------------------------------------------
    // Hub and 1-based port of the USB device `parentId`. false = not found.
    // The hub path is a stable text that hubPathOpens() accepts later.
    virtual bool locateHubPort(const std::string& parentId, std::string& hubPath, int& port) = 0;
    // Does a stored hub path still name a present hub?
    virtual bool hubPathOpens(const std::string& hubPath) = 0;
    // The port facts of the USB device `parentId`; false when not known.
    virtual bool usbPortFacts(const std::string& parentId, UsbPortFacts& out) {
        (void)parentId;
        (void)out;
        return false;
    }
    // The upstream link whose bandwidth the USB device `parentId` shares with
    // every device behind the same root port. Two devices with different
    // texts do not slow each other's transfers; "" = not known (shares with
    // every device).
    virtual std::string upstreamLink(const std::string& parentId) {
        (void)parentId;
        return {};
    }

    // --- opens ------------------------------------------------------------
    // Opens a device interface path or a file path. Errors: 2/3 not found,
    // 32 sharing violation (an exclusive holder, or exclusive asked while
    // held), 55 device gone, 5 access denied.
    virtual OpenResult open(const std::string& path, const OpenOptions& options) = 0;

    // --- volumes ----------------------------------------------------------
    // Roots of the mounted volumes in the platform's order (the order in
    // which drive letters A..Y would be tried). A root ends without a
    // separator; files on it are root + "/" + name.
    virtual std::vector<std::string> volumeRoots() = 0;
    // Opens the volume device of a root ("\\.\X:"), to ask its device number
    // and drive geometry.
    virtual OpenResult openVolume(const std::string& root, const OpenOptions& options) = 0;
    // Label, flags and file system name of the volume at root; non-zero when
    // the volume cannot be read.
    virtual PlatformError volumeInformation(const std::string& root, VolumeInformation& out) = 0;
    // Deletes a file; 0 on success.
    virtual PlatformError deleteFile(const std::string& path) = 0;

    // --- removal and installation -----------------------------------------
    // Asks to eject the USB device `parentId` (all its disks). 0 = ejected;
    // non-zero = refused or failed (the device stays).
    virtual PlatformError requestEject(const std::string& parentId) = 0;
    // true when no device installation is pending (the worker polls it).
    virtual bool noInstallPending() = 0;

    // --- volume notices ---------------------------------------------------
    // The handler may be called from a back-end thread or from
    // pollVolumeNotices(); the front end queues what it receives.
    virtual void setVolumeNoticeHandler(std::function<void(const VolumeNotice&)> handler) = 0;
    // A descriptor an event loop can watch (-1 when notices come otherwise);
    // when it is readable, call pollVolumeNotices().
    virtual int volumeNoticeDescriptor() { return -1; }
    virtual void pollVolumeNotices() {}
    // How many volume notices the back end has raised so far, those pending
    // polled (and handed to the handler) first: while it stays the same, no
    // volume came or went. nullopt when the back end cannot tell.
    virtual std::optional<std::uint64_t> volumeChangeCount() { return std::nullopt; }

    // Name of the back end for logs and --help ("sim", "linux").
    virtual std::string backendName() const = 0;
    // What the operator does when a device's node is there but opening it
    // is refused (error 5); "" when the back end has nothing to add.
    virtual std::string accessDeniedAdvice() const { return ""; }
};

// The dependencies every engine, job and page model gets passed in.
class IniStore;
struct Services {
    Platform& platform;
    Clock& clock;
    TraceSink& trace;
    IniStore& ini;
};

}  // namespace qv::platform
