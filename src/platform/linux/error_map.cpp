// SPDX-License-Identifier: Apache-2.0
#include "platform/linux/error_map.h"

#include <cerrno>

namespace qv::platform::linux_backend {

namespace {

struct ErrnoRow {
    int error;
    PlatformError code;
};

// errno -> platform code. The opens report 2/3 for a missing node or file,
// 32 when an exclusive holder exists or exclusivity is refused, 55 when the
// node is there but the device behind it has gone, 5 when not allowed.
constexpr ErrnoRow kErrnoTable[] = {
    {0, kSuccess},
    {ENOENT, kErrorFileNotFound},
    {ENOTDIR, kErrorPathNotFound},
    {ENAMETOOLONG, kErrorPathNotFound},
    {ELOOP, kErrorPathNotFound},
    {EACCES, kErrorAccessDenied},
    {EPERM, kErrorAccessDenied},
    {EISDIR, kErrorAccessDenied},
    {EBADF, kErrorInvalidHandle},
    {ENOMEM, kErrorOutOfMemory},
    {EROFS, kErrorWriteProtect},
    {ENOMEDIUM, kErrorNotReady},
    {ESPIPE, kErrorSeek},
    {EBUSY, kErrorSharingViolation},
    {ETXTBSY, kErrorSharingViolation},
    {EAGAIN, kErrorSharingViolation},  // also EWOULDBLOCK
    {EOPNOTSUPP, kErrorNotSupported},  // also ENOTSUP
    {ENOTTY, kErrorNotSupported},
    {ENOSYS, kErrorNotSupported},
    {ENODEV, kErrorDevNotExist},
    {ENXIO, kErrorDevNotExist},
    {ESHUTDOWN, kErrorDevNotExist},
    {EINVAL, kErrorInvalidParameter},
    {EFAULT, kErrorInvalidParameter},
    {EOVERFLOW, kErrorInvalidParameter},
    {ENOSPC, kErrorDiskFull},
    {EDQUOT, kErrorDiskFull},
    {EFBIG, kErrorDiskFull},
    {ETIMEDOUT, kErrorSemTimeout},
    {ETIME, kErrorSemTimeout},
    {EIO, kErrorIoDevice},
    {EREMOTEIO, kErrorIoDevice},
    {EBADMSG, kErrorIoDevice},
    {EILSEQ, kErrorIoDevice},
    {EPROTO, kErrorIoDevice},
    {ENOTCONN, kErrorNotConnected},
};

// Host byte of an SG_IO header (the kernel's DID_* values, part of its ABI).
constexpr std::uint16_t kDidOk = 0x00;
constexpr std::uint16_t kDidNoConnect = 0x01;
constexpr std::uint16_t kDidTimeOut = 0x03;
constexpr std::uint16_t kDidBadTarget = 0x04;
constexpr std::uint16_t kDidTransportFailfast = 0x0f;

// Driver byte (low nibble of driver_status): DRIVER_SENSE only says that
// sense data came back; DRIVER_TIMEOUT is what older kernels report for a
// command that ran out of time.
constexpr std::uint16_t kDriverOk = 0x00;
constexpr std::uint16_t kDriverTimeout = 0x06;
constexpr std::uint16_t kDriverSense = 0x08;

struct HostRow {
    std::uint16_t host;
    PlatformError code;
};

// Host status -> platform code; every other non-zero host status is a
// failed delivery (1117).
constexpr HostRow kHostTable[] = {
    {kDidNoConnect, kErrorDevNotExist},
    {kDidBadTarget, kErrorDevNotExist},
    {kDidTransportFailfast, kErrorDevNotExist},
    {kDidTimeOut, kErrorSemTimeout},
};

}  // namespace

PlatformError errorFromErrno(int error) {
    for (const ErrnoRow& row : kErrnoTable) {
        if (row.error == error) {
            return row.code;
        }
    }
    return kErrorGenFailure;
}

PlatformError errorFromSgOutcome(const SgOutcome& outcome) {
    if (outcome.ioctlResult < 0) {
        return errorFromErrno(outcome.ioctlErrno);
    }
    if (outcome.hostStatus != kDidOk) {
        for (const HostRow& row : kHostTable) {
            if (row.host == outcome.hostStatus) {
                return row.code;
            }
        }
        return kErrorIoDevice;
    }
    const std::uint16_t driver = outcome.driverStatus & 0x0f;
    if (driver == kDriverTimeout) {
        return kErrorSemTimeout;
    }
    if (driver != kDriverOk && driver != kDriverSense) {
        return kErrorIoDevice;
    }
    return kSuccess;
}

}  // namespace qv::platform::linux_backend
