#pragma once
// Makes sure a local service answers before the pages start: when the shell talks to the default
// local address and nothing answers there, it starts the installed `mirelle-service` as a
// detached process (its own session, so it outlives the shell, even a crashed one) and waits for
// its ready line. A service that already answers is reused, never duplicated. The one started
// here can then be kept running by the supervisor (supervisor.h).

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "diag/env.h"
#include "mirelle/release.h"

namespace mirelle::service_launch {

// How a process ended: its exit status, or the signal that ended it.
struct ProcessEnd {
  std::optional<int> status;
  int signal = 0;
};

inline constexpr std::string_view kServiceProgram = "mirelle-service";
inline constexpr int kDefaultPort = release::kServicePort;

// What the launcher asks of the operating system. The real one is PosixHost; tests use a fake.
class Host {
 public:
  virtual ~Host() = default;
  // Whether a Mirelle service answers GET {base_url}/api/app-version, within a short time.
  virtual bool service_answers(const std::string& base_url) = 0;
  // Whether `path` is an executable file.
  virtual bool executable(const std::string& path) = 0;
  // Starts `argv` detached from the shell: own session, standard input from /dev/null, standard
  // output and error appended to `output_file`. The pid, or the failure's description.
  virtual std::variant<int, std::string> spawn_detached(const std::vector<std::string>& argv,
                                                        const std::string& output_file) = 0;
  // The exit status once the process has ended (reaping it); none while it runs.
  virtual std::optional<int> exit_status(int pid) = 0;
  // From now on the process is reaped whenever it ends, without anyone waiting for it.
  virtual void release(int pid) = 0;
  // Blocks until the process has ended, and reaps it when it is a child of ours; for another
  // process the way it ended is not known (no status, signal 0).
  virtual ProcessEnd wait_for_end(int pid) = 0;
  // The running process `pid` as "<program path> <start time>", which no later process with the
  // same pid shares; none when it is not running (or not readable).
  virtual std::optional<std::string> identity(int pid) = 0;
  // Replaces `path` with `text` (mode 0600); false when that failed.
  virtual bool write_file(const std::string& path, const std::string& text) = 0;
  virtual std::uint64_t file_size(const std::string& path) = 0;
  // The bytes of `path` from `offset` on; empty when the file is missing.
  virtual std::string read_from(const std::string& path, std::uint64_t offset) = 0;
  virtual std::chrono::steady_clock::time_point now() = 0;
  virtual void sleep(std::chrono::milliseconds duration) = 0;
};

enum class Outcome {
  other_address,  // the shell talks to another service: nothing to start
  reused,         // a local service already answered
  started,        // started here and ready
  not_ready,      // started here, no ready line in time; the shell goes on anyway
  failed,         // not started: no program, no home, or it ended before it was ready
};

struct Timing {
  std::chrono::milliseconds ready_wait{15000};
  std::chrono::milliseconds poll{50};
};

// True for the service address the shell uses when nothing else is configured.
bool is_default_local_address(std::string_view service_url);

// The port of the local service this shell may start: the default address's, or, with
// ZORV_START_LOCAL_SERVICE=1 (tests, several notebooks side by side), that of a service address
// of the form http://127.0.0.1:<port>. None for any other address: that service is someone else's.
std::optional<int> local_service_port(const Env& env);

// True when `output` holds the service's ready line for `port` as a line of its own.
bool has_ready_line(std::string_view output, int port);

// Where to look for the service program: beside the shell's own program (an installed prefix),
// the build tree's service folder, then each absolute folder of PATH.
std::vector<std::string> program_candidates(std::string_view shell_dir, std::string_view path_variable);

// The service's console output is kept here: $XDG_STATE_HOME/com.mirelle.app/mirelle-service.log.
std::optional<std::string> output_file(const Env& env);

using Log = std::function<void(std::string_view)>;

// A service this shell started, or one an earlier start of the shell started and this one found
// running (adopted: not a child, so how it ends is read from its console).
struct Started {
  int pid = 0;
  int port = kDefaultPort;
  std::string program;
  std::string output;  // its console file
  std::uint64_t console_from = 0;  // where this run of it begins writing there
  bool adopted = false;
};

// Beside the console file: "<pid> <identity>" of the service the shell last started.
std::string pid_file(const std::string& output);
std::string pid_file_text(int pid, const std::string& identity);
// The pid a pid file names, when `identity_now` (that pid's identity now) is what it recorded.
std::optional<int> pid_from_file(std::string_view text, const std::function<std::optional<std::string>(int)>& identity_now);

// Reuses or starts the local service; reports each step to `log` with the tag "[service]".
// With `started` given, a service started here (ready or not) is left unreaped and described
// there, for the supervisor to watch; otherwise it is released. A service found running that an
// earlier start of the shell started (its pid file says so) is described there too, as adopted;
// one anybody else runs is not.
Outcome ensure_local_service(const Env& env, const Log& log, Host& host, std::string_view shell_dir,
                             Timing timing = {}, std::optional<Started>* started = nullptr);

// Starts `program` on the default port with its console appended to `output` and waits for its
// ready line, as ensure_local_service does: started or not_ready (with the pid, not yet reaped
// or released), reused (it lost the port to another service) or failed.
struct StartResult {
  Outcome outcome = Outcome::failed;
  int pid = 0;
  std::uint64_t console_from = 0;
};
StartResult start_service(const std::string& program, const std::string& output, const Log& log, Host& host,
                          Timing timing, int port = kDefaultPort);

// http://127.0.0.1:<port>
std::string local_url(int port);

}  // namespace mirelle::service_launch
