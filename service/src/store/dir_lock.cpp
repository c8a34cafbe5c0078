/*
 * Takes a non-blocking flock on a file in the data directory and keeps the descriptor open as long
 * as the DirLock lives. The winner records its process id, which a refused process reads back for
 * its error message.
 */
#include "store/dir_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace mirelle::store {

namespace {
// The holder writes its process id into the file, so the refusal can say who has it.
std::string holder_of(int fd) {
  char buf[32] = {};
  ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
  std::string pid = n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
  while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
  // Anything but digits, including an empty file whose holder has not written yet, leaves the
  // process out of the message.
  return pid.find_first_not_of("0123456789") == std::string::npos && !pid.empty() ? " (process " + pid + ")" : "";
}
}  // namespace

DirLock::DirLock(const std::string& dir) {
  std::string path = dir + "/service.lock";
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0) throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    // Saved at once, since the read and close below may overwrite errno.
    int err = errno;
    std::string who = err == EWOULDBLOCK ? holder_of(fd_) : "";
    ::close(fd_);
    fd_ = -1;
    if (err == EWOULDBLOCK)
      throw DirInUse("data directory " + dir + " is in use by another mirelle-service" + who);
    throw std::runtime_error("cannot lock " + path + ": " + std::strerror(err));
  }
  std::string pid = std::to_string(::getpid()) + "\n";
  // Done only under the lock, so a refused process never wipes the holder's id.
  if (::ftruncate(fd_, 0) == 0) {
    ssize_t n = ::pwrite(fd_, pid.data(), pid.size(), 0);
    (void)n;
  }
}

DirLock::~DirLock() {
  if (fd_ >= 0) ::close(fd_);  // closing lets go of the lock
}

}  // namespace mirelle::store
