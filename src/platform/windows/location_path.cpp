// SPDX-License-Identifier: Apache-2.0
#include "platform/windows/location_path.h"

#include "platform/text_codec.h"

namespace qv::platform::windows_backend {
namespace {

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           equalsIgnoreAsciiCase(text.substr(0, prefix.size()), prefix);
}

// n of a whole "USB(n)" component, or 0.
int hubPortComponent(std::string_view component) {
    if (!startsWithIgnoringCase(component, "USB(") || component.back() != ')') {
        return 0;
    }
    const std::string_view digits = component.substr(4, component.size() - 5);
    if (digits.empty() || digits.size() > 3 ||
        digits.find_first_not_of("0123456789") != digits.npos) {
        return 0;
    }
    return std::stoi(std::string(digits));
}

std::optional<LocatedPort> parseOne(std::string_view path) {
    const std::size_t last = path.rfind('#');
    if (last == std::string_view::npos || last == 0) {
        return std::nullopt;
    }
    const int port = hubPortComponent(path.substr(last + 1));
    if (port <= 0) {
        return std::nullopt;
    }
    return LocatedPort{std::string(path.substr(0, last)), port};
}

}  // namespace

std::optional<LocatedPort> hubPortFromLocationPaths(const std::vector<std::string>& paths) {
    for (const bool pciFirst : {true, false}) {
        for (const std::string& path : paths) {
            if (pciFirst != startsWithIgnoringCase(path, "PCIROOT(")) {
                continue;
            }
            if (auto found = parseOne(path)) {
                return found;
            }
        }
    }
    return std::nullopt;
}

std::optional<std::string> preferredLocationPath(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        if (startsWithIgnoringCase(path, "PCIROOT(")) {
            return path;
        }
    }
    return paths.empty() ? std::nullopt : std::optional<std::string>(paths.front());
}

LocatedPort highSpeedTwinPort(const LocatedPort& own, bool ownPortIsSuperSpeed,
                              const std::optional<LocatedPort>& companion) {
    if (ownPortIsSuperSpeed && companion && !companion->hubPath.empty() && companion->port > 0) {
        return *companion;
    }
    return own;
}

std::wstring interfacePathOfLink(std::wstring link) {
    if (!link.empty() && link.front() != L'\\') {
        link.insert(0, L"\\\\?\\");
    }
    return link;
}

std::optional<int> portFromLocationInformation(std::string_view text) {
    constexpr std::string_view kPort = "Port_#";
    if (!startsWithIgnoringCase(text, kPort)) {
        return std::nullopt;
    }
    const std::string_view rest = text.substr(kPort.size());
    const std::size_t end = rest.find_first_not_of("0123456789");
    const std::string_view digits = rest.substr(0, end);
    if (digits.empty() || digits.size() > 4 || (end != rest.npos && rest[end] != '.')) {
        return std::nullopt;
    }
    const int port = std::stoi(std::string(digits));
    return port > 0 ? std::optional<int>(port) : std::nullopt;
}

std::vector<std::wstring> splitMultiString(std::wstring_view list) {
    std::vector<std::wstring> out;
    while (!list.empty() && list.front() != L'\0') {
        const std::size_t end = list.find(L'\0');
        out.emplace_back(list.substr(0, end));
        if (end == std::wstring_view::npos) {
            break;
        }
        list.remove_prefix(end + 1);
    }
    return out;
}

UsbNodeKind usbNodeKind(std::string_view instanceId) {
    if (!startsWithIgnoringCase(instanceId, "USB\\")) {
        return UsbNodeKind::kNotUsb;
    }
    const std::size_t idEnd = instanceId.find('\\', 4);
    const std::string upper = asciiUpper(instanceId.substr(4, idEnd - 4));
    return upper.find("&MI_") != std::string::npos ? UsbNodeKind::kUsbInterface
                                                   : UsbNodeKind::kUsbDevice;
}

}  // namespace qv::platform::windows_backend
