/*
 * Formats a message with its UTC time and appends it to the log file, moving a full file aside
 * first. No descriptor or lock is kept between calls, so each entry finds the path, checks the
 * size and opens the file anew.
 */
#include "diag/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "diag/paths.h"

namespace mirelle {

std::string format_timestamp(std::int64_t seconds) {
  std::time_t time = static_cast<std::time_t>(std::max<std::int64_t>(seconds, 0));
  std::tm utc{};
  // This text stands when gmtime_r cannot represent the time. As an example of the normal case,
  // 90061 gives "1970-01-02 01:01:01".
  char text[64] = "1970-01-01 00:00:00";
  if (gmtime_r(&time, &utc)) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &utc);
  return text;
}

std::string log_line(std::int64_t seconds, std::string_view message) {
  std::string line = "[" + format_timestamp(seconds) + "] ";
  line.append(message);
  line.push_back('\n');
  return line;
}

void append_log(const Env& env, std::int64_t seconds, std::string_view message, std::uint64_t keep_bytes) {
  auto path = log_file(env);
  if (!path) return;
  make_dirs(path->substr(0, path->rfind('/')));
  struct stat st {};
  // The size is tested before the write, so a file may end up longer than keep_bytes by part of a
  // line; the next call then moves it.
  if (::stat(path->c_str(), &st) == 0 && static_cast<std::uint64_t>(st.st_size) >= keep_bytes) {
    std::rename(path->c_str(), (*path + ".1").c_str());
  }
  // O_NOFOLLOW makes the open fail when the log's name is a symbolic link, and the entry is
  // dropped.
  int fd = ::open(path->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  // The mode given to open applies only to a file it creates, so an existing one is narrowed here.
  if (::fstat(fd, &st) == 0 && (st.st_mode & 0077) != 0) ::fchmod(fd, 0600);
  std::string line = log_line(seconds, message);
  // One write per line so that lines from the probe threads land whole.
  [[maybe_unused]] auto written = ::write(fd, line.data(), line.size());
  ::close(fd);
}

void app_log(std::string_view message) {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  append_log(process_env(), std::chrono::duration_cast<std::chrono::seconds>(now).count(), message);
}

}  // namespace mirelle
