#pragma once
// The desktop's shortcut service, spoken over the session bus: the XDG desktop portal's
// GlobalShortcuts interface. The desktop (not us) owns the keys: we ask it to bind one shortcut,
// "toggle-capture", with the user's combination as the preferred trigger; it answers with what
// it actually bound, and tells us when that is pressed and released.
//
// Every call follows the portal's Request pattern: the reply is a request object, and the result
// comes later as that object's Response signal (0 success, 1 cancelled by the user, 2 other).

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace mirelle::gtk {

inline constexpr const char* kPortalShortcutId = "toggle-capture";

// The interface's version when the session bus offers it; else none, and `why` says what failed.
std::optional<std::uint32_t> portal_shortcuts_version(GDBusConnection* bus, std::string* why);

class PortalShortcuts {
 public:
  using Log = std::function<void(const std::string&)>;
  PortalShortcuts(GDBusConnection* bus, Log log);
  ~PortalShortcuts();
  PortalShortcuts(const PortalShortcuts&) = delete;
  PortalShortcuts& operator=(const PortalShortcuts&) = delete;

  // Replaces the session we had with a new one whose shortcut prefers `trigger` ("CTRL+ALT+k";
  // empty: no preference), unless the one we have already asked for that. The desktop keeps the
  // user's own choice where it has one.
  void bind(const std::string& trigger, std::function<void(KeyState)> handler);
  // Presses are not acted on until the next bind; the desktop keeps the binding meanwhile.
  void release();
  // What the desktop says it bound, at each answer and change ("" when no keys are bound).
  void on_bound(std::function<void(std::string)> handler) { on_bound_ = std::move(handler); }

 private:
  void call(const char* method, GVariant* parameters, const std::string& token,
            std::function<void(std::uint32_t response, GVariant* results)> done);
  void on_session(std::uint32_t generation, std::uint32_t response, GVariant* results);
  void on_bind(std::uint32_t generation, std::uint32_t response, GVariant* results);
  void report_shortcuts(GVariant* shortcuts);
  void close_session();
  std::string next_token();
  static void on_portal_signal(GDBusConnection*, const char* sender, const char* path, const char* interface,
                               const char* signal, GVariant* parameters, gpointer self);

  GDBusConnection* bus_;
  Log log_;
  std::function<void(KeyState)> handler_;
  std::function<void(std::string)> on_bound_;
  std::string trigger_;
  std::string session_;  // object path; empty: none
  bool session_wanted_ = false;  // a session for trigger_ exists or is being made
  std::uint32_t generation_ = 0;  // a newer bind makes the answers of an older one stale
  std::uint32_t tokens_ = 0;
  guint signals_ = 0;
};

}  // namespace mirelle::gtk
