// SPDX-License-Identifier: Apache-2.0
#include "platform/errors.h"

namespace qv::platform {

// Maps a platform error code to the Windows constant's spelling through one switch. The result is
// a string literal, so it is never null, needs no freeing and stays valid for the whole run. For
// example, 1117 gives "ERROR_IO_DEVICE", and 0 gives "ERROR_SUCCESS" rather than an empty text.
const char* platformErrorName(PlatformError code) {
    switch (code) {
        case kSuccess:
            return "ERROR_SUCCESS";
        case kErrorFileNotFound:
            return "ERROR_FILE_NOT_FOUND";
        case kErrorPathNotFound:
            return "ERROR_PATH_NOT_FOUND";
        case kErrorAccessDenied:
            return "ERROR_ACCESS_DENIED";
        case kErrorInvalidHandle:
            return "ERROR_INVALID_HANDLE";
        case kErrorOutOfMemory:
            return "ERROR_OUTOFMEMORY";
        case kErrorWriteProtect:
            return "ERROR_WRITE_PROTECT";
        case kErrorNotReady:
            return "ERROR_NOT_READY";
        case kErrorCrc:
            return "ERROR_CRC";
        case kErrorSeek:
            return "ERROR_SEEK";
        case kErrorWriteFault:
            return "ERROR_WRITE_FAULT";
        case kErrorReadFault:
            return "ERROR_READ_FAULT";
        case kErrorGenFailure:
            return "ERROR_GEN_FAILURE";
        case kErrorSharingViolation:
            return "ERROR_SHARING_VIOLATION";
        case kErrorHandleEof:
            return "ERROR_HANDLE_EOF";
        case kErrorNotSupported:
            return "ERROR_NOT_SUPPORTED";
        case kErrorDevNotExist:
            return "ERROR_DEV_NOT_EXIST";
        case kErrorInvalidParameter:
            return "ERROR_INVALID_PARAMETER";
        case kErrorDiskFull:
            return "ERROR_DISK_FULL";
        case kErrorSemTimeout:
            return "ERROR_SEM_TIMEOUT";
        case kErrorInsufficientBuffer:
            return "ERROR_INSUFFICIENT_BUFFER";
        case kErrorNoMoreItems:
            return "ERROR_NO_MORE_ITEMS";
        case kErrorNoSuchDevice:
            return "ERROR_NO_SUCH_DEVICE";
        case kErrorIoDevice:
            return "ERROR_IO_DEVICE";
        case kErrorNotConnected:
            return "ERROR_NOT_CONNECTED";
        // PlatformError is a plain integer alias, not an enum, so the compiler can't warn when a
        // constant has no case here. A constant added to the header without one falls through to
        // this empty name; callers that print it should show the number too.
        default:
            return "";
    }
}

}  // namespace qv::platform
