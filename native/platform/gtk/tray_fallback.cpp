/*
 * Builds GTK menus from a list of TrayItems, hangs them on an XEmbed status icon or on a menu bar
 * inside a window, and shows a notice that a marker file keeps from repeating. Both menus come
 * from menu_of, which ties each entry to the caller's handler; choosing an entry calls that
 * handler with the entry's id. The icon and the window menu do not depend on each other, and each
 * wraps its own handler. GTK must be initialised first, and the calls belong on its main thread.
 */
#include "platform/gtk/tray_fallback.h"

#include <gdk/gdkx.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>

#include "app/config.h"
#include "diag/paths.h"
#include "platform/gtk/icons.h"
#include "platform/gtk/owned.h"

namespace mirelle::gtk {
namespace {

// What one signal connection carries. Each connection holds a share of the handler, so the handler
// outlives the function that made it and goes when the last connection is destroyed.
struct ItemData {
  std::string id;
  std::shared_ptr<std::function<void(std::string_view)>> on_item;
};

// Without `accelerators` the menu has no keyboard shortcuts, which is how the status icon uses it;
// the window menu passes the group it has attached to its window.
GtkWidget* menu_of(const std::vector<TrayItem>& items, const std::shared_ptr<std::function<void(std::string_view)>>& on_item,
                   GtkAccelGroup* accelerators = nullptr) {
  GtkWidget* menu = gtk_menu_new();
  if (accelerators) gtk_menu_set_accel_group(GTK_MENU(menu), accelerators);
  for (const TrayItem& item : items) {
    GtkWidget* entry = gtk_menu_item_new_with_label(item.text.c_str());
    // The match is on the id, not the label, so renaming the entry's text keeps Ctrl+Q, while
    // changing the id drops it.
    if (accelerators && item.id == "quit") {
      gtk_widget_add_accelerator(entry, "activate", accelerators, GDK_KEY_q, GDK_CONTROL_MASK, GTK_ACCEL_VISIBLE);
    }
    g_signal_connect_data(entry, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer user) {
                            auto* d = static_cast<ItemData*>(user);
                            (*d->on_item)(d->id);
                          }),
                          new ItemData{item.id, on_item},
                          +[](gpointer data, GClosure*) { delete static_cast<ItemData*>(data); }, GConnectFlags(0));
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry);
  }
  // GtkMenu shows its entries here but not itself; it stays hidden until it is popped up or opened
  // from the bar.
  gtk_widget_show_all(menu);
  return menu;
}

// None when there is no configuration folder; the notice then cannot be remembered.
std::optional<std::string> notice_marker(const Env& env) {
  auto dir = config_dir(env);
  if (!dir) return std::nullopt;
  return *dir + "/closed-without-tray";
}

}  // namespace

bool xembed_tray_present() {
  GdkDisplay* display = gdk_display_get_default();
  // The X11 calls below are valid only for an X11 display, so a Wayland display or no display at
  // all ends here.
  if (!display || !GDK_IS_X11_DISPLAY(display)) return false;
  GdkScreen* screen = gdk_display_get_default_screen(display);
  Display* x = gdk_x11_display_get_xdisplay(display);
  // The selection is named per screen: screen 0 gives _NET_SYSTEM_TRAY_S0. A tray manager owns it
  // while it runs, so an owner means a tray is there at this moment.
  std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(gdk_x11_screen_get_screen_number(screen));
  Atom selection = XInternAtom(x, name.c_str(), False);
  return XGetSelectionOwner(x, selection) != None;
}

std::optional<std::function<bool()>> create_status_icon(const std::vector<TrayItem>& items,
                                                        std::function<void(std::string_view)> on_item) {
  auto handler = std::make_shared<std::function<void(std::string_view)>>(std::move(on_item));
  // Lives as long as the process, like the indicator.
  GtkWidget* menu = menu_of(items, handler);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  GtkStatusIcon* icon = gtk_status_icon_new();
  if (!icon) return std::nullopt;
  // A themed symbolic icon takes the panel's foreground colour from the tray manager's style.
  GObjectPtr<GIcon> gicon{g_themed_icon_new_with_default_fallbacks(kTrayIconName)};
  gtk_status_icon_set_from_gicon(icon, gicon.get());
  gtk_status_icon_set_tooltip_text(icon, std::string(kProductName).c_str());
  gtk_status_icon_set_title(icon, std::string(kProductName).c_str());
  gtk_status_icon_set_name(icon, std::string(kBundleId).c_str());
  // The button and time are not needed: given a null event, GTK takes the one being handled.
  g_signal_connect(icon, "popup-menu", G_CALLBACK(+[](GtkStatusIcon*, guint, guint, gpointer data) {
                     gtk_menu_popup_at_pointer(GTK_MENU(data), nullptr);
                   }),
                   menu);
  // Activating the icon sends the fixed id "open_main" through the same handler as the menu,
  // whether or not `items` has such an entry.
  g_signal_connect_data(icon, "activate", G_CALLBACK(+[](GtkStatusIcon*, gpointer data) {
                          auto* d = static_cast<ItemData*>(data);
                          (*d->on_item)(d->id);
                        }),
                        new ItemData{"open_main", handler}, +[](gpointer data, GClosure*) { delete static_cast<ItemData*>(data); },
                        GConnectFlags(0));
  gtk_status_icon_set_visible(icon, TRUE);
  G_GNUC_END_IGNORE_DEPRECATIONS
  return [icon] {
    // The captured pointer stays valid because the reference from gtk_status_icon_new is never
    // dropped. The answer is read afresh on each call, as the icon can join or leave a panel.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    return gtk_status_icon_is_embedded(icon) != FALSE;
    G_GNUC_END_IGNORE_DEPRECATIONS
  };
}

