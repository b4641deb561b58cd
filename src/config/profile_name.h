// SPDX-License-Identifier: Apache-2.0
#pragma once
// Profile names come from files, Other.ini and file dialogs; a name is only
// ever used as one plain file name inside its profile folder.
#include <string>
#include <string_view>

namespace qv::config {

// True for a non-empty name without "/", "\", ":", ".." and control
// characters: such a name cannot reach outside its folder.
bool isPlainProfileName(std::string_view name);

// The name a profile file lists under: the file name with every ".ini"
// removed ("x.ini.ini" lists as "x").
std::string profileNameOfFile(std::string_view fileName);

// True when the file name ends with ".ini", the one kind of file a profile
// folder lists.
bool hasProfileExtension(std::string_view fileName);
// The file name with ".ini" added unless it ends with it: a name typed
// without the extension would be written where no listing finds it again.
std::string withProfileExtension(std::string fileName);

// The last component of a path that may use "/" or "\" separators.
std::string lastPathComponent(std::string_view path);

// The chooser's order: without regard to (ASCII) case, ties by bytes.
bool profileNameLess(const std::string& a, const std::string& b);

// The red line that reports a refused name; control characters are shown
// as "?" so the line itself stays one plain line.
std::string refusedNameLine(std::string_view name);

}  // namespace qv::config
