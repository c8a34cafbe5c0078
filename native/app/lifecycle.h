#pragma once
// What the shell does once its windows exist, and how it answers the tray menu and a second
// start of the program.

#include <string_view>

#include "app/app.h"
#include "platform/platform.h"

namespace mirelle {

// Probes, saved position, tray, hotkey, bridge listeners. A failure aborts the start.
Failure setup(App& app);

// A second start of the program (or a Dock click) while it runs.
void on_reopen(App& app, bool any_window_visible);

void on_tray_item(App& app, std::string_view id);

// The close button (or any close request) of either window only hides it; the process, the tray
// and the hotkey stay.
void on_close_request(App& app, std::string_view label);

}  // namespace mirelle
