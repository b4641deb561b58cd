// SPDX-License-Identifier: Apache-2.0
#pragma once
// What the headless front end needs to know about its standard output.

namespace qv::platform {

// Makes a console show the station's UTF-8 texts (every command's, not only
// the human view's), put back at exit; nothing to do where terminals take
// bytes as they are. Called once at start.
void prepareConsoleText();

// True when standard output is a terminal.
bool standardOutputIsTerminal();

// The terminal's width in columns; 0 when standard output is no terminal or
// the width is not known.
int standardOutputColumns();

}  // namespace qv::platform
