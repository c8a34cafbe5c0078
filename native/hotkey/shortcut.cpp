#include "hotkey/shortcut.h"

#include <future>
#include <memory>

#include <nlohmann/json.hpp>

#include "capture/capture_window.h"
#include "hotkey/accelerator.h"

namespace mirelle {
namespace {

// Main thread only: what was last asked for, and how many registrations and pauses there were,
// so that a pause's timer knows whether anything came after it.
struct Recorder {
  std::string last_text{kDefaultHotkey};
  std::uint64_t changes = 0;
};
Recorder& recorder() {
  static Recorder r;
  return r;
}

Registration register_on_main_thread(App& app, const std::string& text) {
  recorder().last_text = text;
  ++recorder().changes;
  app.platform.unregister_all_hotkeys();
  Registration outcome;
  auto combination = parse_accelerator(text);
  if (!combination) {
    outcome.understood = false;
    combination = parse_accelerator(kDefaultHotkey);
  }
  outcome.failure = app.platform.register_hotkey(*combination, [&app](KeyState state) { on_hotkey(app, state); });
  if (outcome.failure) {
    app.log("[hotkey] '" + text + "' register FAILED: " + *outcome.failure);
  } else {
    app.log("[hotkey] '" + text + "' registered");
  }
  return outcome;
}

}  // namespace

Registration register_shortcut(App& app, const std::string& text) {
  if (app.platform.on_main_thread()) return register_on_main_thread(app, text);
  auto done = std::make_shared<std::promise<Registration>>();
  auto finished = done->get_future();
  bool posted = app.platform.post([&app, text, done] { done->set_value(register_on_main_thread(app, text)); });
  if (!posted) {
    app.log("[hotkey] '" + text + "' register FAILED: the main thread is not running");
    return {true, "the main thread is not running"};
  }
  return finished.get();
}

std::string registration_payload(const std::string& text, const Registration& outcome) {
  nlohmann::json payload = {{"accelerator", text}, {"ok", outcome.ok()}, {"error", nullptr}};
  if (!outcome.understood) {
    payload["error"] = "unknown";
  } else if (outcome.failure) {
    payload["error"] = *outcome.failure;
  }
  return payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void register_shortcut_for_page(App& app, const std::string& text) {
  auto outcome = register_shortcut(app, text);
  app.platform.emit("zorv:hotkey-registered", registration_payload(text, outcome));
}

void register_recorder_listener(App& app, std::chrono::milliseconds resume_after) {
  app.platform.listen("zorv:hotkey-pause", [&app, resume_after](std::string_view) {
    app.platform.post([&app, resume_after] {
      app.platform.unregister_all_hotkeys();
      const std::uint64_t paused_at = ++recorder().changes;
      app.log("[hotkey] let go while a new combination is recorded");
      app.platform.post_after(resume_after, [&app, paused_at] {
        if (recorder().changes == paused_at) register_on_main_thread(app, recorder().last_text);
      });
    });
  });
}

void on_hotkey(App& app, KeyState state) {
  if (state == KeyState::pressed) toggle_capture(app);
}

}  // namespace mirelle
