// SPDX-License-Identifier: Apache-2.0
// The Windows back end's parts that need no device, on recorded inputs:
// error codes, location paths and instance IDs, drive letters and storage
// device numbers.
#include <gtest/gtest.h>

#include "platform/windows/error_map.h"
#include "platform/windows/location_path.h"
#include "platform/windows/volume_match.h"

namespace qv::platform::windows_backend {
namespace {

TEST(WindowsErrorMap, FoldsCausesTheStationKnowsByOneCodeAndKeepsTheRest) {
    const struct {
        std::uint32_t native;
        PlatformError expected;
    } cases[] = {
        {0, kSuccess},
        {2, kErrorFileNotFound},
        {3, kErrorPathNotFound},
        {5, kErrorAccessDenied},
        {32, kErrorSharingViolation},
        {33, kErrorSharingViolation},  // a byte-range lock held
        {1, kErrorNotSupported},       // no such request in the driver
        {55, kErrorDevNotExist},
        {433, kErrorDevNotExist},  // unplugged while open
        {1167, kErrorDevNotExist},
        {1617, kErrorDevNotExist},
        {1460, kErrorSemTimeout},
        {121, kErrorSemTimeout},
        {39, kErrorDiskFull},
        {123, kErrorPathNotFound},
        {1117, kErrorIoDevice},
        {23, kErrorCrc},
        {1234, 1234},  // passes through as Windows said it
    };
    for (const auto& c : cases) {
        EXPECT_EQ(errorFromWindows(c.native), c.expected) << c.native;
    }
}

TEST(WindowsErrorMap, ConfigurationManagerResults) {
    EXPECT_EQ(errorFromConfigRet(0x00), kSuccess);
    EXPECT_EQ(errorFromConfigRet(0x0D), kErrorDevNotExist);   // CR_NO_SUCH_DEVNODE
    EXPECT_EQ(errorFromConfigRet(0x17), kErrorAccessDenied);  // CR_REMOVE_VETOED
    EXPECT_EQ(errorFromConfigRet(0x1A), kErrorInsufficientBuffer);
    EXPECT_EQ(errorFromConfigRet(0x13), kErrorGenFailure);  // CR_FAILURE
}

TEST(LocationPath, HubAndPortOfRecordedDevices) {
    const struct {
        const char* name;
        std::vector<std::string> paths;
        std::optional<LocatedPort> expected;
    } cases[] = {
        {"port 3 of an external hub on root port 2, ACPI form listed first",
         {"ACPI(_SB_)#ACPI(PCI0)#ACPI(XHC_)#ACPI(RHUB)#ACPI(HS02)#USB(3)",
          "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USB(3)"},
         LocatedPort{"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)", 3}},
        {"a root hub port",
         {"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(4)"},
         LocatedPort{"PCIROOT(0)#PCI(1400)#USBROOT(0)", 4}},
        {"two hubs deep, port 12",
         {"PCIROOT(0)#PCI(0801)#PCI(0000)#USBROOT(0)#USB(1)#USB(4)#USB(12)"},
         LocatedPort{"PCIROOT(0)#PCI(0801)#PCI(0000)#USBROOT(0)#USB(1)#USB(4)", 12}},
        {"only the ACPI form",
         {"ACPI(_SB_)#ACPI(PCI0)#ACPI(XHC_)#ACPI(RHUB)#ACPI(HS01)#USB(2)"},
         LocatedPort{"ACPI(_SB_)#ACPI(PCI0)#ACPI(XHC_)#ACPI(RHUB)#ACPI(HS01)", 2}},
        {"lower case",
         {"pciroot(0)#pci(1400)#usbroot(0)#usb(2)"},
         LocatedPort{"pciroot(0)#pci(1400)#usbroot(0)", 2}},
        {"none", {}, std::nullopt},
        {"a PCI device, no hub port", {"PCIROOT(0)#PCI(1400)"}, std::nullopt},
        {"port 0", {"PCIROOT(0)#USBROOT(0)#USB(0)"}, std::nullopt},
        {"not a number", {"PCIROOT(0)#USBROOT(0)#USB(2a)"}, std::nullopt},
        {"no hub before the port", {"#USB(3)"}, std::nullopt},
        {"damaged", {"PCIROOT(0)#USBROOT(0)#USB("}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<LocatedPort> found = hubPortFromLocationPaths(c.paths);
        ASSERT_EQ(found.has_value(), c.expected.has_value());
        if (found) {
            EXPECT_EQ(found->hubPath, c.expected->hubPath);
            EXPECT_EQ(found->port, c.expected->port);
        }
    }
}

TEST(LocationPath, AUsb3HubsTwinsGiveOneHubAndPort) {
    const LocatedPort superSpeed{"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(17)", 2};
    const LocatedPort highSpeed{"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(1)", 2};
    // A bridge linked at USB 3 speed stands on the high-speed twin's port.
    const LocatedPort chosen = highSpeedTwinPort(superSpeed, true, highSpeed);
    EXPECT_EQ(chosen.hubPath, highSpeed.hubPath);
    EXPECT_EQ(chosen.port, 2);
    // At USB 2 speed it already is there; without a named companion it stays.
    EXPECT_EQ(highSpeedTwinPort(highSpeed, false, superSpeed).hubPath, highSpeed.hubPath);
    EXPECT_EQ(highSpeedTwinPort(superSpeed, true, std::nullopt).hubPath, superSpeed.hubPath);
    EXPECT_EQ(highSpeedTwinPort(superSpeed, true, LocatedPort{"", 2}).hubPath, superSpeed.hubPath);

    EXPECT_EQ(preferredLocationPath({"ACPI(_SB_)#ACPI(PCI0)", "PCIROOT(0)#PCI(1400)#USBROOT(0)"}),
              "PCIROOT(0)#PCI(1400)#USBROOT(0)");
    EXPECT_EQ(preferredLocationPath({"ACPI(_SB_)#ACPI(PCI0)"}), "ACPI(_SB_)#ACPI(PCI0)");
    EXPECT_EQ(preferredLocationPath({}), std::nullopt);

    EXPECT_EQ(
        interfacePathOfLink(L"USB#VID_05E3&PID_0626#6&1#{f18a0e88-c30c-11d0-8815-00a0c906bed8}"),
        L"\\\\?\\USB#VID_05E3&PID_0626#6&1#{f18a0e88-c30c-11d0-8815-00a0c906bed8}");
    EXPECT_EQ(interfacePathOfLink(L"\\\\?\\USB#ROOT_HUB30#5&1#{f18a0e88}"),
              L"\\\\?\\USB#ROOT_HUB30#5&1#{f18a0e88}");
}

TEST(LocationPath, PortOfLocationInformation) {
    EXPECT_EQ(portFromLocationInformation("Port_#0003.Hub_#0002"), 3);
    EXPECT_EQ(portFromLocationInformation("Port_#12"), 12);
    EXPECT_EQ(portFromLocationInformation("Port_#0000.Hub_#0001"), std::nullopt);
    EXPECT_EQ(portFromLocationInformation("0000.0014.0000.002.003.000.000.000.000"), std::nullopt);
    EXPECT_EQ(portFromLocationInformation("Port_#00x3.Hub_#0002"), std::nullopt);
    EXPECT_EQ(portFromLocationInformation(""), std::nullopt);
}

TEST(LocationPath, MultiStringsAndInstanceIds) {
    using namespace std::string_view_literals;
    EXPECT_EQ(splitMultiString(L"PCIROOT(0)#USB(1)\0ACPI(_SB_)\0\0"sv),
              (std::vector<std::wstring>{L"PCIROOT(0)#USB(1)", L"ACPI(_SB_)"}));
    EXPECT_EQ(splitMultiString(L"one"sv), (std::vector<std::wstring>{L"one"}));
    EXPECT_TRUE(splitMultiString(L"\0\0"sv).empty());

    EXPECT_EQ(usbNodeKind("USB\\VID_1D6B&PID_0250\\5&2A4E3C1&0&3"), UsbNodeKind::kUsbDevice);
    EXPECT_EQ(usbNodeKind("usb\\vid_1d6b&pid_0250\\0123456789"), UsbNodeKind::kUsbDevice);
    EXPECT_EQ(usbNodeKind("USB\\VID_1D6B&PID_0250&MI_00\\6&1D2&0&0000"),
              UsbNodeKind::kUsbInterface);
    EXPECT_EQ(usbNodeKind("USBSTOR\\DISK&VEN_QV&PROD_250&REV_1.00\\0123&0"), UsbNodeKind::kNotUsb);
    EXPECT_EQ(usbNodeKind("SCSI\\DISK&VEN_QV&PROD_250\\7&1&0&000000"), UsbNodeKind::kNotUsb);
    // The serial part may hold "&MI_" text; only the id part counts.
    EXPECT_EQ(usbNodeKind("USB\\VID_1D6B&PID_0250\\AB&MI_00"), UsbNodeKind::kUsbDevice);
}

TEST(VolumeMatch, DriveLettersAndTheirChanges) {
    EXPECT_EQ(rootsOfDriveMask(0b101), (std::vector<std::string>{"A:", "C:"}));
    EXPECT_EQ(rootsOfDriveMask(1u << 25), (std::vector<std::string>{"Z:"}));
    EXPECT_TRUE(rootsOfDriveMask(0).empty());

    const std::uint32_t c = 1u << 2, e = 1u << 4, f = 1u << 5;
    const std::vector<VolumeNotice> changes = driveMaskChanges(c | e, c | f);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_TRUE(changes[0].arrival);
    EXPECT_EQ(changes[0].root, "F:");
    EXPECT_FALSE(changes[1].arrival);
    EXPECT_EQ(changes[1].root, "E:");
    EXPECT_TRUE(driveMaskChanges(c, c).empty());
}

TEST(VolumeMatch, VolumesOnADiskByStorageDeviceNumber) {
    constexpr std::uint32_t kCdRom = 2;  // FILE_DEVICE_CD_ROM
    const std::vector<VolumeNumber> volumes = {
        {"C:", {kDeviceTypeDisk, 0, 2}},
        {"E:", {kDeviceTypeDisk, 2, 1}},
        {"F:", {kDeviceTypeDisk, 2, 2}},
        {"G:", {kCdRom, 2, 0}},  // another kind of device with the same number
    };
    EXPECT_EQ(rootsOnDisk(volumes, {kDeviceTypeDisk, 2, 0}),
              (std::vector<std::string>{"E:", "F:"}));
    EXPECT_EQ(rootsOnDisk(volumes, {kDeviceTypeDisk, 0, 0}), (std::vector<std::string>{"C:"}));
    EXPECT_TRUE(rootsOnDisk(volumes, {kDeviceTypeDisk, 3, 0}).empty());
}

}  // namespace
}  // namespace qv::platform::windows_backend
