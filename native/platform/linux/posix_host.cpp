#include "platform/linux/posix_host.h"

#include <fcntl.h>
#include <libsoup/soup.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <poll.h>
#include <sys/syscall.h>

#include <cerrno>
#include <sstream>
#include <climits>
#include <cstring>
#include <fstream>
#include <thread>

#include "platform/gtk/owned.h"

extern char** environ;

namespace mirelle::service_launch {

bool PosixHost::service_answers(const std::string& base_url) {
  // The web engine already loads libsoup into this process; a client library of its own would map
  // a TLS stack the shell never uses.
  gtk::GObjectPtr<SoupMessage> message{soup_message_new("GET", (base_url + "/api/app-version").c_str())};
  if (!message) return false;
  gtk::GObjectPtr<SoupSession> session{soup_session_new_with_options("timeout", 3u, "idle-timeout", 1u, nullptr)};
  gtk::GErrorSlot error;
  gtk::Owned<GBytes, &g_bytes_unref> body{soup_session_send_and_read(session.get(), message.get(), nullptr, error.out())};
  return body && soup_message_get_status(message.get()) == SOUP_STATUS_OK;
}

bool PosixHost::executable(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::variant<int, std::string> PosixHost::spawn_detached(const std::vector<std::string>& argv,
                                                         const std::string& output_file) {
  if (argv.empty()) return std::string("empty command");
  // The service's console carries login codes: the file is the user's alone.
  int out = ::open(output_file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (out < 0) return output_file + ": " + std::strerror(errno);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out, 1);
  posix_spawn_file_actions_adddup2(&actions, out, 2);
  // Nothing of the shell's (X connection, bus, web process sockets) goes along.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawn_file_actions_addchdir_np(&actions, "/");

  // A session of its own: no signal meant for the shell's process group or terminal reaches it.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out);
  if (rc != 0) return std::string(std::strerror(rc));
  return static_cast<int>(pid);
}

std::optional<int> PosixHost::exit_status(int pid) {
  int status = 0;
  pid_t r = ::waitpid(pid, &status, WNOHANG);
  if (r == 0) return std::nullopt;
  if (r < 0) return -1;  // not ours any more: gone
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void PosixHost::release(int pid) {
  std::thread([pid] {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

ProcessEnd PosixHost::wait_for_end(int pid) {
  int status = 0;
  pid_t r;
  while ((r = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  if (r >= 0) {
    if (WIFEXITED(status)) return {WEXITSTATUS(status), 0};
    return {std::nullopt, WIFSIGNALED(status) ? WTERMSIG(status) : 0};
  }
  // Not a child of ours: a process descriptor says when it ends, not how.
  int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return {std::nullopt, 0};  // gone already
  pollfd watch{fd, POLLIN, 0};
  while (::poll(&watch, 1, -1) < 0 && errno == EINTR) {
  }
  ::close(fd);
  return {std::nullopt, 0};
}

std::optional<std::string> PosixHost::identity(int pid) {
  char exe[PATH_MAX];
  const std::string proc = "/proc/" + std::to_string(pid);
  ssize_t n = ::readlink((proc + "/exe").c_str(), exe, sizeof exe);
  if (n <= 0 || n == sizeof exe) return std::nullopt;
  std::ifstream in(proc + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), {});
  auto close_paren = stat.rfind(')');
  if (close_paren == std::string::npos) return std::nullopt;
  // Fields after the name: state is the 3rd field of the line, the start time the 22nd.
  std::istringstream fields(stat.substr(close_paren + 2));
  std::string field, start_time;
  for (int i = 3; i <= 22 && fields >> field; ++i) {
    if (i == 3 && field == "Z") return std::nullopt;
    if (i == 22) start_time = field;
  }
  if (start_time.empty()) return std::nullopt;
  return std::string(exe, static_cast<std::size_t>(n)) + " " + start_time;
}

bool PosixHost::write_file(const std::string& path, const std::string& text) {
  const std::string temporary = path + ".new";
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return ok && ::rename(temporary.c_str(), path.c_str()) == 0;
}

std::uint64_t PosixHost::file_size(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

std::string PosixHost::read_from(const std::string& path, std::uint64_t offset) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  in.seekg(static_cast<std::streamoff>(offset));
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::chrono::steady_clock::time_point PosixHost::now() { return std::chrono::steady_clock::now(); }

void PosixHost::sleep(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

std::string own_program() {
  char buffer[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
  if (n <= 0 || n == sizeof buffer) return {};
  return std::string(buffer, static_cast<std::size_t>(n));
}

}  // namespace mirelle::service_launch
