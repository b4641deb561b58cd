// SPDX-License-Identifier: Apache-2.0
// The pass-through request as the system wants it, built from the frames
// the bridge layer makes.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "bridge/vendor_command.h"
#include "platform/windows/pass_through.h"

namespace qv::platform::windows_backend {
namespace {

// The layout of Microsoft's documentation for 64-bit Windows.
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, CdbLength) == 6);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, DataIn) == 8);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, DataTransferLength) == 12);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, TimeOutValue) == 16);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, DataBuffer) == 24);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, SenseInfoOffset) == 32);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, Cdb) == 36);
static_assert(sizeof(SCSI_PASS_THROUGH_DIRECT) == 56);

bridge::VendorCommandBlock block() {
    bridge::VendorCommandBlock b{};
    for (std::size_t i = 0; i < b.size(); ++i) {
        b[i] = static_cast<std::uint8_t>(0xF0 + i);
    }
    return b;
}

TEST(PassThrough, RequestCarriesTheFramesCommandDirectionLengthAndTimeOut) {
    std::vector<std::uint8_t> data(512);
    const RequestFrame in = bridge::buildRequestFrame(block(), bridge::DataDirection::kIn, 512, 4);
    PassThroughRequest request;
    ASSERT_EQ(buildPassThrough(in, data, request), kSuccess);
    const SCSI_PASS_THROUGH_DIRECT& h = request.header;
    EXPECT_EQ(h.Length, sizeof(SCSI_PASS_THROUGH_DIRECT));
    EXPECT_EQ(h.CdbLength, 16);
    EXPECT_EQ(h.DataIn, SCSI_IOCTL_DATA_IN);
    EXPECT_EQ(h.DataTransferLength, 512u);
    EXPECT_EQ(h.TimeOutValue, 4u);
    EXPECT_EQ(h.DataBuffer, data.data());
    EXPECT_EQ(h.SenseInfoOffset, offsetof(PassThroughRequest, sense));
    EXPECT_EQ(h.SenseInfoLength, 32);
    for (std::size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(h.Cdb[i], block()[i]) << i;
    }

    const RequestFrame out =
        bridge::buildRequestFrame(block(), bridge::DataDirection::kOut, 256, 42);
    ASSERT_EQ(buildPassThrough(out, data, request), kSuccess);
    EXPECT_EQ(request.header.DataIn, SCSI_IOCTL_DATA_OUT);
    EXPECT_EQ(request.header.TimeOutValue, 42u);

    const RequestFrame none = bridge::buildRequestFrame(block(), bridge::DataDirection::kIn, 0, 4);
    ASSERT_EQ(buildPassThrough(none, {}, request), kSuccess);
    EXPECT_EQ(request.header.DataIn, SCSI_IOCTL_DATA_UNSPECIFIED);
    EXPECT_EQ(request.header.DataBuffer, nullptr);
}

TEST(PassThrough, RefusesWhatWouldOverrunTheBufferOrHasNoCommand) {
    std::vector<std::uint8_t> data(256);
    PassThroughRequest request;
    const RequestFrame tooLong =
        bridge::buildRequestFrame(block(), bridge::DataDirection::kIn, 512, 4);
    EXPECT_EQ(buildPassThrough(tooLong, data, request), kErrorInvalidParameter);
    RequestFrame noCdb = bridge::buildRequestFrame(block(), bridge::DataDirection::kIn, 0, 4);
    noCdb[6] = 0;
    EXPECT_EQ(buildPassThrough(noCdb, data, request), kErrorInvalidParameter);
    noCdb[6] = 17;
    EXPECT_EQ(buildPassThrough(noCdb, data, request), kErrorInvalidParameter);
}

TEST(PassThrough, StatusAndSenseGoBackWhereTheFrameSays) {
    RequestFrame frame = bridge::buildRequestFrame(block(), bridge::DataDirection::kIn, 0, 4);
    PassThroughRequest request;
    ASSERT_EQ(buildPassThrough(frame, {}, request), kSuccess);
    request.header.ScsiStatus = 0x02;  // CHECK CONDITION
    for (std::size_t i = 0; i < sizeof request.sense; ++i) {
        request.sense[i] = static_cast<std::uint8_t>(0x70 + i);
    }
    returnPassThrough(request, frame);
    EXPECT_EQ(frame[2], 0x02);
    for (std::size_t i = 0; i < 32; ++i) {
        EXPECT_EQ(frame[48 + i], 0x70 + i) << i;
    }
    EXPECT_EQ(frame[28], block()[0]) << "the command stays";
}

}  // namespace
}  // namespace qv::platform::windows_backend
