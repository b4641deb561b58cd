#pragma once
// A small file that must survive a crash or a power cut once the call
// returns: written to a temporary name, flushed to the disk, renamed into
// place, and the folder flushed. A crash leaves the old state or the whole
// new file, never part of one.
#include <string>

namespace qv::platform {

bool writeFileDurably(const std::string& path, const std::string& bytes);

}  // namespace qv::platform
