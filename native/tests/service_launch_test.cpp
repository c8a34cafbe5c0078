/*
 * Tests how the shell finds, starts or reuses the local service, mostly against a scripted host
 * with a fake clock, so that a ten second wait costs no real time. Each case sets up a Launch,
 * fills in environment, programs and console script, calls run(), and then reads the outcome, the
 * log and what the host recorded. Sleeping moves the clock, and the clock decides which console
 * lines and which exit are visible. The PosixHost test at the end starts real processes instead.
 */
#include "service_launch/service_launch.h"

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/linux/posix_host.h"

#include <filesystem>
#include <map>
#include <set>

namespace mirelle::service_launch {
namespace {

using namespace std::chrono_literals;

// A scripted machine: which addresses answer, which programs exist, and what a started service
// writes to its console at which moment (the fake clock advances with each sleep).
class FakeHost : public Host {
 public:
  // The reply that service_answers gives; exit_status overwrites it when the scripted exit is
  // reported.
  bool answering = false;
  bool answers_after_exit = false;  // another service took the port while ours was starting
  std::set<std::string> programs;
  // When set, spawn_detached returns this message and records no start.
  std::optional<std::string> spawn_failure;
  // Console lines the started service writes, with the time since its start when each appears.
  std::vector<std::pair<std::chrono::milliseconds, std::string>> script;
  // Counted from the start of the service; left empty, the process runs on for good.
  std::optional<std::pair<std::chrono::milliseconds, int>> exits;  // when, with which status
  // Counts towards file_size, so code that notes the size before starting can skip it.
  std::string earlier_output;  // what the console file held before this start

  std::vector<std::vector<std::string>> spawned;
  std::string spawned_output;
  std::vector<int> released;
  int probes = 0;
  std::chrono::steady_clock::time_point clock{};
  std::chrono::steady_clock::time_point started{};

