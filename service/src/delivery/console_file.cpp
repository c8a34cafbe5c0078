#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

#include "delivery/channels.h"
#include "delivery/code_message.h"
#include "util/clock.h"

namespace mirelle::delivery {

namespace {
// Without a gateway the person running the service is the one who reads the code.
class ConsoleFileChannel : public CodeChannel {
 public:
  explicit ConsoleFileChannel(std::string path) : path_(std::move(path)) {}

  void deliver(const auth::IssuedCode& c) override {
    std::lock_guard g(m_);
    // A notice carries its words where a code would stand (they hold no tab or line break).
    std::string what = c.purpose == "notice" ? notice_text(c) : c.code;
    std::string line = iso_from_millis(system_clock().now()) + "\t" + c.purpose + "\t" + c.target + "\t" + what + "\n";
    int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ssize_t n = ::write(fd, line.data(), line.size());
      (void)n;
      ::close(fd);
    }
    if (c.purpose == "notice")
      std::printf("notice for %s: %s\n", c.target.c_str(), what.c_str());
    else
      std::printf("code for %s (%s): %s\n", c.target.c_str(), c.purpose.c_str(), c.code.c_str());
    std::fflush(stdout);
  }

  std::string description() const override { return "console and " + path_; }

 private:
  std::string path_;
  std::mutex m_;
};
}  // namespace

std::unique_ptr<CodeChannel> console_file_channel(const std::string& code_file) {
  return std::make_unique<ConsoleFileChannel>(code_file);
}

}  // namespace mirelle::delivery
