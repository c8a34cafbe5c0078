/*
 * Runs two optional start-up checks in the background and logs what they find. spike_boot_probes
 * starts one thread that runs curl through run_command and logs the text from net_probe_message,
 * and another that toggles the Capture window twice through the main thread. Both threads are
 * detached and hold a reference to app, so app must outlive them.
 */
#include "diag/probes.h"

#include <system_error>
#include <thread>

#include "app/config.h"
#include "capture/capture_window.h"

namespace mirelle {

bool probes_enabled(const Env& env) {
  auto value = env("ZORV_SMOKE");
  return value && *value == "1";
}

std::string net_probe_message(const std::variant<CommandOutput, SpawnError>& outcome) {
  if (const auto* failed = std::get_if<SpawnError>(&outcome)) {
    return "[spike] net probe spawn failed: " + failed->message;
  }
  const auto& output = std::get<CommandOutput>(outcome);
  if (output.status != 0) {
    // A nonzero status means that curl itself failed. An HTTP error such as 404 still exits with 0
    // and is reported by its code below.
    return "[spike] net probe curl exit " + std::to_string(output.status) + ": " + decode_trimmed(output.err);
  }
  return "[spike] net probe: HTTP " + decode_trimmed(output.out);
}

void spike_boot_probes(App& app, ProbeTimings timings) {
  if (!probes_enabled(app.env)) return;
  app.log("[smoke] ZORV_SMOKE=1 -> boot probes on");
  std::string url = service_url(app.env) + "/api/app-version";
  // The probes are optional: when a thread cannot be created, that probe is skipped.
  try {
    std::thread([&app, url] {
      // The body is discarded and -w prints the status code, so standard output holds nothing
      // else; -m 8 ends the request after eight seconds.
      auto outcome = run_command({"curl", "-sS", "-m", "8", "-o", "/dev/null", "-w", "%{http_code}", url});
      app.log(net_probe_message(outcome));
    }).detach();
  } catch (const std::system_error&) {
  }
  try {
    std::thread([&app, timings] {
      std::this_thread::sleep_for(timings.before_show);
      // Window work belongs on the main thread, so this thread just sleeps and posts. With the
      // default timings the toggles are posted about 4 and 7 seconds after the start.
      app.platform.post([&app] { toggle_capture(app); });
      std::this_thread::sleep_for(timings.before_hide);
      app.platform.post([&app] { toggle_capture(app); });
      app.log("[spike] capture auto show/hide cycle done");
    }).detach();
  } catch (const std::system_error&) {
  }
}

}  // namespace mirelle
