/*
 * Connects the tray, the hotkey, the page events and the window requests to the functions that do
 * the work. setup installs handlers that hold a reference to the App, so the App must outlive
 * them.
 */
#include "app/lifecycle.h"

#include <string>

#include "app/config.h"
#include "bridge/bridge.h"
#include "capture/capture_window.h"
#include "capture_pos/capture_pos.h"
#include "diag/probes.h"
#include "hotkey/shortcut.h"

namespace mirelle {

Failure setup(App& app) {
  spike_boot_probes(app);
  capture_pos::restore(app);
  // Only this step can make setup fail; the return then leaves the hotkey and the bridge listeners
  // unregistered.
  if (auto failure = app.platform.create_tray(tray_items(), [&app](std::string_view id) { on_tray_item(app, id); })) {
    return "creating the tray icon failed: " + *failure;
  }
  register_shortcut(app, startup_hotkey(app.env));
  bridge::register_native_listeners(app);
  register_recorder_listener(app);
  return std::nullopt;
}

void on_reopen(App& app, bool any_window_visible) {
  bool pending = app.flags.pending_main_restore.load(std::memory_order_relaxed);
  // A pending restore wins over a visible window: with pending=true and any_visible=true the Main
  // window is still shown, and show_main clears the flag.
  if (!pending && any_window_visible) {
    // Where nothing activates the application as a whole, being started again is the only way
    // the user has to bring a Main window lying behind other windows forward.
    if (!app.platform.activation_raises_all_windows() && app.platform.is_visible(kMainLabel).value_or(false)) {
      app.log("reopen: main shown -> bring it forward");
      show_main(app);
    }
    return;
  }
  app.log(std::string("dock reopen (pending=") + (pending ? "true" : "false") +
          ", any_visible=" + (any_window_visible ? "true" : "false") + ") -> show main");
  show_main(app);
}

void on_tray_item(App& app, std::string_view id) {
  if (id == "show_capture") {
    toggle_capture(app);
  } else if (id == "open_main") {
    show_main(app);
  } else if (id == "quit") {
    app.platform.quit(0);
  }
}

void on_close_request(App& app, std::string_view label) { app.platform.hide(label); }

}  // namespace mirelle