  bool service_answers(const std::string& url) override {
    ++probes;
    // The fake knows only the default address, so a probe of any other address fails the test.
    EXPECT_EQ(url, "http://127.0.0.1:8733");
    return answering;
  }
  bool executable(const std::string& path) override { return programs.count(path) > 0; }
  std::variant<int, std::string> spawn_detached(const std::vector<std::string>& argv, const std::string& out) override {
    if (spawn_failure) return *spawn_failure;
    spawned.push_back(argv);
    spawned_output = out;
    // The times in script and exits are measured from here.
    started = clock;
    return 777;
  }
  std::optional<int> exit_status(int pid) override {
    EXPECT_EQ(pid, 777);
    if (exits && clock - started >= exits->first) {
      // The switch happens only as the exit is reported. An earlier probe therefore finds nobody,
      // and one made after the exit can find the rival service.
      answering = answers_after_exit;
      return exits->second;
    }
    return std::nullopt;
  }
  void release(int pid) override { released.push_back(pid); }
  ProcessEnd wait_for_end(int) override { return {0, 0}; }
  std::map<int, std::string> identities;  // running processes
  std::map<std::string, std::string> files;  // written, and read back by read_from
  std::optional<std::string> identity(int pid) override {
    // The started process has an identity only once it was spawned. The text is a program path and
    // a number, in the same form in which the pid file keeps them after the pid.
    if (pid == 777 && !spawned.empty()) return std::string("/usr/bin/mirelle-service 5150");
    auto it = identities.find(pid);
    if (it == identities.end()) return std::nullopt;
    return it->second;
  }
  bool write_file(const std::string& path, const std::string& text) override {
    files[path] = text;
    return true;
  }
  std::string console() {
    std::string text = earlier_output;
    if (spawned.empty()) return text;
    // Rebuilds the whole file from the clock on each call: a line set for 300 ms is absent at 299
    // ms and present from 300 ms on.
    for (const auto& [at, line] : script) {
      if (clock - started >= at) text += line;
    }
    return text;
  }
  std::uint64_t file_size(const std::string&) override { return console().size(); }
  std::string read_from(const std::string& path, std::uint64_t offset) override {
    // Pid files come from what write_file stored; any other path reads the simulated console. A
    // missing pid file reads as empty.
    if (path.ends_with(".pid")) return files.count(path) ? files[path] : "";
    std::string text = console();
    // substr throws when the offset lies beyond the end, so that case returns empty text first.
    return offset >= text.size() ? "" : text.substr(offset);
  }
  std::chrono::steady_clock::time_point now() override { return clock; }
  // Waiting is what makes time pass here; a loop that polls without sleeping would never see the
  // script advance.
  void sleep(std::chrono::milliseconds d) override { clock += d; }
};

// Holds one run's host, environment and log. The log and variables are captured by reference
// through this, so the object must outlive the call to run().
struct Launch {
  FakeHost host;
  std::map<std::string, std::string> vars{{"HOME", "/home/ann"}, {"PATH", "/usr/local/bin:/usr/bin"}};
  std::vector<std::string> log;
  Outcome run(std::string_view shell_dir = "/opt/mirelle/bin") {
    Env env = [this](const char* name) -> std::optional<std::string> {
      auto it = vars.find(name);
      if (it == vars.end()) return std::nullopt;
      return it->second;
    };
    // The first duration is the longest wait for the ready line. The last argument is null unless
    // watch is set, which is how a caller asks to take over the process.
    return ensure_local_service(env, [this](std::string_view l) { log.emplace_back(l); }, host, shell_dir,
                                {10000ms, 50ms}, watch ? &started : nullptr);
  }
  bool watch = false;
  // Filled only in runs with watch set, when a process was started or adopted.
  std::optional<Started> started;
};

TEST(ServiceLaunch, OnlyTheDefaultAddressIsStartedHere) {
  const std::pair<const char*, bool> cases[] = {
      {"http://127.0.0.1:8733", true},  {"http://127.0.0.1:8733/", true},   // the trailing slash is dropped
      {"http://localhost:8733", false}, {"http://127.0.0.1:9000", false},   // named on purpose: left alone
      {"https://notes.example.org", false},
  };
  for (const auto& [url, starts] : cases) {
    Launch l;
    l.vars["ZORV_SERVICE_URL"] = url;
    // The program is available in each case, so a refusal to start can only come from the address.
    l.host.programs.insert("/opt/mirelle/bin/mirelle-service");
    l.host.script = {{100ms, "listening on http://127.0.0.1:8733\n"}};
    Outcome outcome = l.run();
    EXPECT_EQ(outcome, starts ? Outcome::started : Outcome::other_address) << url;
    // A foreign address must not even be probed, and the shell says nothing about it.
    EXPECT_EQ(l.host.probes > 0, starts) << url;
    if (!starts) {
      EXPECT_TRUE(l.log.empty()) << url;
    }
  }
}

TEST(ServiceLaunch, AnotherLoopbackPortIsStartedHereOnlyWhenAskedFor) {
  // An absent last value means that no service is started here. A port other than 8733 needs the
  // variable to be exactly "1", and even then 80, 99999 and the malformed 91a0 are turned down, as
  // is the name localhost.
  const std::tuple<const char*, const char*, std::optional<int>> cases[] = {
      {"http://127.0.0.1:8733", nullptr, 8733},   {"http://127.0.0.1:9100", nullptr, std::nullopt},
      {"http://127.0.0.1:9100", "1", 9100},       {"http://127.0.0.1:9100/", "1", 9100},
      {"http://127.0.0.1:80", "1", std::nullopt}, {"http://127.0.0.1:99999", "1", std::nullopt},
      {"http://localhost:9100", "1", std::nullopt}, {"http://127.0.0.1:91a0", "1", std::nullopt},
      {"http://127.0.0.1:9100", "yes", std::nullopt},
  };
  for (const auto& [url, asked, port] : cases) {
    std::map<std::string, std::string> vars{{"ZORV_SERVICE_URL", url}};
    // A null entry leaves the variable unset, which differs from setting it to an empty text.
    if (asked) vars["ZORV_START_LOCAL_SERVICE"] = asked;
    Env env = [&](const char* name) -> std::optional<std::string> {
      auto it = vars.find(name);
      if (it == vars.end()) return std::nullopt;
      return it->second;
    };
    EXPECT_EQ(local_service_port(env), port) << url << " " << (asked ? asked : "");
  }
}

TEST(ServiceLaunch, ARunningServiceIsReusedNeverDuplicated) {
  Launch l;
  l.host.answering = true;
  // The program could be started, so the empty spawned list shows that the running service was
  // preferred.
  l.host.programs.insert("/opt/mirelle/bin/mirelle-service");
  EXPECT_EQ(l.run(), Outcome::reused);
  EXPECT_TRUE(l.host.spawned.empty());
  EXPECT_EQ(l.log, std::vector<std::string>{"[service] a local service already answers at http://127.0.0.1:8733; using it"});
}

TEST(ServiceLaunch, StartsTheInstalledServiceAndWaitsForItsReadyLine) {
  Launch l;
  l.vars["XDG_STATE_HOME"] = "/home/ann/state";
  // Both places hold the program: the one beside the shell must win over the one found through
  // PATH.
  l.host.programs = {"/opt/mirelle/bin/mirelle-service", "/usr/bin/mirelle-service"};
  // An earlier run's ready line in the same file must not count.
  l.host.earlier_output = "listening on http://127.0.0.1:8733\n";
  l.host.script = {{300ms, "listening on http://127.0.0.1:8733\n"},
                   {300ms, "data directory: /home/ann/.local/share/com.mirelle.app/service\n"}};
  EXPECT_EQ(l.run(), Outcome::started);
  ASSERT_EQ(l.host.spawned.size(), 1u);
  EXPECT_EQ(l.host.spawned[0], (std::vector<std::string>{"/opt/mirelle/bin/mirelle-service", "--port", "8733"}));
  // XDG_STATE_HOME takes the place of the default state folder below HOME.
  EXPECT_EQ(l.host.spawned_output, "/home/ann/state/com.mirelle.app/mirelle-service.log");
  // Had the earlier run's ready line been accepted, the wait would have ended before the new line
  // appeared at 300 ms.
  EXPECT_GE(l.host.clock - l.host.started, 300ms);
  // Nobody watches this process, so the launcher must give it up exactly once.
  EXPECT_EQ(l.host.released, std::vector<int>{777});
  EXPECT_EQ(l.log, std::vector<std::string>{
                       "[service] started /opt/mirelle/bin/mirelle-service (pid 777), ready at http://127.0.0.1:8733"});
}

TEST(ServiceLaunch, AServiceThatLosesTheRaceToAnotherIsNotAFailure) {
  Launch l;
  // Nothing lies beside the given shell directory, so the program has to be found through PATH.
  l.host.programs.insert("/usr/bin/mirelle-service");
  l.host.script = {{80ms, "mirelle-service: port 8733 on 127.0.0.1 is in use\n"}};
  // The service ends 20 ms after its complaint. Only because the address answers after that exit
  // does the run count as reuse and not as failure.
  l.host.exits = {{100ms, 1}};
  l.host.answers_after_exit = true;
  EXPECT_EQ(l.run("/somewhere/else"), Outcome::reused);
  EXPECT_EQ(l.log.back(), "[service] another local service took the port first; using it");
}

TEST(ServiceLaunch, FailuresAreLoggedAndTheShellGoesOn) {
  {
    Launch l;  // ended before the ready line, nobody else answering
    l.host.programs.insert("/usr/bin/mirelle-service");
    l.host.script = {{50ms, "mirelle-service: cannot create /home/ann/x: Permission denied\n"}};
    l.host.exits = {{60ms, 1}};
    EXPECT_EQ(l.run(), Outcome::failed);
    // The console text is added to the message so that the cause can be seen without opening the
    // service's own log.
    EXPECT_EQ(l.log.back(),
              "[service] /usr/bin/mirelle-service ended with status 1 before it was ready: "
              "mirelle-service: cannot create /home/ann/x: Permission denied");
    // The exit has already been collected through exit_status, so there is no process left to
    // release.
    EXPECT_TRUE(l.host.released.empty());
  }
  {
    Launch l;  // alive but silent: the wait is bounded
    l.host.programs.insert("/usr/bin/mirelle-service");
    EXPECT_EQ(l.run(), Outcome::not_ready);
    // The wait ends exactly at the limit, measured from the start of the process.
    EXPECT_EQ(l.host.clock - l.host.started, 10000ms);
    // The slow process is not killed; it is let go and may still become ready later.
    EXPECT_EQ(l.host.released, std::vector<int>{777});
    EXPECT_EQ(l.log.back(), "[service] /usr/bin/mirelle-service (pid 777) gave no ready line within 10 s; going on without it");
  }
  {
    Launch l;  // not installed
    EXPECT_EQ(l.run(), Outcome::failed);
    EXPECT_TRUE(l.host.spawned.empty());
    EXPECT_EQ(l.log.back(), "[service] nothing answers at http://127.0.0.1:8733 and mirelle-service was not found; "
                            "the pages will keep retrying");
  }
  {
    Launch l;  // no home: the service would have no data folder
    l.vars.erase("HOME");
    l.host.programs.insert("/usr/bin/mirelle-service");
    EXPECT_EQ(l.run(), Outcome::failed);
    // The missing home is noticed before anything is spawned, although the program is there.
    EXPECT_TRUE(l.host.spawned.empty());
  }
  {
    Launch l;
    l.host.programs.insert("/usr/bin/mirelle-service");
    l.host.spawn_failure = "Permission denied";
    EXPECT_EQ(l.run(), Outcome::failed);
    EXPECT_EQ(l.log.back(), "[service] starting /usr/bin/mirelle-service failed: Permission denied");
  }
}

TEST(ServiceLaunch, AServiceAnEarlierStartBeganIsWatchedAndAnyOtherIsLeftAlone) {
  // Without XDG_STATE_HOME the state folder falls back to .local/state below HOME.
  const std::string pid_path = "/home/ann/.local/state/com.mirelle.app/mirelle-service.pid";
  {
    Launch l;  // started here: its pid file is written
    l.watch = true;
    l.host.programs.insert("/usr/bin/mirelle-service");
    l.host.script = {{100ms, "listening on http://127.0.0.1:8733\n"}};
    EXPECT_EQ(l.run(), Outcome::started);
    // The file holds pid, program and a further number. The number is what lets a later start tell
    // this process from another that was given the same pid.
    EXPECT_EQ(l.host.files[pid_path], "777 /usr/bin/mirelle-service 5150\n");
    ASSERT_TRUE(l.started);
    // Started in this run, so it is a child of this process and not one taken over.
    EXPECT_FALSE(l.started->adopted);
    EXPECT_TRUE(l.host.released.empty());  // the supervisor reaps it
  }
  // Each case gives the pid file, the identity the host reports for that pid, and whether the
  // process is taken over. Both parts of the identity must agree: 99 in the file against 100 on
  // the machine is refused. Pids 0 and 1 are turned down even though their identities match the
  // file.
  const std::tuple<const char*, std::optional<std::string>, bool> cases[] = {
      {"4321 /usr/bin/mirelle-service 99\n", "/usr/bin/mirelle-service 99", true},
      {"4321 /usr/bin/mirelle-service 99\n", "/usr/bin/mirelle-service 100", false},  // pid taken by a newer process
      {"4321 /usr/bin/mirelle-service 99\n", std::nullopt, false},                    // the one in the file is gone
      {"", std::nullopt, false},                                                       // the user runs their own
      {"0 x 1\n", "x 1", false},
      {"1 /sbin/init 1\n", "/sbin/init 1", false},
  };
  for (const auto& [file, running, adopted] : cases) {
    Launch l;
    l.watch = true;
    l.host.answering = true;
    l.host.files[pid_path] = file;
    // atoi stops at the first blank, so "4321 /usr/bin/mirelle-service 99" yields 4321 as the key.
    if (running) l.host.identities[std::atoi(file)] = *running;
    // The answering service is used in any case; the pid file only settles whether it is also
    // watched.
    EXPECT_EQ(l.run(), Outcome::reused) << file;
    EXPECT_EQ(l.started.has_value(), adopted) << file;
    if (adopted) {
      EXPECT_TRUE(l.started->adopted);
      EXPECT_EQ(l.started->pid, 4321);
      EXPECT_EQ(l.started->program, "/usr/bin/mirelle-service");
      EXPECT_EQ(l.log.back(), "[service] it is the one an earlier start of Mirelle started (pid 4321); watching it");
    }
  }
}

TEST(ServiceLaunch, ReadyLineMustBeAWholeLineForThePort) {
  // The newline is required because output can be read half written: without it, 8733 might be the
  // beginning of 87330. Other lines may come before, but the ready text must start its own line.
  const std::pair<const char*, bool> cases[] = {
      {"listening on http://127.0.0.1:8733\n", true},
      {"code for a@b.c (login): 1\nlistening on http://127.0.0.1:8733\n", true},
      {"listening on http://127.0.0.1:8733", false},  // not finished yet
      {"listening on http://127.0.0.1:87330\n", false},
      {"not listening on http://127.0.0.1:8733\n", false},
      {"listening on http://127.0.0.1:9000\n", false},
      {"", false},
  };
  for (const auto& [text, ready] : cases) EXPECT_EQ(has_ready_line(text, 8733), ready) << text;
}

TEST(ServiceLaunch, ProgramIsLookedUpBesideTheShellThenOnAbsolutePathEntries) {
  // Relative and empty PATH entries (".", "bin" and the gap between two colons) are skipped, since
  // they would depend on the current directory. The slash at the end of /opt/x/ is not doubled.
  EXPECT_EQ(program_candidates("/usr/bin", "/usr/local/bin:.:bin::/opt/x/"),
            (std::vector<std::string>{"/usr/bin/mirelle-service", "/usr/bin/../service/mirelle-service",
                                      "/usr/local/bin/mirelle-service", "/opt/x/mirelle-service"}));
  // With the shell's directory unknown, only PATH supplies candidates.
  EXPECT_EQ(program_candidates("", "/usr/bin"), std::vector<std::string>{"/usr/bin/mirelle-service"});
}

TEST(PosixHost, TheServiceRunsInASessionOfItsOwnAndWritesIntoTheFile) {
  PosixHost host;
  // The pid in the name keeps test processes running at the same time from sharing a file.
  auto file = std::filesystem::temp_directory_path() / ("mirelle-launch-" + std::to_string(::getpid()) + ".log");
  std::filesystem::remove(file);
  // Started from a process group of its own, the child must not stay in the parent's session.
  auto spawned = host.spawn_detached({"/bin/sh", "-c", "echo \"ready $(cat)\"; echo oops >&2; exec sleep 30"}, file.string());
  ASSERT_TRUE(std::holds_alternative<int>(spawned));
  int pid = std::get<int>(spawned);
  // Polls for up to 2 seconds. "oops" is written last, so once it is there the first line is
  // complete too.
  for (int i = 0; i < 200 && host.read_from(file.string(), 0).find("oops") == std::string::npos; ++i) host.sleep(10ms);
  // cat returns at once only if standard input is at its end; inheriting an open terminal would
  // leave the child hanging there.
  EXPECT_EQ(host.read_from(file.string(), 0), "ready \noops\n");  // standard input is empty
  // "ready " and its newline make seven bytes, so offset 7 begins exactly at the second line.
  EXPECT_EQ(host.read_from(file.string(), 7), "oops\n");
  // A session leader's session id equals its own pid. In a session of its own, the service is not
  // ended along with the shell's terminal.
  EXPECT_EQ(::getsid(pid), pid);
  EXPECT_NE(::getsid(pid), ::getsid(0));
  // The console file may hold private output, so only its owner can read or write it.
  EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(host.exit_status(pid), std::nullopt);
  ::kill(pid, SIGTERM);
  std::optional<int> status;
  // Polls for up to 5 seconds. The assignment inside the condition keeps the status that ended the
  // loop for the check below.
  for (int i = 0; i < 500 && !(status = host.exit_status(pid)); ++i) host.sleep(10ms);
  EXPECT_EQ(status, -1);  // ended by the signal
  std::filesystem::remove(file);

  // Neither the program nor the log folder exists; the failure must come back as a message and not
  // as a pid.
  auto missing = host.spawn_detached({"/nonexistent/mirelle-service"}, "/nonexistent-dir/x.log");
  ASSERT_TRUE(std::holds_alternative<std::string>(missing));
  EXPECT_FALSE(host.service_answers("http://127.0.0.1:9"));  // discard port: nothing answers
}

}  // namespace
}  // namespace mirelle::service_launch
