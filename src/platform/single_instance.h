// SPDX-License-Identifier: Apache-2.0
#pragma once
// The single-instance lock: a second holder of the same name is refused
// (the program then exits with code 1). The holder writes its process id
// into the lock file, so the refused one can say which process holds it.
#include <sys/types.h>
#include <string>

namespace qv::platform {

class SingleInstanceLock {
  public:
    enum class State {
        kAcquired,
        kHeldElsewhere,  // another instance holds it
        kUnavailable,    // the lock file cannot be opened or locked
    };

    // `name` is the instance name ("Quorvane MP Tool.exe"); the lock is an
    // advisory lock on a file under the runtime directory derived from it.
    explicit SingleInstanceLock(const std::string& name);
    // The same lock on the file at `path` itself (a station folder's lock:
    // the instance lock is per user, and a folder shared by two users or
    // two machines would otherwise get two stations handing out one serial).
    static SingleInstanceLock atPath(const std::string& path);
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;
    bool acquired() const { return fd_ >= 0; }
    State state() const { return state_; }
    const std::string& path() const { return path_; }
    // kHeldElsewhere: the holder's process id, 0 when the file holds none.
    pid_t holderPid() const { return holderPid_; }
    // kUnavailable: the system's error text.
    const std::string& error() const { return error_; }

  private:
    struct AtPath {};
    SingleInstanceLock(AtPath, const std::string& path);
    void lock(const std::string& path, unsigned mode);

    int fd_ = -1;
    State state_ = State::kUnavailable;
    std::string path_;
    pid_t holderPid_ = 0;
    std::string error_;
};

// The sentence a refused start prints on standard error.
std::string refusalText(const SingleInstanceLock& lock);

// The part of the lock file's name that names the instance: only a plain
// file name may reach the file system (an instance name holds spaces and
// dots, and could hold slashes).
std::string instanceFileStem(const std::string& name);

// The holder's pid from the start of its lock file (NUL-terminated, as
// written: the pid and a newline), 0 when the text is not a pid (the holder
// may not have written it yet).
pid_t pidFromLockText(const char* text);

}  // namespace qv::platform
