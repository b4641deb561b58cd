// SPDX-License-Identifier: Apache-2.0
#pragma once
// What the headless front end needs to know about its standard output.

namespace qv::platform {

// True when standard output is a terminal.
bool standardOutputIsTerminal();

// The terminal's width in columns; 0 when standard output is no terminal or
// the width is not known.
int standardOutputColumns();

}  // namespace qv::platform
