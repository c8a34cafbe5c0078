#pragma once
// The seam between the shell's portable logic and the desktop it runs on. The Linux backend in
// platform/gtk implements it with GTK, WebKitGTK and X11; unit tests use a fake.
// Every operation is best-effort: a failure is reported as a value, never thrown.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hotkey/accelerator.h"
#include "hotkey/hotkey_path.h"

namespace mirelle {

struct Position {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const Position&) const = default;
};

// Full monitor area in physical pixels, in the same space as window positions.
struct Monitor {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

struct RunningApp {
  std::int32_t pid = 0;
  std::string name;
  bool operator==(const RunningApp&) const = default;
};

inline constexpr std::int32_t kUnnamedApplication = 0;

struct TrayItem {
  std::string id;
  std::string text;
};

enum class KeyState { pressed, released };

// A system notification. Activating it (a click) reports the action "open"; each button reports
// its own action. `id` replaces an earlier notification with the same id.
struct Notice {
  std::string id;
  std::string title;
  std::string body;
  struct Button {
    std::string action;
    std::string label;
  };
  std::vector<Button> buttons;
};

// Empty on success, else the platform's description of the failure.
using Failure = std::optional<std::string>;

class Platform {
 public:
  virtual ~Platform() = default;

  // Windows, looked up by label. A missing window makes every call fail.
  virtual bool has_window(std::string_view label) = 0;
  virtual std::optional<bool> is_visible(std::string_view label) = 0;
  virtual bool show(std::string_view label) = 0;
  virtual bool hide(std::string_view label) = 0;
  virtual bool focus(std::string_view label) = 0;
  virtual bool unminimize(std::string_view label) = 0;
  virtual bool set_visible_on_all_workspaces(std::string_view label, bool on) = 0;
  // Not focusable: the window stays shown and keeps drawing but no longer takes the keyboard;
  // keys typed to it while the keyboard moves on reach the window that gets it. False when the
  // platform cannot do this (the window then keeps taking keys).
  virtual bool set_focusable(std::string_view label, bool focusable) = 0;
  // Whether focusing one window of this program brings all its visible windows forward (an
  // application-wide activation), so that a window lying behind another application's would
  // come up over the user's work.
  virtual bool activation_raises_all_windows() = 0;
  virtual std::optional<Position> outer_position(std::string_view label) = 0;
  virtual bool move(std::string_view label, Position position) = 0;
  virtual std::optional<std::vector<Monitor>> monitors() = 0;

  // Main thread.
  virtual bool post(std::function<void()> task) = 0;
  virtual bool on_main_thread() = 0;
  virtual std::chrono::steady_clock::time_point now() = 0;

  // Runs `task` on the main thread once `delay` has passed.
  virtual void post_after(std::chrono::milliseconds delay, std::function<void()> task) = 0;

  // Sends a bridge event to the page in window `label` alone, and only once that page has
  // handled every key the window received before this call: a key still on its way to the page
  // is handled first, a key typed after this call comes after the event. While a hotkey press
  // holds the keyboard, the hold lasts until end_key_hold(). False when the window shows no page
  // of ours: nothing was sent.
  virtual bool emit_after_input(std::string_view label, std::string_view name, std::string_view payload_json) = 0;
  // What the hotkey press holding the keyboard does is decided: the keys typed after it flow as
  // soon as the window it focused (if any) has the keyboard.
  virtual void end_key_hold() = 0;

  // Bridge: send an event (payload as JSON text) to every page and native listener; register a
  // native listener that receives the payload's JSON text.
  virtual void emit(std::string_view name, std::string_view payload_json) = 0;
  virtual void listen(std::string name, std::function<void(std::string_view payload_json)> listener) = 0;

  // System-wide hotkey. Main thread only.
  virtual void unregister_all_hotkeys() = 0;
  virtual Failure register_hotkey(const Combination& combination,
                                  std::function<void(KeyState)> handler) = 0;

  // What the session offers for a system-wide combination, asked once at start; the way chosen
  // from it is what register_hotkey uses from then on.
  virtual SessionOffers session_offers() { return {}; }
  virtual void use_hotkey_path(HotkeyPath path) { (void)path; }
  // Where the desktop binds the combination itself: `on_bound` runs on the main thread with the
  // desktop's own description of the keys it bound, at every answer and change ("" for none).
  virtual void on_desktop_binding(std::function<void(std::string bound)> on_bound) { (void)on_bound; }
  // The command a desktop's custom shortcut runs to toggle the Capture window.
  virtual std::string toggle_command() { return "mirelle --toggle-capture"; }

  // Other applications, for focus return.
  // A pid of kUnnamedApplication: another application is in front, but the platform does not say
  // which (a Wayland compositor tells a program only whether one of its own windows has the keyboard).
  virtual std::optional<RunningApp> frontmost_application() = 0;
  virtual bool application_running(std::int32_t pid) = 0;
  virtual bool activate_application(std::int32_t pid) = 0;
  virtual std::int32_t own_pid() = 0;

  // Tray icon with a plain menu; the handler receives the chosen item's id.
  virtual Failure create_tray(const std::vector<TrayItem>& items,
                              std::function<void(std::string_view id)> on_item) = 0;

  // System notifications: shown through the desktop's notification service. The handler receives
  // (notice id, action) on the main thread. A platform without a notification service says false.
  virtual bool send_notice(const Notice& notice) {
    (void)notice;
    return false;
  }
  virtual void withdraw_notice(std::string_view id) { (void)id; }
  virtual void on_notice_action(std::function<void(std::string_view id, std::string_view action)> handler) { (void)handler; }

  // The system clipboard (on X11 the CLIPBOARD selection): `on_change` runs on the main thread
  // whenever another owner takes it, without reading anything; read_clipboard_text asks for its
  // text (none when it holds none). Both do nothing on a platform without one.
  virtual void watch_clipboard(std::function<void()> on_change) { (void)on_change; }
  virtual void read_clipboard_text(std::function<void(std::optional<std::string> text)> done) { done(std::nullopt); }

  // Ends the event loop; the process exits with `status`.
  virtual void quit(int status) = 0;
};

}  // namespace mirelle
