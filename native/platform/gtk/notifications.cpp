/*
 * Shows notices through the application and brings clicks back to one handler. The constructor
 * adds a single action, and send() gives the notice's default click and each button that action
 * with a different (id, action) pair as target. When GLib activates it, activated() unpacks the
 * pair and passes it to the handler.
 */
#include "platform/gtk/notifications.h"

#include <string>

namespace mirelle::gtk {

namespace {

// The action map takes the bare name, while a notification refers to it with the "app." prefix, so
// the two change together.
constexpr const char* kActionName = "notice-action";
constexpr const char* kDetailedAction = "app.notice-action";

// The result is a floating reference, which the notification setters take over; the callers must
// not unref it.
GVariant* target(const std::string& id, const std::string& action) { return g_variant_new("(ss)", id.c_str(), action.c_str()); }

}  // namespace

GtkNotices::GtkNotices(GApplication* application) : application_(application) {
  action_.reset(g_simple_action_new(kActionName, G_VARIANT_TYPE("(ss)")));
  activate_ = connect_signal(action_.get(), "activate", G_CALLBACK(&GtkNotices::activated), this);
  g_action_map_add_action(G_ACTION_MAP(application_), G_ACTION(action_.get()));
}

GtkNotices::~GtkNotices() {
  g_action_map_remove_action(G_ACTION_MAP(application_), kActionName);
  activate_.disconnect();
}

bool GtkNotices::send(const Notice& notice) {
  // GLib sends notifications only for an application registered on the session bus.
  if (!g_application_get_is_registered(application_) || g_application_get_dbus_connection(application_) == nullptr) return false;
  GObjectPtr<GNotification> shown{g_notification_new(notice.title.c_str())};
  if (!notice.body.empty()) g_notification_set_body(shown.get(), notice.body.c_str());
  g_notification_set_default_action_and_target_value(shown.get(), kDetailedAction, target(notice.id, "open"));
  for (const auto& button : notice.buttons)
    g_notification_add_button_with_target_value(shown.get(), button.label.c_str(), kDetailedAction,
                                                target(notice.id, button.action));
  g_application_send_notification(application_, notice.id.c_str(), shown.get());
  return true;
}

void GtkNotices::withdraw(std::string_view id) { g_application_withdraw_notification(application_, std::string(id).c_str()); }

void GtkNotices::activated(GSimpleAction*, GVariant* parameter, gpointer self) {
  auto* notices = static_cast<GtkNotices*>(self);
  if (!parameter || !g_variant_is_of_type(parameter, G_VARIANT_TYPE("(ss)")) || !notices->handler_) return;
  const char* id = nullptr;
  const char* action = nullptr;
  // "&s" borrows from `parameter`, so a handler that keeps either string must copy it.
  g_variant_get(parameter, "(&s&s)", &id, &action);
  notices->handler_(id, action);
}

}  // namespace mirelle::gtk