// `page` must be the direct child of `window` on entry, since it is removed from there and packed
// into the new box.
void add_window_menu(GtkWindow* window, GtkWidget* page, const std::vector<TrayItem>& items,
                     std::function<void(std::string_view)> on_item) {
  auto handler = std::make_shared<std::function<void(std::string_view)>>(std::move(on_item));
  GtkAccelGroup* accelerators = gtk_accel_group_new();
  // The group has to be on the window for Ctrl+Q to work while the menu is closed.
  gtk_window_add_accel_group(window, accelerators);
  std::vector<TrayItem> entries;
  for (const TrayItem& item : items) {
    if (item.id != "open_main") entries.push_back(item);  // it is the window itself
  }
  GtkWidget* bar = gtk_menu_bar_new();
  GtkWidget* top = gtk_menu_item_new_with_label(std::string(kProductName).c_str());
  gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), menu_of(entries, handler, accelerators));
  gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  // Removing the page drops the window's reference, which may be the last one. This one keeps the
  // page alive until the box holds its own.
  g_object_ref(page);
  gtk_container_remove(GTK_CONTAINER(window), page);
  gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), page, TRUE, TRUE, 0);
  g_object_unref(page);
  gtk_container_add(GTK_CONTAINER(window), box);
  gtk_widget_show_all(box);
  // The keyboard belongs to the page, as it did before the bar came.
  gtk_widget_set_can_focus(bar, FALSE);
  // Focus is recorded by the toplevel, so this waits until the page is back inside the window.
  gtk_widget_grab_focus(page);
  // The page keeps the size the window table gives it; the bar comes on top of it.
  int bar_height = 0, width = 0, height = 0;
  gtk_widget_get_preferred_height(bar, nullptr, &bar_height);
  gtk_window_get_default_size(window, &width, &height);
  // An unset default height is -1 and stays unset. With a height of 720 and a bar of 30, the new
  // default is 750.
  if (height > 0) gtk_window_set_default_size(window, width, height + bar_height);
  // A default size counts only when a window is first shown, so one already on screen is resized
  // too.
  if (gtk_widget_get_visible(GTK_WIDGET(window))) gtk_window_resize(window, width, height + bar_height);
}

// The text names the menu title and Ctrl+Q, so it has to change together with add_window_menu and
// menu_of.
std::string closed_without_tray_text() {
  return "Mirelle 还在后台运行，全局快捷键照常可用。\n"
         "再次打开 Mirelle（从应用列表或运行 mirelle）会回到主窗口；"
         "要退出，用主窗口菜单 Mirelle → 退出（Ctrl+Q），或运行 mirelle --quit。";
}

void explain_closed_without_tray(const Env& env) {
  auto marker = notice_marker(env);
  struct stat st {};
  // Only the marker's existence counts, not its content. Without a marker path the notice appears
  // on each call.
  if (marker && ::stat(marker->c_str(), &st) == 0) return;
  if (marker) {
    // notice_marker put a slash before the file name, so rfind finds one and the cut leaves the
    // folder.
    make_dirs(marker->substr(0, marker->rfind('/')));
    std::ofstream(*marker) << "shown\n";
  }
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GtkDialogFlags(0), GTK_MESSAGE_INFO, GTK_BUTTONS_NONE,
                                             "%s", "主窗口已关闭");
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", closed_without_tray_text().c_str());
  gtk_dialog_add_button(GTK_DIALOG(dialog), "知道了", GTK_RESPONSE_OK);
  gtk_window_set_title(GTK_WINDOW(dialog), std::string(kProductName).c_str());
  // The Main window is hidden by now: the notice stands alone, above the other windows.
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  // No nested main loop runs: the function returns with the dialog open, and any response, closing
  // the window included, destroys it.
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(dialog);
}

}  // namespace mirelle::gtk
