#pragma once
// Showing and hiding the Capture window without disturbing the desktop, and keeping the Main
// window from covering the user's work while it happens.

#include "app/app.h"

namespace mirelle {

void toggle_capture(App& app);
// The hide sequence: save position, leave all workspaces, return focus, hide, guard.
void hide_capture(App& app);
void guard_main_window(App& app);
void show_main(App& app);

}  // namespace mirelle
