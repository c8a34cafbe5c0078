#pragma once
// What this session offers for a system-wide combination, and the command its own shortcut runs.

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <string>

#include "diag/env.h"
#include "hotkey/hotkey_path.h"

namespace mirelle::gtk {

// From the display the windows are on, the session's environment and (only where the answer
// matters, outside a plain X11 session) the portal on the session bus.
SessionOffers read_session_offers(GdkDisplay* display, const Env& env, GDBusConnection* bus);

// `program --toggle-capture` as the user would type it: the bare name where that program is the
// one found on PATH, else its path, quoted for a shell.
std::string toggle_command_for(const std::string& program);

}  // namespace mirelle::gtk
