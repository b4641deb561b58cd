// SPDX-License-Identifier: Apache-2.0
#include "platform/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace qv::platform {

// Asks the system about standard output; console text needs no preparation here, and redirected
// output is reported as 0 columns wide.
void prepareConsoleText() {}

bool standardOutputIsTerminal() {
    return ::isatty(STDOUT_FILENO) == 1;
}

int standardOutputColumns() {
    struct winsize size {};
    if (!standardOutputIsTerminal() || ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) {
        return 0;
    }
    return size.ws_col;
}

}  // namespace qv::platform
