/*
 * Looks for the tray's symbolic SVG in two folders relative to the program, then in the icon theme
 * GTK already knows, and sets the windows' default icon name whichever way that ends.
 */
#include "platform/gtk/icons.h"

#include <gtk/gtk.h>
#include <sys/stat.h>

#include "app/config.h"

namespace mirelle::gtk {

std::optional<std::string> use_app_icons(const std::string& program_dir) {
  const std::string id(kBundleId);
  for (const char* base : {"/../share/icons", "/../../icons"}) {
    std::string icons = program_dir + base;
    std::string symbolic = icons + "/hicolor/symbolic/apps";
    struct stat st {};
    // An empty program_dir would turn both bases into paths from the filesystem root, so it skips
    // them.
    if (program_dir.empty() || ::stat((symbolic + "/" + kTrayIconName + ".svg").c_str(), &st) != 0) continue;
    gtk_icon_theme_append_search_path(gtk_icon_theme_get_default(), icons.c_str());
    gtk_window_set_default_icon_name(id.c_str());
    return symbolic;
  }
  // Not beside the program: the theme may still have it (installed elsewhere).
  gtk_window_set_default_icon_name(id.c_str());
  if (gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), kTrayIconName)) return std::string();
  return std::nullopt;
}

}  // namespace mirelle::gtk
