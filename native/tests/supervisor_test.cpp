/*
 * Runs supervise() against a made-up host, so restarts, growing waits and stops are checked
 * without real processes or real time. A test sets the life of the service already running and the
 * lives its restarts will get, then calls go(), which returns when the watch ends. The host plays
 * each life: a spawn takes the next one, and a wait for its end moves the fake clock. The tests
 * then compare the log, the states and the recorded spawns and sleeps.
 */
#include "service_launch/supervisor.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <set>

namespace mirelle::service_launch {
namespace {

using namespace std::chrono_literals;

// Each start of the service is one scripted life: ready (or silent) at once, ending after a
// while in a given way. Sleeping and waiting move a fake clock.
struct Life {
  bool ready = true;
  std::chrono::milliseconds lasts{3600s};
  // Exit status, then signal: no status with signal 9 is a kill, no status with signal 0 an end of
  // unknown cause.
  ProcessEnd end{std::nullopt, 9};
  bool fails_to_spawn = false;
  bool exits_before_ready = false;
  bool says_stopped = false;  // its last console line: a stop that was asked for
};

class ScriptedHost : public Host {
 public:
  std::deque<Life> lives;
  std::set<std::string> programs{"/usr/bin/mirelle-service"};
  bool someone_else_answers = false;
  std::chrono::steady_clock::time_point clock{};
  std::vector<std::chrono::steady_clock::time_point> spawned_at;
  std::vector<std::chrono::milliseconds> slept;
  std::map<int, Life> running;
  std::map<int, std::chrono::steady_clock::time_point> born;
  std::string console_text;
  int next_pid = 100;

