#pragma once
// The application icon for the windows and the tray, from the icon theme: the installed one
// (<prefix>/share/icons beside <prefix>/bin) or, for a build tree, the repository's icons/.

#include <optional>
#include <string>

namespace mirelle::gtk {

// Makes the icon folder beside the program known to GTK and sets the windows' default icon.
// Returns the folder that holds the tray's symbolic icon, when the icons were found.
std::optional<std::string> use_app_icons(const std::string& program_dir);

inline constexpr const char* kTrayIconName = "com.mirelle.app-symbolic";

}  // namespace mirelle::gtk
