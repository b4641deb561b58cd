// SPDX-License-Identifier: Apache-2.0
#pragma once
// A file that must survive a crash or a power cut once the call returns:
// written to a temporary name in the same folder, flushed to the disk,
// renamed into place, and the folder flushed. A crash leaves the old file
// or the whole new one, never part of one; at worst a temporary file
// ".<file name>.tmp<digits>" stays behind, which removeStaleTempFiles knows.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace qv::platform {

// Replaces (or creates) `path` with `bytes`. An existing file keeps its
// mode, and a symbolic link keeps pointing at the file it named. A file
// the caller may not write, or that has no write bit at all, is left alone
// (EACCES), as Windows refuses to replace a read-only file. Returns 0
// or the errno of the step that failed. `beforeRename` is a test hook called
// between the flush and the rename with the target path: false skips the
// rename as a crash there would (the temporary file stays) and gives
// ECANCELED.
int replaceFileDurably(const std::string& path, const std::string& bytes,
                       const std::function<bool(const std::string&)>& beforeRename = {});

// Flushes an existing file to the disk, and with `andFolder` its folder too
// (for a file just created). Returns 0 or the errno of the failure.
int syncFile(const std::string& path, bool andFolder);

// The temporary name replaceFileDurably writes `fileName`'s new bytes
// under, in the same folder: ".NAME.tmpDIGITS", with NAME cut short (at a
// UTF-8 character) where the whole would pass 255 bytes.
std::string durableTempFileName(const std::string& fileName, std::uint64_t suffix);

// true for the temporary names replaceFileDurably uses.
bool isDurableTempFileName(std::string_view name);

// Removes the temporary files that a write killed between writing and
// renaming left in `folder`; returns how many. Only call it while no write
// into the folder can be in flight (at start-up, with the instance lock).
int removeStaleTempFiles(const std::string& folder);

}  // namespace qv::platform
