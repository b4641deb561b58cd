#pragma once
// The single-instance lock: a second holder of the same name is refused
// (the program then exits with code 1 without a message).
#include <string>

namespace qv::platform {

class SingleInstanceLock {
public:
    // `name` is the instance name ("Quorvane MP Tool.exe"); the lock is an
    // advisory lock on a file under the runtime directory derived from it.
    explicit SingleInstanceLock(const std::string& name);
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;
    bool acquired() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace qv::platform
