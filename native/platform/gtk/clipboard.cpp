#include "platform/gtk/clipboard.h"

#include <gtk/gtk.h>

namespace mirelle::gtk {

namespace {

void on_owner_change(GtkClipboard*, GdkEvent*, gpointer data) { (*static_cast<std::function<void()>*>(data))(); }

void on_text(GtkClipboard*, const gchar* text, gpointer data) {
  auto* done = static_cast<std::function<void(std::optional<std::string>)>*>(data);
  (*done)(text ? std::optional<std::string>(text) : std::nullopt);
  delete done;
}

}  // namespace

SignalConnection watch_clipboard(std::function<void()> on_change) {
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  if (!clipboard) return {};
  return connect_signal(clipboard, "owner-change", G_CALLBACK(on_owner_change), new std::function<void()>(std::move(on_change)),
                        +[](gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); });
}

void read_clipboard_text(std::function<void(std::optional<std::string>)> done) {
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  if (!clipboard) return done(std::nullopt);
  gtk_clipboard_request_text(clipboard, on_text, new std::function<void(std::optional<std::string>)>(std::move(done)));
}

}  // namespace mirelle::gtk
