#pragma once
// The launcher's host on Linux: posix_spawn into a new session, waitpid, files, and an HTTP probe
// of the service's version endpoint.

#include "service_launch/service_launch.h"

namespace mirelle::service_launch {

class PosixHost : public Host {
 public:
  bool service_answers(const std::string& base_url) override;
  bool executable(const std::string& path) override;
  std::variant<int, std::string> spawn_detached(const std::vector<std::string>& argv,
                                                const std::string& output_file) override;
  std::optional<int> exit_status(int pid) override;
  void release(int pid) override;
  ProcessEnd wait_for_end(int pid) override;
  std::optional<std::string> identity(int pid) override;
  bool write_file(const std::string& path, const std::string& text) override;
  std::uint64_t file_size(const std::string& path) override;
  std::string read_from(const std::string& path, std::uint64_t offset) override;
  std::chrono::steady_clock::time_point now() override;
  void sleep(std::chrono::milliseconds duration) override;
};

// The path of the running program (from /proc/self/exe); empty when it cannot be read.
std::string own_program();

}  // namespace mirelle::service_launch
