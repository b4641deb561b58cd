// SPDX-License-Identifier: Apache-2.0
// The Windows form: the wide command line, split by the system's own rules
// (the same quoting the C runtime's argv follows).
#include "platform/command_line.h"

#include <windows.h>

#include <shellapi.h>

#include "platform/windows/wide_text.h"

namespace qv::platform {

std::vector<std::string> utf8Arguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) {
        // No wide line to split: the narrow one is all there is.
        return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc)
                        : std::vector<std::string>();
    }
    std::vector<std::string> out;
    for (int i = 1; i < count; ++i) {
        out.push_back(windows_backend::utf8FromWide(wide[i]));
    }
    ::LocalFree(wide);
    return out;
}

}  // namespace qv::platform
