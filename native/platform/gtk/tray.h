#pragma once
// The tray icon, through Ayatana AppIndicator (StatusNotifierItem). Created only when a tray
// host is running on the session bus; without one there is nowhere to show it.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace mirelle::gtk {

bool tray_host_present();

// Builds the indicator and its menu; the handler receives the chosen item's id. `icon_dir` is the
// folder of the symbolic icon (empty: the icon theme has it); none leaves the icon unset.
Failure create_tray_icon(const std::vector<TrayItem>& items, std::function<void(std::string_view)> on_item,
                         const std::optional<std::string>& icon_dir);

}  // namespace mirelle::gtk
