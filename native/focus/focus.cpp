/*
 * Keeps two facts under separate mutexes: the application to return to, and whether one of our own
 * windows was in front at the last look. remember records them, and restore uses up the first. The
 * two mutexes are never held together here, so no lock order arises between them.
 */
#include "focus/focus.h"

#include <string>

namespace mirelle::focus {

void remember(App& app) {
  auto front = app.platform.frontmost_application();
  if (!front) {
    app.log("[focus] remember: no frontmost application");
    return;
  }
  if (front->pid == kUnnamedApplication) {
    // Not us; but nothing to return to either: the platform gives the keyboard back itself.
    app.log("[focus] remember: another application, unnamed by the platform");
    std::lock_guard lock(app.focus.self_mutex);
    app.focus.self_frontmost = false;
    return;
  }
  // prev stays as it was, so an application remembered earlier is still the one restore goes back
  // to.
  if (front->pid == app.platform.own_pid()) {
    app.log("[focus] skip self (pid " + std::to_string(front->pid) + ")");
    std::lock_guard lock(app.focus.self_mutex);
    app.focus.self_frontmost = true;
    return;
  }
  app.log("[focus] remember: " + front->name + " (pid " + std::to_string(front->pid) + ")");
  {
    std::lock_guard lock(app.focus.self_mutex);
    app.focus.self_frontmost = false;
  }
  std::lock_guard lock(app.focus.prev_mutex);
  app.focus.prev = std::move(*front);
}

void remember_if_none(App& app, RunningApp app_to_return_to) {
  std::lock_guard lock(app.focus.prev_mutex);
  if (!app.focus.prev) app.focus.prev = std::move(app_to_return_to);
}

bool self_frontmost(App& app) {
  std::lock_guard lock(app.focus.self_mutex);
  return app.focus.self_frontmost;
}

// The lock is held across the platform calls, so those must not come back into remember or restore
// on the same thread.
std::optional<RunningApp> restore(App& app) {
  std::lock_guard lock(app.focus.prev_mutex);
  if (!app.focus.prev) return std::nullopt;
  RunningApp prev = std::move(*app.focus.prev);
  // Forgotten before the outcome is known: if the application is gone or refuses, a second restore
  // does not try it again.
  app.focus.prev.reset();
  if (!app.platform.application_running(prev.pid)) {
    app.log("[focus] restore: " + prev.name + " (pid " + std::to_string(prev.pid) + ") already gone");
  } else if (prev.pid == app.platform.own_pid()) {
    app.log("[focus] restore skip self: " + prev.name);
  } else {
    bool ok = app.platform.activate_application(prev.pid);
    app.log("[focus] restore: " + prev.name + " activate ok=" + (ok ? "true" : "false"));
    if (ok) return prev;
  }
  return std::nullopt;
}

}  // namespace mirelle::focus
