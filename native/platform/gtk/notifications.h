#pragma once
// System notifications through GNotification of the shell's GApplication: GLib hands them to the
// desktop's notification service (org.freedesktop.Notifications, or the portal in a sandbox) and
// reports a click or a button back through one application action, "app.notice-action", whose
// parameter names the notification and the action.

#include <gio/gio.h>

#include <functional>
#include <string_view>

#include "platform/gtk/owned.h"
#include "platform/platform.h"

namespace mirelle::gtk {

class GtkNotices {
 public:
  explicit GtkNotices(GApplication* application);
  ~GtkNotices();
  GtkNotices(const GtkNotices&) = delete;
  GtkNotices& operator=(const GtkNotices&) = delete;

  bool send(const Notice& notice);
  void withdraw(std::string_view id);
  void on_action(std::function<void(std::string_view id, std::string_view action)> handler) { handler_ = std::move(handler); }

 private:
  static void activated(GSimpleAction* action, GVariant* parameter, gpointer self);

  GApplication* application_;
  GObjectPtr<GSimpleAction> action_;
  SignalConnection activate_;
  std::function<void(std::string_view, std::string_view)> handler_;
};

}  // namespace mirelle::gtk
