#pragma once
// The X keyboard below GTK: freezing it for a moment, telling where its focus is, and passing a
// key on to another client.

#include <X11/Xlib.h>
#include <gdk/gdk.h>

#include <chrono>
#include <optional>

namespace mirelle::gtk {

// An active grab in synchronous keyboard mode: from now on the server holds every key until
// ungrab_keyboard(). False when the server refused the grab (another client holds one).
bool freeze_keyboard(Display* display, Window grab_window, Time time);
// Ends the grab; the keys held meanwhile go to whatever window has the focus now.
void ungrab_keyboard(Display* display);

// The keyboard focus is on `ours` (a toplevel of this program) or a window inside it: GDK may give
// it to a child of the toplevel (its input-only focus window).
bool focus_inside(Display* display, Window ours);
// The keyboard focus is in a shown window outside `ours` (a toplevel of this program) — not on
// the root, nowhere, or on the frame of a window being unmapped.
bool focus_elsewhere(Display* display, Window ours);
// The window that has the keyboard focus, or None.
Window focus_window(Display* display);

// Sends a key that reached us to `target` as the server would have, had it had the focus then.
void pass_key_to(Display* display, Window target, const GdkEventKey& key);

// The autorepeat delay of `keycode`; empty when that key does not repeat, zero when unknown.
std::optional<std::chrono::milliseconds> repeat_delay_of(Display* display, KeyCode keycode);

}  // namespace mirelle::gtk
