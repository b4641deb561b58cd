// The console on Windows. The human view colours its lines with ANSI
// sequences, which a console shows only in virtual-terminal mode: standard
// output counts as a terminal only once that mode is on, so an old console
// gets plain text instead of escape codes.
#include "platform/terminal.h"

#include <windows.h>

namespace qv::platform {

bool standardOutputIsTerminal() {
    const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (out == INVALID_HANDLE_VALUE || out == nullptr || !::GetConsoleMode(out, &mode)) {
        return false;  // a file or a pipe
    }
    if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) {
        return true;
    }
    return ::SetConsoleMode(out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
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
