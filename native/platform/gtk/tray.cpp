#include "platform/gtk/tray.h"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <memory>
#include <string>

#include "app/config.h"
#include "platform/gtk/icons.h"
#include "platform/gtk/session_bus.h"

namespace mirelle::gtk {
namespace {

struct ItemData {
  std::string id;
  // Shared by the entries of the menu, so not owned here.
  std::function<void(std::string_view)>* on_item;
};

}  // namespace

bool tray_host_present() { return session_bus_name_owned("org.kde.StatusNotifierWatcher"); }

Failure create_tray_icon(const std::vector<TrayItem>& items, std::function<void(std::string_view)> on_item,
                         const std::optional<std::string>& icon_dir) {
  // Lives as long as the process: the indicator and its menu are never torn down.
  auto* handler = new std::function<void(std::string_view)>(std::move(on_item));
  GtkWidget* menu = gtk_menu_new();
  if (!menu) return "the tray menu could not be created";
  for (const TrayItem& item : items) {
    GtkWidget* entry = gtk_menu_item_new_with_label(item.text.c_str());
    // The item owns its data: it goes with the item.
    g_signal_connect_data(entry, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer user) {
                            auto* d = static_cast<ItemData*>(user);
                            (*d->on_item)(d->id);
                          }),
                          new ItemData{item.id, handler}, +[](gpointer data, GClosure*) { delete static_cast<ItemData*>(data); },
                          GConnectFlags(0));
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry);
  }
  gtk_widget_show_all(menu);

  // The monochrome variant of the application icon, so that it reads on light and dark panels.
  AppIndicator* indicator = app_indicator_new(std::string(kBundleId).c_str(), icon_dir ? kTrayIconName : "",
                                              APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  if (!indicator) return "the tray icon could not be created";
  if (icon_dir && !icon_dir->empty()) app_indicator_set_icon_theme_path(indicator, icon_dir->c_str());
  app_indicator_set_title(indicator, std::string(kProductName).c_str());
  app_indicator_set_menu(indicator, GTK_MENU(menu));
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
  return std::nullopt;
}

}  // namespace mirelle::gtk
