#include "capture/capture_window.h"

#include <string>

#include "app/config.h"
#include "bridge/bridge.h"
#include "capture_pos/capture_pos.h"
#include "focus/focus.h"

namespace mirelle {
namespace {

const char* text(bool value) { return value ? "true" : "false"; }

void show_capture(App& app) {
  Platform& p = app.platform;
  bool main_hidden = false;
  if (p.has_window(kMainLabel)) {
    auto visible = p.is_visible(kMainLabel);
    main_hidden = visible.has_value() && !*visible;
  }
  app.flags.main_hidden_at_show.store(main_hidden, std::memory_order_relaxed);

  // Before anything is shown, so that the application remembered is the one the user was in.
  focus::remember(app);

  if (!main_hidden && !focus::self_frontmost(app) && p.has_window(kMainLabel)) {
    app.log("capture show: temp-hide buried main");
    p.hide(kMainLabel);
    app.flags.main_temp_hidden.store(true, std::memory_order_relaxed);
  }
  app.log(std::string("capture show (main_hidden=") + text(main_hidden) +
          ", temp_hide=" + text(app.flags.main_temp_hidden.load(std::memory_order_relaxed)) + ")");

  p.set_visible_on_all_workspaces(kCaptureLabel, true);
  p.show(kCaptureLabel);
  p.focus(kCaptureLabel);
  bridge::emit(app, "zorv:capture-shown", "null");
}

}  // namespace

void hide_capture(App& app) {
  Platform& p = app.platform;
  if (p.has_window(kCaptureLabel)) {
    capture_pos::save(app);
    p.set_visible_on_all_workspaces(kCaptureLabel, false);
    focus::restore(app);
    p.hide(kCaptureLabel);
  }
  guard_main_window(app);
}

void toggle_capture(App& app) {
  Platform& p = app.platform;
  if (!p.has_window(kCaptureLabel)) return;
  if (p.is_visible(kCaptureLabel).value_or(false)) {
    hide_capture(app);
  } else {
    show_capture(app);
  }
}

void guard_main_window(App& app) {
  if (app.flags.main_temp_hidden.exchange(false, std::memory_order_relaxed)) {
    app.flags.pending_main_restore.store(true, std::memory_order_relaxed);
    app.log("guard: keep main hidden, restore on next app open");
  }
  if (!app.flags.main_hidden_at_show.load(std::memory_order_relaxed)) return;
  if (!app.platform.has_window(kMainLabel)) return;
  if (app.platform.is_visible(kMainLabel).value_or(false)) {
    app.log("guard: main was raised while capture shown -> re-hide");
    app.platform.hide(kMainLabel);
  }
}

void show_main(App& app) {
  app.flags.pending_main_restore.store(false, std::memory_order_relaxed);
  Platform& p = app.platform;
  if (!p.has_window(kMainLabel)) return;
  p.show(kMainLabel);
  p.unminimize(kMainLabel);
  p.focus(kMainLabel);
}

}  // namespace mirelle
