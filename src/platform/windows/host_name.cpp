// SPDX-License-Identifier: Apache-2.0
#include "platform/host_name.h"

#include <windows.h>

#include "platform/windows/wide_text.h"

namespace qv::platform {

// The DNS host name keeps its case, as a Linux host name does; the NetBIOS
// computer name is upper case and cut to 15 characters.
std::string hostName() {
    wchar_t name[256] = {};
    DWORD size = 256;
    if (!::GetComputerNameExW(ComputerNameDnsHostname, name, &size) || size == 0) {
        return "station";
    }
    return windows_backend::utf8FromWide(std::wstring_view(name, size));
}

}  // namespace qv::platform
