/*
 * Decides whether a local service has to be started, finds its program, starts it and waits until
 * it is ready. ensure_local_service runs the whole path: it takes the port from the configured
 * address, reuses a service that answers there, and otherwise hands the first executable candidate
 * to start_service, which polls the console file for the ready line. The console file, its length
 * before the start and the pid file beside it link the steps: they tell this run's output from
 * that of older runs and let a later start of the shell recognise the process.
 */
#include "service_launch/service_launch.h"

#include "app/config.h"
#include "diag/paths.h"

namespace mirelle::service_launch {
namespace {

std::string last_line(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  auto start = text.rfind('\n');
  return std::string(start == std::string_view::npos ? text : text.substr(start + 1));
}

// Rounds down to tenths and drops a zero tenth: 15000 ms gives "15 s", 1550 ms gives "1.5 s" and
// 50 ms gives "0 s".
std::string seconds_text(std::chrono::milliseconds ms) {
  auto tenths = ms.count() / 100;
  return std::to_string(tenths / 10) + (tenths % 10 ? "." + std::to_string(tenths % 10) : "") + " s";
}

}  // namespace

bool is_default_local_address(std::string_view service_url) { return service_url == kDefaultServiceUrl; }

std::string local_url(int port) { return "http://127.0.0.1:" + std::to_string(port); }

std::optional<int> local_service_port(const Env& env) {
  const std::string url = service_url(env);
  if (is_default_local_address(url)) return kDefaultPort;
  if (env("ZORV_START_LOCAL_SERVICE").value_or("") != "1") return std::nullopt;
  constexpr std::string_view prefix = "http://127.0.0.1:";
  // At most five characters may follow the prefix, so port stays at or below 99999 and cannot
  // overflow in the loop. A trailing slash or path is turned down by the digit check.
  if (!url.starts_with(prefix) || url.size() == prefix.size() || url.size() > prefix.size() + 5) return std::nullopt;
  int port = 0;
  for (char c : std::string_view(url).substr(prefix.size())) {
    if (c < '0' || c > '9') return std::nullopt;
    port = port * 10 + (c - '0');
  }
  if (port < 1024 || port > 65535) return std::nullopt;
  return port;
}

bool has_ready_line(std::string_view output, int port) {
  // The line break is part of the search, so a half-written line does not count yet, and port 8080
  // is not found in a line for 80801.
  const std::string line = "listening on http://127.0.0.1:" + std::to_string(port) + "\n";
  for (std::size_t at = output.find(line); at != std::string_view::npos; at = output.find(line, at + 1)) {
    if (at == 0 || output[at - 1] == '\n') return true;
  }
  return false;
}

std::vector<std::string> program_candidates(std::string_view shell_dir, std::string_view path_variable) {
  const std::string name(kServiceProgram);
  std::vector<std::string> out;
  if (shell_dir.starts_with('/')) {
    out.push_back(std::string(shell_dir) + "/" + name);
    out.push_back(std::string(shell_dir) + "/../service/" + name);
  }
  // Relative PATH entries would make the program depend on the folder the shell was started in.
  std::size_t begin = 0;
  // Runs once more when begin equals the size, for an empty last entry; empty entries give no
  // candidate. After the last entry end is the size, so begin passes it and the loop ends.
  while (begin <= path_variable.size()) {
    std::size_t end = path_variable.find(':', begin);
    if (end == std::string_view::npos) end = path_variable.size();
    std::string_view dir = path_variable.substr(begin, end - begin);
    if (dir.starts_with('/')) out.push_back(std::string(dir) + (dir.ends_with('/') ? "" : "/") + name);
    begin = end + 1;
  }
  return out;
}

std::optional<std::string> output_file(const Env& env) {
  auto log = log_file(env);
  if (!log) return std::nullopt;
  return log->substr(0, log->rfind('/') + 1) + "mirelle-service.log";
}

std::string pid_file(const std::string& output) { return output.substr(0, output.rfind('/') + 1) + "mirelle-service.pid"; }

std::string pid_file_text(int pid, const std::string& identity) { return std::to_string(pid) + " " + identity + "\n"; }

std::optional<int> pid_from_file(std::string_view text, const std::function<std::optional<std::string>(int)>& identity_now) {
  while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  auto space = text.find(' ');
  if (space == std::string_view::npos || space == 0) return std::nullopt;
  int pid = 0;
  for (char c : text.substr(0, space)) {
    // The bound is tested before each multiplication, so pid reaches 41943049 at most and fits in
    // an int.
    if (c < '0' || c > '9' || pid > 4194304) return std::nullopt;
    pid = pid * 10 + (c - '0');
  }
  if (pid <= 1) return std::nullopt;
  auto now = identity_now(pid);
  if (!now || *now != text.substr(space + 1)) return std::nullopt;
  return pid;
}

StartResult start_service(const std::string& program, const std::string& output, const Log& log, Host& host,
                          Timing timing, int port) {
  const std::string url = local_url(port);
  make_dirs(output.substr(0, output.rfind('/')));
  // Taken before the spawn because the console is appended to: a ready line left by an earlier run
  // lies before this offset and must not count for this one.
  const std::uint64_t offset = host.file_size(output);
  auto spawned = host.spawn_detached({program, "--port", std::to_string(port)}, output);
  if (auto* error = std::get_if<std::string>(&spawned)) {
    log("[service] starting " + program + " failed: " + *error);
    return {Outcome::failed};
  }
  const int pid = std::get<int>(spawned);
  const auto deadline = host.now() + timing.ready_wait;
  for (;;) {
    // Checked ahead of the exit status and the deadline, so a ready line that is already written
    // wins over both, even with a ready_wait of zero.
    if (has_ready_line(host.read_from(output, offset), port)) {
      log("[service] started " + program + " (pid " + std::to_string(pid) + "), ready at " + url);
      // So that the next start of the shell knows this one as its own to watch.
      if (auto identity = host.identity(pid)) host.write_file(pid_file(output), pid_file_text(pid, *identity));
      return {Outcome::started, pid, offset};
    }
    if (auto status = host.exit_status(pid)) {
      // Another start of the service may have taken the port first; that one is as good.
      if (host.service_answers(url)) {
        log("[service] another local service took the port first; using it");
        return {Outcome::reused};
      }
      std::string why = last_line(host.read_from(output, offset));
      log("[service] " + program + " ended with status " + std::to_string(*status) + " before it was ready" +
          (why.empty() ? "" : ": " + why));
      return {Outcome::failed};
    }
    if (host.now() >= deadline) {
      log("[service] " + program + " (pid " + std::to_string(pid) + ") gave no ready line within " +
          seconds_text(timing.ready_wait) + "; going on without it");
      // The process is left running, so it is recorded as well: once it answers, the next start of
      // the shell can adopt it.
      if (auto identity = host.identity(pid)) host.write_file(pid_file(output), pid_file_text(pid, *identity));
      return {Outcome::not_ready, pid, offset};
    }
    host.sleep(timing.poll);
  }
}

Outcome ensure_local_service(const Env& env, const Log& log, Host& host, std::string_view shell_dir, Timing timing,
                             std::optional<Started>* started) {
  const auto port = local_service_port(env);
  if (!port) return Outcome::other_address;
  const std::string url = local_url(*port);
  if (host.service_answers(url)) {
    log("[service] a local service already answers at " + url + "; using it");
    auto output = output_file(env);
    if (started && output) {
      // The identity check keeps a stale pid file from naming a stranger's process; without a
      // match the service is used but not watched.
      auto pid = pid_from_file(host.read_from(pid_file(*output), 0), [&host](int p) { return host.identity(p); });
      if (pid) {
        std::string identity = *host.identity(*pid);
        // Cuts at the last space, where the start time begins, so a program path with spaces stays
        // whole.
        std::string program = identity.substr(0, identity.rfind(' '));
        *started = Started{*pid, *port, program, *output, host.file_size(*output), true};
        log("[service] it is the one an earlier start of Mirelle started (pid " + std::to_string(*pid) + "); watching it");
      }
    }
    return Outcome::reused;
  }

  std::optional<std::string> program;
  for (const auto& candidate : program_candidates(shell_dir, env("PATH").value_or(""))) {
    if (host.executable(candidate)) {
      program = candidate;
      break;
    }
  }
  if (!program) {
    log("[service] nothing answers at " + url + " and " + std::string(kServiceProgram) +
        " was not found; the pages will keep retrying");
    return Outcome::failed;
  }
  auto output = output_file(env);
  if (!output) {
    log("[service] no home folder, so no data folder for the local service; not starting it");
    return Outcome::failed;
  }
  StartResult result = start_service(*program, *output, log, host, timing, *port);
  // The pid is nonzero for started and not_ready alone; reused and failed leave nothing to watch
  // or release.
  if (result.pid) {
    if (started) {
      *started = Started{result.pid, *port, *program, *output, result.console_from};
    } else {
      host.release(result.pid);
    }
  }
  return result.outcome;
}

}  // namespace mirelle::service_launch
