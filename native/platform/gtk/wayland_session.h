#pragma once
// What the shell does differently when its windows are on a Wayland display. The compositor,
// not the program, decides where a window goes and which window has the keyboard: no program
// may see or activate another one, nor place its own windows.

#include <gtk/gtk.h>

#include <string>

namespace mirelle::gtk {

bool on_wayland(GdkDisplay* display);

// The launcher's activation token (XDG_ACTIVATION_TOKEN, or a startup id) for the next window
// presented on this display: the compositor lets that window take the keyboard.
void use_wayland_activation_token(GdkDisplay* display, const std::string& token);

// What the platform refuses, said once per run in the native log.
enum class WaylandRefusal { focus_memory, window_position };
void log_wayland_refusal(WaylandRefusal what);

}  // namespace mirelle::gtk
