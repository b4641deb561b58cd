#include "platform/host_name.h"

#include <windows.h>

#include "platform/windows/wide_text.h"

namespace qv::platform {

std::string hostName() {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    if (!::GetComputerNameW(name, &size) || size == 0) {
        return "station";
    }
    return windows_backend::utf8FromWide(std::wstring_view(name, size));
}

}  // namespace qv::platform
