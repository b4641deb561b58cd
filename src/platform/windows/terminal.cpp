// SPDX-License-Identifier: Apache-2.0
// The console on Windows. The human view colours its lines with ANSI
// sequences, which a console shows only in virtual-terminal mode: standard
// output counts as a terminal only once that mode is on, so an old console
// gets plain text instead of escape codes. The station's texts are UTF-8,
// so the console is asked to read its output as UTF-8 too. The console is
// the user's: its mode and code page are put back at exit.
#include "platform/terminal.h"

#include <windows.h>

#include <cstdlib>

namespace qv::platform {
namespace {

struct ConsoleAtStart {
    HANDLE output = nullptr;
    DWORD mode = 0;
    UINT codePage = 0;
};
ConsoleAtStart consoleAtStart;  // the console is the process's, set once

void restoreConsole() {
    if (consoleAtStart.output != nullptr) {
        ::SetConsoleMode(consoleAtStart.output, consoleAtStart.mode);
    }
    if (consoleAtStart.codePage != 0) {
        ::SetConsoleOutputCP(consoleAtStart.codePage);
    }
}

// The console's code page to UTF-8, once; the old one comes back at exit.
void takeConsoleCodePage() {
    static const bool taken = [] {
        consoleAtStart.codePage = ::GetConsoleOutputCP();
        std::atexit(restoreConsole);
        ::SetConsoleOutputCP(CP_UTF8);
        return true;
    }();
    (void)taken;
}

bool isConsole(DWORD which, DWORD& mode) {
    const HANDLE handle = ::GetStdHandle(which);
    return handle != INVALID_HANDLE_VALUE && handle != nullptr && ::GetConsoleMode(handle, &mode);
}

// true when the console shows ANSI sequences.
bool prepareConsole(HANDLE output, DWORD mode) {
    takeConsoleCodePage();
    static const bool virtualTerminal = [&] {
        consoleAtStart.output = output;
        consoleAtStart.mode = mode;
        return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
               ::SetConsoleMode(output, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
    }();
    return virtualTerminal;
}

}  // namespace

void prepareConsoleText() {
    DWORD mode = 0;
    if (isConsole(STD_OUTPUT_HANDLE, mode) || isConsole(STD_ERROR_HANDLE, mode)) {
        takeConsoleCodePage();
    }
}

bool standardOutputIsTerminal() {
    DWORD mode = 0;
    if (!isConsole(STD_OUTPUT_HANDLE, mode)) {
        return false;  // a file or a pipe
    }
    return prepareConsole(::GetStdHandle(STD_OUTPUT_HANDLE), mode);
}

int standardOutputColumns() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!standardOutputIsTerminal() ||
        !::GetConsoleScreenBufferInfo(::GetStdHandle(STD_OUTPUT_HANDLE), &info)) {
        return 0;
    }
    return info.srWindow.Right - info.srWindow.Left + 1;
}

}  // namespace qv::platform
