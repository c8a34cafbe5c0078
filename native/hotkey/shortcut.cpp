/*
 * Registers the system-wide hotkey on the main thread and toggles the Capture window when it is
 * pressed. register_shortcut runs the work directly when already on that thread; otherwise it
 * posts the work and blocks until it is done.
 */
#include "hotkey/shortcut.h"

#include <future>
#include <memory>

#include "capture/capture_window.h"
#include "hotkey/accelerator.h"

namespace mirelle {
namespace {

void register_on_main_thread(App& app, const std::string& text) {
  // The old hotkey goes first, so a failed registration leaves none active.
  app.platform.unregister_all_hotkeys();
  auto combination = parse_accelerator(text);
  // Text that cannot be parsed falls back to the default, which must itself parse, since the
  // result is dereferenced unchecked.
  if (!combination) combination = parse_accelerator(kDefaultHotkey);
  auto failure = app.platform.register_hotkey(*combination, [&app](KeyState state) { on_hotkey(app, state); });
  if (failure) {
    app.log("[hotkey] '" + text + "' register FAILED: " + *failure);
  } else {
    app.log("[hotkey] '" + text + "' registered");
  }
}

}  // namespace

void register_shortcut(App& app, const std::string& text) {
  // Posting and then waiting on the main thread could block the very thread that has to run the
  // task.
  if (app.platform.on_main_thread()) {
    register_on_main_thread(app, text);
    return;
  }
  // Shared ownership keeps the promise alive until the task has finished with it, even after the
  // waiting caller has returned.
  auto done = std::make_shared<std::promise<void>>();
  auto finished = done->get_future();
  bool posted = app.platform.post([&app, text, done] {
    register_on_main_thread(app, text);
    done->set_value();
  });
  if (!posted) {
    app.log("[hotkey] '" + text + "' register FAILED: the main thread is not running");
    return;
  }
  finished.wait();
}

void on_hotkey(App& app, KeyState state) {
  if (state == KeyState::pressed) toggle_capture(app);
}

}  // namespace mirelle
