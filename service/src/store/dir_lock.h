// One service per data directory: an exclusive lock on <dir>/service.lock, held until the process
// ends (the kernel lets go of it even after a crash or SIGKILL).
#pragma once
#include <stdexcept>
#include <string>

namespace mirelle::store {

struct DirInUse : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class DirLock {
 public:
  // Throws DirInUse when another process holds the directory, std::runtime_error when the lock
  // file cannot be opened.
  explicit DirLock(const std::string& dir);
  ~DirLock();
  DirLock(const DirLock&) = delete;
  DirLock& operator=(const DirLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace mirelle::store
