/*
 * Sorts the session by display kind and environment, asking the portal only when these don't
 * settle it, and builds the toggle command from a program path.
 */
#include "platform/gtk/hotkey_session.h"

#include <gdk/gdkx.h>

#include "platform/gtk/owned.h"
#include "platform/gtk/portal_shortcuts.h"
#include "platform/gtk/wayland_session.h"

namespace mirelle::gtk {

SessionOffers read_session_offers(GdkDisplay* display, const Env& env, GDBusConnection* bus) {
  SessionOffers offers;
  offers.display = display && GDK_IS_X11_DISPLAY(display) ? DisplayKind::x11
                   : on_wayland(display)                  ? DisplayKind::wayland
                                                          : DisplayKind::other;
  offers.session_type = env("XDG_SESSION_TYPE").value_or("");
  // Set but empty counts as unset, as in main().
  offers.wayland_display_set = !env("WAYLAND_DISPLAY").value_or("").empty();
  // An X11 session has its grab; the bus is asked only where the answer matters.
  if (offers.display == DisplayKind::x11 && offers.session_type != "wayland" && !offers.wayland_display_set) return offers;
  // Also reached on an X11 display when the environment points to Wayland.
  offers.portal_version = portal_shortcuts_version(bus, &offers.portal_missing_reason);
  return offers;
}

std::string toggle_command_for(const std::string& program) {
  // Without a slash, npos + 1 wraps to 0 and the whole string is kept.
  const std::string name = program.substr(program.rfind('/') + 1);
  GCharPtr found{g_find_program_in_path(name.c_str())};
  // Compared as text: a symlink on PATH to the same program doesn't match, so the full path is
  // used.
  if (found && program == found.get()) return name + " --toggle-capture";
  return std::string(GCharPtr{g_shell_quote(program.c_str())}.get()) + " --toggle-capture";
}

}  // namespace mirelle::gtk
