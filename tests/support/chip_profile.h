// SPDX-License-Identifier: Apache-2.0
#pragma once
// The station files the end-to-end runs start from: Other.ini chooses the
// "Chip" profile, a setting-only update with an increasing decimal serial,
// verified, one result-table row per device.

namespace qv::testing {

inline constexpr const char* kChipOtherIni =
    "[Control]\r\nInterface=0\r\n[LastUsed]\r\nUserProfile=Chip\r\n"
    "[GUI]\r\nMP=1\r\nSATA=0\r\n";

inline constexpr const char* kChipProfileIni =
    "[Setting]\r\nVID=1D6B\r\nPID=0250\r\nReversion=1.00\r\nProduct_String=T\r\n"
    "[GUI]\r\nSetup=0\r\nSN=3\r\nSPIsize=2\r\nLogFile=0\r\nUSB_Type=1\r\n"
    "Log_Format=2\r\nDriver_Power=0\r\nChipOperation=1\r\nVerifyChip=1\r\n"
    "VerifyChip_VID=1\r\nVerifyChip_PID=1\r\nVerifyChip_SN=1\r\nVerifyChip_SET=1\r\n"
    "SN_RANGE=100\r\nBarcode_String_Check=0099\r\n";

}  // namespace qv::testing