  bool service_answers(const std::string&) override { return someone_else_answers; }
  bool executable(const std::string& path) override { return programs.count(path) > 0; }
  std::variant<int, std::string> spawn_detached(const std::vector<std::string>&, const std::string&) override {
    // Noted before anything can fail, so a refused spawn counts as an attempt too.
    spawned_at.push_back(clock);
    if (lives.empty()) return std::string("no script left");
    Life life = lives.front();
    lives.pop_front();
    if (life.fails_to_spawn) return std::string("Permission denied");
    int pid = next_pid++;
    running[pid] = life;
    born[pid] = clock;
    if (life.ready) console_text += "listening on http://127.0.0.1:8733\n";
    return pid;
  }
  std::optional<int> exit_status(int pid) override {
    if (running.count(pid) && running[pid].exits_before_ready) return 1;
    return std::nullopt;
  }
  void release(int) override {}
  // The pid is part of the identity, so two lives of one program differ; after wait_for_end there
  // is none.
  std::optional<std::string> identity(int pid) override {
    if (!running.count(pid)) return std::nullopt;
    return "/usr/bin/mirelle-service " + std::to_string(pid);
  }
  std::map<std::string, std::string> files;
  bool write_file(const std::string& path, const std::string& text) override {
    files[path] = text;
    return true;
  }
  // Plays a life to its end. The clock goes to birth plus duration, but never back if sleeps have
  // already passed that point. The pid is forgotten, so a second wait for it throws from at().
  ProcessEnd wait_for_end(int pid) override {
    Life life = running.at(pid);
    clock = std::max(clock, born[pid] + life.lasts);
    running.erase(pid);
    if (life.says_stopped) console_text += "stopped\n";
    return life.end;
  }
  std::uint64_t file_size(const std::string&) override { return console_text.size(); }
  std::string read_from(const std::string&, std::uint64_t offset) override {
    return offset >= console_text.size() ? "" : console_text.substr(offset);
  }
  std::chrono::steady_clock::time_point now() override { return clock; }
  void sleep(std::chrono::milliseconds d) override {
    // Sleeps as short as the 50 ms that go() hands to supervise() stay out of the list, though
    // they still move the clock.
    if (d >= 100ms) slept.push_back(d);
    clock += d;
  }
};

struct Supervised {
  ScriptedHost host;
  std::vector<std::string> log;
  std::vector<ServiceState> states;
  bool adopted = false;
  void go(RestartPolicy policy = {}) {
    // Pid 1 is put in place by hand, so spawned_at holds restarts alone. The console's present
    // length goes along as the offset, which leaves text written before go() behind it.
    host.born[1] = host.clock;
    host.running[1] = first;
    supervise({1, kDefaultPort, "/usr/bin/mirelle-service", "/state/mirelle-service.log", host.console_text.size(), adopted},
              [this](std::string_view l) { log.emplace_back(l); }, host,
              [this](ServiceState s) { states.push_back(s); }, policy, {2000ms, 50ms});
  }
  Life first;
};

TEST(Supervisor, AServiceThatDiesIsStartedAgainAndStoppingItOnPurposeEndsTheWatch) {
  Supervised r;
  r.first = {true, 3600s, {std::nullopt, 9}};
  r.host.lives = {{true, 3600s, {0, 0}}};  // the second one is stopped with SIGTERM: a clean exit
  r.go();
  ASSERT_EQ(r.host.spawned_at.size(), 1u);
  EXPECT_EQ(r.states, (std::vector<ServiceState>{ServiceState::running, ServiceState::restarting, ServiceState::running,
                                                  ServiceState::stopped}));
  EXPECT_EQ(r.log, (std::vector<std::string>{
                       "[service] /usr/bin/mirelle-service (pid 1) ended (signal 9); starting it again in 0.5 s",
                       "[service] started /usr/bin/mirelle-service (pid 100), ready at http://127.0.0.1:8733",
                       "[service] /usr/bin/mirelle-service (pid 100) stopped (status 0); not starting it again",
                   }));
}

TEST(Supervisor, WaitsGrowWhileTheServiceKeepsEndingSoonAfterItsStartAndShrinkAfterALongRun) {
  Supervised r;
  r.first = {true, 1s, {1, 0}};
  r.host.lives = {
      {true, 1s, {std::nullopt, 11}},
      {true, 1s, {std::nullopt, 6}},
      {false, 0s, {}, true},                 // could not even be spawned
      {true, 2h, {std::nullopt, 9}},          // then ran for a long time
      {true, 3600s, {0, 0}},
  };
  r.go();
  // Three ends after 1 s give 500, 1000 and 2000 ms, and the refused spawn counts as one more,
  // giving 4000. The 2 h run sets the count back, so its end waits 500 ms again. The last life
  // exits with status 0 and adds no wait.
  EXPECT_EQ(r.host.slept, (std::vector<std::chrono::milliseconds>{500ms, 1000ms, 2000ms, 4000ms, 500ms}));
  EXPECT_EQ(r.states.back(), ServiceState::stopped);
  EXPECT_NE(std::find(r.log.begin(), r.log.end(), "[service] starting /usr/bin/mirelle-service failed: Permission denied"),
            r.log.end());
}

TEST(Supervisor, AServiceSomeoneElseStartedMeanwhileIsLeftToItsOwner) {
  Supervised r;
  r.first = {true, 10s, {std::nullopt, 9}};
  r.host.someone_else_answers = true;
  r.go();
  EXPECT_TRUE(r.host.spawned_at.empty());
  // The crash is still reported as restarting; the other service's answer then turns the state to
  // none before any spawn is tried.
  EXPECT_EQ(r.states, (std::vector<ServiceState>{ServiceState::running, ServiceState::restarting, ServiceState::none}));
  EXPECT_EQ(r.log.back(),
            "[service] another local service answers at http://127.0.0.1:8733 now; using it and leaving it to its owner");
}

TEST(Supervisor, AProgramThatWasRemovedIsNotLookedForAgain) {
  Supervised r;
  r.first = {true, 10s, {std::nullopt, 15}};
  // Signal 15 alone is not taken as a stop on purpose; the watch ends because executable() now
  // says no.
  r.host.programs.clear();
  r.go();
  EXPECT_TRUE(r.host.spawned_at.empty());
  EXPECT_EQ(r.states.back(), ServiceState::stopped);
  EXPECT_EQ(r.log.back(), "[service] /usr/bin/mirelle-service is gone; not starting it again");
}

TEST(Supervisor, AnAdoptedServiceSaysOnItsConsoleWhetherItsStopWasMeant) {
  for (bool says_stopped : {false, true}) {
    Supervised r;
    r.adopted = true;
    r.host.console_text = "listening on http://127.0.0.1:8733\nstopped\n";  // an earlier run's words
    r.first = {true, 10s, {std::nullopt, 0}, false, false, says_stopped};
    r.host.lives = {{true, 3600s, {0, 0}}};
    r.go();
    // The old stopped line lies before the offset and does not count. With false nothing new
    // follows, so one restart is made; with true the life adds its own stopped line and there is
    // none.
    EXPECT_EQ(r.host.spawned_at.size(), says_stopped ? 0u : 1u) << says_stopped;
    EXPECT_EQ(r.log.front(), says_stopped
                                 ? "[service] /usr/bin/mirelle-service (pid 1) stopped (how is not known); not starting it again"
                                 : "[service] /usr/bin/mirelle-service (pid 1) ended (how is not known); starting it again in 0.5 s");
  }
  EXPECT_TRUE(ended_on_purpose({std::nullopt, 0}, "code for a@b.c\nstopped\n"));
  // The last line must be the word alone; a line that merely ends in it does not count.
  EXPECT_FALSE(ended_on_purpose({std::nullopt, 0}, "not stopped\n"));
  EXPECT_FALSE(ended_on_purpose({std::nullopt, 9}, "stopped\n"));  // killed after it had said so: not a stop
}

TEST(Supervisor, RestartWaitsAndTheirSetting) {
  RestartPolicy policy;
  // 500 ms doubled per end and held at 60 s: 3 ends give 500 * 8 = 4000 ms, 7 would give 64000 and
  // are cut to 60000, and 40 must still land on the cap.
  const std::pair<int, std::chrono::milliseconds> waits[] = {{0, 500ms}, {1, 1s}, {3, 4s}, {7, 60s}, {40, 60s}};
  for (auto [ends, wait] : waits) EXPECT_EQ(restart_wait(ends, policy), wait) << ends;

  // Only a plain number in range replaces the 500 ms; zero, a negative, a unit, an empty text and
  // 600000 fall back to it.
  const std::pair<std::optional<std::string>, std::chrono::milliseconds> settings[] = {
      {std::nullopt, 500ms}, {"2000", 2000ms}, {"0", 500ms}, {"-5", 500ms}, {"2s", 500ms}, {"", 500ms}, {"600000", 500ms},
  };
  for (const auto& [text, first] : settings) {
    Env env = [&](const char* name) -> std::optional<std::string> {
      if (std::string_view(name) == "ZORV_SERVICE_RESTART_MS") return text;
      return std::nullopt;
    };
    EXPECT_EQ(restart_policy(env).first, first) << text.value_or("(unset)");
  }
  EXPECT_TRUE(ended_on_purpose({0, 0}));
  EXPECT_FALSE(ended_on_purpose({1, 0}));
  EXPECT_FALSE(ended_on_purpose({std::nullopt, 9}));
  EXPECT_FALSE(ended_on_purpose({std::nullopt, 0}));  // not known how: treated as a crash
}

}  // namespace
}  // namespace mirelle::service_launch
