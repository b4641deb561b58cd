// SPDX-License-Identifier: Apache-2.0
#include "platform/linux/error_map.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/linux/usb_topology.h"

namespace qv::platform::linux_backend {
namespace {

// Checks the tables that turn Linux errors into the numbers the callers compare against, first
// from errno and then from the outcome of an SG_IO call. The last test covers the ordering of
// device paths. The expected codes are written as plain numbers, so a changed constant in the code
// cannot slip through unnoticed.
TEST(ErrorMap, ErrnoBecomesTheWindowsNumberTheCallersRead) {
    struct Case {
        int error;
        PlatformError code;
    };
    const Case cases[] = {
        {0, 0},           {ENOENT, 2},        {ENOTDIR, 3},
        {EACCES, 5},      {EPERM, 5},         {EBUSY, 32},
        {EAGAIN, 32},     {ENODEV, 55},       {ENXIO, 55},
        {ETIMEDOUT, 121}, {EIO, 1117},        {EREMOTEIO, 1117},
        {ENOMEDIUM, 21},  {EROFS, 19},        {ENOSPC, 112},
        {EINVAL, 87},     {ENOTTY, 50},       {ENOMEM, 14},
        {ENOTCONN, 1167}, {EHOSTUNREACH, 31},  // not in the table: general failure
    };
    // An errno without an entry of its own, such as EHOSTUNREACH, falls back to 31. The text
    // streamed behind the check names the errno that failed.
    for (const Case& c : cases) {
        EXPECT_EQ(errorFromErrno(c.error), c.code) << "errno " << c.error;
    }
}

TEST(ErrorMap, SgOutcomeCountsAnAnsweredCommandAsDelivered) {
    struct Case {
        const char* what;
        SgOutcome outcome;
        PlatformError code;
    };
    // The five values are the ioctl's result, its errno, then the SCSI, host and driver status. A
    // SCSI status such as busy (0x08) gives 0, because the device did answer and the caller reads
    // the status itself. Only a failed ioctl or a host or driver fault becomes an error.
    const Case cases[] = {
        {"good", {0, 0, 0x00, 0x00, 0x00}, 0},
        {"check condition with sense", {0, 0, 0x02, 0x00, 0x08}, 0},
        {"busy status is an answer too", {0, 0, 0x08, 0x00, 0x00}, 0},
        {"ioctl ENODEV", {-1, ENODEV, 0, 0, 0}, 55},
        {"ioctl ENXIO", {-1, ENXIO, 0, 0, 0}, 55},
        {"ioctl EIO", {-1, EIO, 0, 0, 0}, 1117},
        {"ioctl EPERM", {-1, EPERM, 0, 0, 0}, 5},
        {"DID_NO_CONNECT", {0, 0, 0, 0x01, 0}, 55},
        {"DID_BAD_TARGET", {0, 0, 0, 0x04, 0}, 55},
        {"DID_TIME_OUT", {0, 0, 0, 0x03, 0}, 121},
        {"DID_ERROR", {0, 0, 0, 0x07, 0}, 1117},
        {"DID_RESET", {0, 0, 0, 0x08, 0}, 1117},
        {"DRIVER_TIMEOUT", {0, 0, 0, 0, 0x06}, 121},
        {"DRIVER_ERROR", {0, 0, 0, 0, 0x04}, 1117},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(errorFromSgOutcome(c.outcome), c.code) << c.what;
    }
}

// Plain text order would put 1.10 before 1.2, since '1' sorts before '2'. Comparing the digit runs
// as 10 and 2 keeps ports in the order of their numbers.
TEST(DeviceOrder, DigitRunsCompareAsNumbers) {
    EXPECT_TRUE(naturalLess("/usb2/2-1/2-1.2/", "/usb2/2-1/2-1.10/"));
    EXPECT_FALSE(naturalLess("/usb2/2-1/2-1.10/", "/usb2/2-1/2-1.2/"));
    EXPECT_TRUE(naturalLess("6:0:0:0", "6:0:0:1"));
    EXPECT_TRUE(naturalLess("usb2", "usb10"));
    // A text that is the start of another comes first. Equal texts are not less than each other,
    // which a sort needs from its comparison.
    EXPECT_TRUE(naturalLess("a", "ab"));
    EXPECT_FALSE(naturalLess("ab", "ab"));
}

}  // namespace
}  // namespace qv::platform::linux_backend
