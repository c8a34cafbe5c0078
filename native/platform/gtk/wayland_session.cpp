/*
 * Tells whether a display is Wayland, hands GDK a startup token there, and logs each thing Wayland
 * refuses once.
 */
#include "platform/gtk/wayland_session.h"

#include <gdk/gdkwayland.h>

#include <atomic>

#include "diag/log.h"

namespace mirelle::gtk {

bool on_wayland(GdkDisplay* display) { return display && GDK_IS_WAYLAND_DISPLAY(display); }

void use_wayland_activation_token(GdkDisplay* display, const std::string& token) {
  if (!on_wayland(display) || token.empty()) return;
  // GDK hands it to the compositor with the next present (xdg-activation), then forgets it.
  gdk_wayland_display_set_startup_notification_id(display, token.c_str());
}

void log_wayland_refusal(WaylandRefusal what) {
  // Indexed by the enum's value, so a new WaylandRefusal needs a larger array as well as its own
  // case.
  static std::atomic<bool> said[2];
  auto& once = said[static_cast<int>(what)];
  // exchange returns the old value, so of several threads arriving together just one logs.
  if (once.exchange(true)) return;
  switch (what) {
    case WaylandRefusal::focus_memory:
      app_log("[focus] Wayland: the compositor shows no program which application is in front, nor lets one activate "
              "another; after a capture it gives the keyboard back itself");
      break;
    case WaylandRefusal::window_position:
      app_log("capture position: Wayland: the compositor places windows; the saved position is neither read nor applied");
      break;
  }
}

}  // namespace mirelle::gtk
