// SPDX-License-Identifier: Apache-2.0
#pragma once
// Platform error codes in Windows numbering: operators, logs and the error
// list read these numbers, so every back end maps its native errors here.
#include <cstdint>

namespace qv::platform {

using PlatformError = std::uint32_t;

inline constexpr PlatformError kSuccess = 0;
inline constexpr PlatformError kErrorFileNotFound = 2;
inline constexpr PlatformError kErrorPathNotFound = 3;
inline constexpr PlatformError kErrorAccessDenied = 5;
inline constexpr PlatformError kErrorInvalidHandle = 6;
inline constexpr PlatformError kErrorNotReady = 21;
inline constexpr PlatformError kErrorWriteProtect = 19;
inline constexpr PlatformError kErrorCrc = 23;
inline constexpr PlatformError kErrorSeek = 25;
inline constexpr PlatformError kErrorWriteFault = 29;
inline constexpr PlatformError kErrorReadFault = 30;
inline constexpr PlatformError kErrorGenFailure = 31;
inline constexpr PlatformError kErrorSharingViolation = 32;
inline constexpr PlatformError kErrorHandleEof = 38;
inline constexpr PlatformError kErrorNotSupported = 50;
inline constexpr PlatformError kErrorDevNotExist = 55;
inline constexpr PlatformError kErrorInvalidParameter = 87;
inline constexpr PlatformError kErrorInsufficientBuffer = 122;
inline constexpr PlatformError kErrorSemTimeout = 121;
inline constexpr PlatformError kErrorDiskFull = 112;
inline constexpr PlatformError kErrorNoMoreItems = 259;
inline constexpr PlatformError kErrorIoDevice = 1117;
inline constexpr PlatformError kErrorNotConnected = 1167;
inline constexpr PlatformError kErrorNoSuchDevice = 433;
inline constexpr PlatformError kErrorOutOfMemory = 14;

// Human-readable name for traces and the error list page; "" for codes the
// system never produces.
const char* platformErrorName(PlatformError code);

}  // namespace qv::platform
