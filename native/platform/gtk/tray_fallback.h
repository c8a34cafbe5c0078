#pragma once
// Ways to reach the shell where no StatusNotifier host shows its tray item: an XEmbed status icon
// where the panel speaks only that older protocol, a menu in the Main window, and a one-time
// word on how to come back when the Main window is closed with no icon anywhere.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtk/gtk.h>

#include "diag/env.h"
#include "platform/platform.h"

namespace mirelle::gtk {

// Whether an XEmbed system tray (a manager owning _NET_SYSTEM_TRAY_S<n>) runs on the screen.
bool xembed_tray_present();

// The status icon with the tray's menu: a left click opens the Main window, the menu comes on a
// right click. The icon follows the panel's colours as symbolic icons do. It appears whenever an
// XEmbed tray runs, also one that starts later. Yields whether it is on a panel right now; none
// when it could not be created.
std::optional<std::function<bool()>> create_status_icon(const std::vector<TrayItem>& items,
                                                        std::function<void(std::string_view)> on_item);

// A menu bar "Mirelle" above the Main window's page with the tray's items (Ctrl+Q quits). The
// page moves into a box under it.
void add_window_menu(GtkWindow* window, GtkWidget* page, const std::vector<TrayItem>& items,
                     std::function<void(std::string_view)> on_item);

// What the one-time notice says, with the accelerator the user reads.
std::string closed_without_tray_text();

// Shows the notice the first time the Main window is closed while no tray icon exists; a marker
// in the configuration folder keeps it from coming again.
void explain_closed_without_tray(const Env& env);

}  // namespace mirelle::gtk
