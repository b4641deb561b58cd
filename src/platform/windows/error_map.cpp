// SPDX-License-Identifier: Apache-2.0
#include "platform/windows/error_map.h"

namespace qv::platform::windows_backend {
namespace {

struct Row {
    std::uint32_t native;
    PlatformError code;
};

// Windows error -> platform code, for the codes whose cause has another
// number in the station (the codes of winerror.h).
constexpr Row kWindowsTable[] = {
    {1, kErrorNotSupported},         // ERROR_INVALID_FUNCTION: the driver has no such request
    {8, kErrorOutOfMemory},          // ERROR_NOT_ENOUGH_MEMORY
    {33, kErrorSharingViolation},    // ERROR_LOCK_VIOLATION
    {39, kErrorDiskFull},            // ERROR_HANDLE_DISK_FULL
    {53, kErrorPathNotFound},        // ERROR_BAD_NETPATH
    {123, kErrorPathNotFound},       // ERROR_INVALID_NAME
    {131, kErrorSeek},               // ERROR_NEGATIVE_SEEK
    {206, kErrorPathNotFound},       // ERROR_FILENAME_EXCED_RANGE
    {267, kErrorPathNotFound},       // ERROR_DIRECTORY
    {433, kErrorDevNotExist},        // ERROR_NO_SUCH_DEVICE
    {483, kErrorIoDevice},           // ERROR_DEVICE_HARDWARE_ERROR
    {1110, kErrorNotReady},          // ERROR_MEDIA_CHANGED
    {1167, kErrorDevNotExist},       // ERROR_DEVICE_NOT_CONNECTED
    {1460, kErrorSemTimeout},        // ERROR_TIMEOUT
    {1617, kErrorDevNotExist},       // ERROR_DEVICE_REMOVED
    {1784, kErrorInvalidParameter},  // ERROR_INVALID_USER_BUFFER
};

// CONFIGRET (cfgmgr32.h) -> platform code; every other failure is 31.
constexpr Row kConfigRetTable[] = {
    {0x00, kSuccess},                  // CR_SUCCESS
    {0x02, kErrorOutOfMemory},         // CR_OUT_OF_MEMORY
    {0x03, kErrorInvalidParameter},    // CR_INVALID_POINTER
    {0x05, kErrorDevNotExist},         // CR_INVALID_DEVNODE
    {0x0D, kErrorDevNotExist},         // CR_NO_SUCH_DEVNODE
    {0x17, kErrorAccessDenied},        // CR_REMOVE_VETOED
    {0x1A, kErrorInsufficientBuffer},  // CR_BUFFER_SMALL
    {0x25, kErrorFileNotFound},        // CR_NO_SUCH_VALUE
    {0x33, kErrorAccessDenied},        // CR_ACCESS_DENIED
};

}  // namespace

PlatformError errorFromWindows(std::uint32_t error) {
    for (const Row& row : kWindowsTable) {
        if (row.native == error) {
            return row.code;
        }
    }
    return error;
}

PlatformError errorFromConfigRet(std::uint32_t result) {
    for (const Row& row : kConfigRetTable) {
        if (row.native == result) {
            return row.code;
        }
    }
    return kErrorGenFailure;
}

}  // namespace qv::platform::windows_backend
