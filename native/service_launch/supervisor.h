#pragma once
// Keeps the local service that this shell started running: when it ends other than by a stop on
// purpose (a clean exit, as after SIGTERM), it is started again after a wait that grows while it
// keeps ending soon after its start. A service someone else runs is never touched: if another one
// answers at the address by the time of a restart, supervision ends and that one is used.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "diag/env.h"
#include "service_launch/service_launch.h"

namespace mirelle::service_launch {

// What the pages are told about the local service.
enum class ServiceState {
  none,        // nothing supervised here: the shell did not start the service
  running,
  restarting,  // it ended; a new start is on its way
  stopped,     // it was stopped on purpose, or cannot be started again
};

std::string_view state_name(ServiceState state);

struct RestartPolicy {
  std::chrono::milliseconds first{500};
  std::chrono::milliseconds longest{60000};
  // A service that ran this long before it ended starts the waits from the first again.
  std::chrono::milliseconds stable{60000};
};

// ZORV_SERVICE_RESTART_MS (a positive number of milliseconds) replaces the first wait.
RestartPolicy restart_policy(const Env& env);

// The wait before the restart that follows `quick_ends` ends in a row that came soon after a
// start: first, doubled each time, at most longest.
std::chrono::milliseconds restart_wait(int quick_ends, const RestartPolicy& policy);

// A clean exit is how a service stops when asked to (SIGTERM, SIGINT): someone meant it. Where
// the status is not known (a service adopted from an earlier start), its console since its start
// tells: it writes "stopped" on its last line out.
bool ended_on_purpose(const ProcessEnd& end, std::string_view console_since_start = {});

// "status 1", "signal 9".
std::string describe(const ProcessEnd& end);

// Blocks for as long as it supervises `started`; `report` hears each change of state (from this
// thread). Returns once the service was stopped on purpose, cannot be started again, or another
// service took the address.
void supervise(Started started, const Log& log, Host& host, const std::function<void(ServiceState)>& report,
               const RestartPolicy& policy, Timing timing = {});

}  // namespace mirelle::service_launch
