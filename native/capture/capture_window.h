#pragma once
// Showing and hiding the Capture window without disturbing the desktop, and keeping the Main
// window from covering the user's work while it happens.

#include <cstdint>

#include "app/app.h"

namespace mirelle {

// Hidden: show. Shown while a hand-off runs that no show has taken over yet: "another one" (the
// window stays, its page opens an empty field at once). Shown and idle: hide.
void toggle_capture(App& app);
// The Capture page's answer to a press that came while the window was shown: whether a hand-off
// was running where the press fell among its keys ("another one", and the page has already
// emptied its field for it) or not (hide).
void on_capture_toggle_answer(App& app, std::uint32_t press, bool another);
// The Capture page committed a line and runs its hand-off: the keyboard goes back to the
// application the user came from at once, while the window, no longer taking keys, shows the
// line flying off.
void on_hand_off_started(App& app);
// The Capture page asks to be closed: at the end of a hand-off (`hand_off_end`), or because the
// user dismissed it. The end of a hand-off that a later show took over hides nothing.
void on_capture_closed(App& app, bool hand_off_end);
// The hide sequence: save position, leave all workspaces, return focus, hide, guard.
void hide_capture(App& app);
void guard_main_window(App& app);
void show_main(App& app);

}  // namespace mirelle
