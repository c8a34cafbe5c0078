#include "diag/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <chrono>
#include <cstdio>

#include "diag/paths.h"

namespace mirelle {
namespace {

bool is_leap(std::int64_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

}  // namespace

std::string format_timestamp(std::int64_t seconds) {
  if (seconds < 0) seconds = 0;
  std::int64_t days = seconds / 86400;
  std::int64_t year = 1970;
  while (days >= (is_leap(year) ? 366 : 365)) {
    days -= is_leap(year) ? 366 : 365;
    ++year;
  }
  const int month_days[12] = {31, is_leap(year) ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int month = 0;
  while (days >= month_days[month]) {
    days -= month_days[month];
    ++month;
  }
  char text[64];
  std::snprintf(text, sizeof text, "%04lld-%02d-%02lld %02lld:%02lld:%02lld", static_cast<long long>(year),
                month + 1, static_cast<long long>(days + 1), static_cast<long long>((seconds % 86400) / 3600),
                static_cast<long long>((seconds % 3600) / 60), static_cast<long long>(seconds % 60));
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
  if (::stat(path->c_str(), &st) == 0 && static_cast<std::uint64_t>(st.st_size) >= keep_bytes) {
    std::rename(path->c_str(), (*path + ".1").c_str());
  }
  int fd = ::open(path->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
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
