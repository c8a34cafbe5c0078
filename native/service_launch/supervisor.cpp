/*
 * Watches one service process and starts it again when it ends by accident. supervise blocks on
 * the process, lets ended_on_purpose judge the end, waits as long as restart_wait says, and then
 * checks the address and the program before it calls start_service. The pid, the console offset
 * and the start time are replaced after each start, so the next end is judged by its own run.
 */
#include "service_launch/supervisor.h"

#include <charconv>

#include "app/config.h"

namespace mirelle::service_launch {
namespace {

std::string seconds_text(std::chrono::milliseconds ms) {
  auto tenths = ms.count() / 100;
  return std::to_string(tenths / 10) + (tenths % 10 ? "." + std::to_string(tenths % 10) : "") + " s";
}

}  // namespace

std::string_view state_name(ServiceState state) {
  switch (state) {
    case ServiceState::running:
      return "running";
    case ServiceState::restarting:
      return "restarting";
    case ServiceState::stopped:
      return "stopped";
    case ServiceState::none:
      break;
  }
  return "none";
}

RestartPolicy restart_policy(const Env& env) {
  RestartPolicy policy;
  if (auto text = env("ZORV_SERVICE_RESTART_MS")) {
    long long ms = 0;
    auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), ms);
    // The whole text must be a number from 1 to 60000, the default longest; "500ms", "0" or
    // "70000" leave the first wait at 500 ms.
    if (error == std::errc() && end == text->data() + text->size() && ms > 0 && ms <= policy.longest.count()) {
      policy.first = std::chrono::milliseconds(ms);
    }
  }
  return policy;
}

std::chrono::milliseconds restart_wait(int quick_ends, const RestartPolicy& policy) {
  auto wait = policy.first;
  // Doubling stops once longest is reached, so a large quick_ends cannot overflow: with the
  // defaults 0 gives 500 ms, 1 gives 1000 ms, and 7 would give 64000 ms, cut to 60000.
  for (int i = 0; i < quick_ends && wait < policy.longest; ++i) wait *= 2;
  return std::min(wait, policy.longest);
}

bool ended_on_purpose(const ProcessEnd& end, std::string_view console_since_start) {
  // A known status or signal decides alone; the console is searched just when neither is known.
  if (end.status) return *end.status == 0;
  if (end.signal) return false;
  const std::string_view line = "stopped\n";
  for (std::size_t at = console_since_start.find(line); at != std::string_view::npos;
       at = console_since_start.find(line, at + 1)) {
    if (at == 0 || console_since_start[at - 1] == '\n') return true;
  }
  return false;
}

std::string describe(const ProcessEnd& end) {
  if (end.status) return "status " + std::to_string(*end.status);
  if (end.signal) return "signal " + std::to_string(end.signal);
  return "how is not known";
}

void supervise(Started started, const Log& log, Host& host, const std::function<void(ServiceState)>& report,
               const RestartPolicy& policy, Timing timing) {
  const std::string url = local_url(started.port);
  int quick_ends = 0;
  int pid = started.pid;
  std::uint64_t console_from = started.console_from;
  auto since = host.now();
  report(ServiceState::running);
  for (;;) {
    if (pid) {
      ProcessEnd end = host.wait_for_end(pid);
      const std::string who = started.program + " (pid " + std::to_string(pid) + ")";
      if (ended_on_purpose(end, host.read_from(started.output, console_from))) {
        log("[service] " + who + " stopped (" + describe(end) + "); not starting it again");
        report(ServiceState::stopped);
        return;
      }
      // Reset before the wait is chosen and counted up after it: by default a first quick end
      // waits 500 ms, the next one 1000 ms.
      quick_ends = host.now() - since >= policy.stable ? 0 : quick_ends;
      auto wait = restart_wait(quick_ends, policy);
      log("[service] " + who + " ended (" + describe(end) + "); starting it again in " + seconds_text(wait));
      report(ServiceState::restarting);
      host.sleep(wait);
    } else {
      auto wait = restart_wait(quick_ends, policy);
      log("[service] trying again in " + seconds_text(wait));
      host.sleep(wait);
    }
    ++quick_ends;
    pid = 0;

    if (host.service_answers(url)) {
      log("[service] another local service answers at " + url + " now; using it and leaving it to its owner");
      report(ServiceState::none);
      return;
    }
    if (!host.executable(started.program)) {
      log("[service] " + started.program + " is gone; not starting it again");
      report(ServiceState::stopped);
      return;
    }
    // A failed start returns pid 0, so the next pass waits again without a new report and the
    // pages keep seeing restarting.
    StartResult result = start_service(started.program, started.output, log, host, timing, started.port);
    if (result.outcome == Outcome::reused) {
      report(ServiceState::none);
      return;
    }
    pid = result.pid;
    console_from = result.console_from;
    // Taken after the wait for the ready line, so that time does not count towards stable.
    since = host.now();
    // Running but silent (no ready line in time) is still running: the pages will find out.
    if (pid) report(ServiceState::running);
  }
}

}  // namespace mirelle::service_launch
