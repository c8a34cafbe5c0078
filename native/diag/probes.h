#pragma once
// Opt-in start-up self-check (ZORV_SMOKE=1): reach the service's version endpoint with curl and
// run one show/hide cycle of the Capture window. Both report only to the native log.

#include <chrono>
#include <string>
#include <variant>

#include "app/app.h"
#include "diag/command.h"

namespace mirelle {

bool probes_enabled(const Env& env);

// The log line for the network probe's outcome.
std::string net_probe_message(const std::variant<CommandOutput, SpawnError>& outcome);

struct ProbeTimings {
  std::chrono::milliseconds before_show{4000};
  std::chrono::milliseconds before_hide{3000};
};

// Starts the probes on two detached threads when switched on; returns at once.
void spike_boot_probes(App& app, ProbeTimings timings = {});

}  // namespace mirelle
