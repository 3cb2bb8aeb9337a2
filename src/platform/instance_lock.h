#pragma once
// Single-instance lock: an exclusive flock on a lock file named after the
// identifier, in $XDG_RUNTIME_DIR (else the temp folder). The kernel releases
// it when the process dies.

#include <memory>
#include <string>

namespace dln::platform {

class InstanceLock {
public:
    // nullptr when another process holds the lock. Throws std::system_error
    // when the lock file cannot be created at all.
    static std::unique_ptr<InstanceLock> try_acquire(const std::string& identifier);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

private:
    explicit InstanceLock(int fd) : fd_(fd) {}
    int fd_;
};

} // namespace dln::platform
