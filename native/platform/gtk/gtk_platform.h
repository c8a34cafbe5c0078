#pragma once
// The platform seam on Linux: GTK windows with WebKit views, X11 hotkey and focus (or the
// desktop's shortcut portal on Wayland), the tray.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "app/config.h"
#include "capture/page_keys.h"
#include "hotkey/key_hold.h"
#include "platform/gtk/clipboard.h"
#include "platform/gtk/notifications.h"
#include "platform/gtk/owned.h"
#include "platform/gtk/portal_shortcuts.h"
#include "platform/gtk/x11_focus.h"
#include "platform/gtk/x11_hotkey.h"
#include "platform/platform.h"

namespace mirelle::gtk {

class GtkPlatform : public Platform {
 public:
  GtkPlatform(GtkApplication* application, Env env);
  ~GtkPlatform() override;

  // Builds both windows from the window table and loads their pages. Main is shown.
  bool create_windows();
  bool any_window_visible();
  // The status the process ends with once the event loop has stopped.
  int exit_status() const { return exit_status_; }
  // Called for a close request of a window; returns whether the close is cancelled.
  void set_close_handler(std::function<void(std::string_view label)> handler) { on_close_ = std::move(handler); }
  // Whether an icon of ours is on a panel now (a tray item a host shows, or an embedded status icon).
  bool tray_icon_shown();
  // The launcher's activation token (X11 startup notification id) for the next window focused:
  // the window manager lets that window take the focus, and the launcher's feedback ends.
  void use_activation_token(std::string token);
  // Where the tray's icon is (empty: in the icon theme); none leaves the tray without an image.
  void set_tray_icon_dir(std::optional<std::string> dir) { tray_icon_dir_ = std::move(dir); }

  bool has_window(std::string_view label) override;
  std::optional<bool> is_visible(std::string_view label) override;
  bool show(std::string_view label) override;
  bool hide(std::string_view label) override;
  bool focus(std::string_view label) override;
  bool unminimize(std::string_view label) override;
  bool set_visible_on_all_workspaces(std::string_view label, bool on) override;
  bool set_focusable(std::string_view label, bool focusable) override;
  bool activation_raises_all_windows() override { return false; }
  std::optional<Position> outer_position(std::string_view label) override;
  bool move(std::string_view label, Position position) override;
  std::optional<std::vector<Monitor>> monitors() override;
  bool post(std::function<void()> task) override;
  bool on_main_thread() override;
  std::chrono::steady_clock::time_point now() override;
  void post_after(std::chrono::milliseconds delay, std::function<void()> task) override;
  bool emit_after_input(std::string_view label, std::string_view name, std::string_view payload_json) override;
  void end_key_hold() override;
  void emit(std::string_view name, std::string_view payload_json) override;
  void listen(std::string name, std::function<void(std::string_view)> listener) override;
  void unregister_all_hotkeys() override;
  Failure register_hotkey(const Combination& combination, std::function<void(KeyState)> handler) override;
  SessionOffers session_offers() override;
  void use_hotkey_path(HotkeyPath path) override;
  void on_desktop_binding(std::function<void(std::string)> on_bound) override;
  std::string toggle_command() override;
  std::optional<RunningApp> frontmost_application() override;
  bool application_running(std::int32_t pid) override;
  bool activate_application(std::int32_t pid) override;
  std::int32_t own_pid() override;
  Failure create_tray(const std::vector<TrayItem>& items, std::function<void(std::string_view)> on_item) override;
  bool send_notice(const Notice& notice) override { return notices_.send(notice); }
  void withdraw_notice(std::string_view id) override { notices_.withdraw(id); }
  void on_notice_action(std::function<void(std::string_view, std::string_view)> handler) override {
    notices_.on_action(std::move(handler));
  }
  void watch_clipboard(std::function<void()> on_change) override {
    clipboard_watch_ = gtk::watch_clipboard(std::move(on_change));
  }
  void read_clipboard_text(std::function<void(std::optional<std::string>)> done) override {
    gtk::read_clipboard_text(std::move(done));
  }
  void quit(int status) override;

 private:
  struct ShellWindow {
    GtkPlatform* owner = nullptr;
    std::string label;
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
    // Where the window was when hidden: X window managers place a re-mapped window anew.
    std::optional<Position> hidden_at;
    PageKeys keys;  // handed to the page now shown
    std::string deferred_address;  // the page not yet asked for (a window hidden at start)
    // The window's and view's handlers reach the platform: they go with it.
    std::vector<SignalConnection> connections;
  };
  ShellWindow* find(std::string_view label);
  void deliver(const std::string& name, const std::string& payload);
  void begin_drag(ShellWindow& w);
  void load_deferred_pages();
  int scale(ShellWindow& w);
  Time server_time(ShellWindow& w);
  // Keys typed after a hotkey press are held until the press has settled (pages it waits for
  // have answered) and the window it focused has the keyboard (see PressHold).
  void hold_keys();
  std::chrono::milliseconds since_press_on_server();
  void let_go_of_press();
  std::function<bool()> focus_the_press_waits_for();
  bool has_x_focus(ShellWindow& w);
  // Keys typed after an Enter in the Capture window wait in the X server until its page has
  // handled that Enter. When the page's answer gives the keyboard away (the window stops taking
  // keys, or hides), they wait on until another window has it, and go there.
  gboolean on_view_key(ShellWindow& w, GdkEventKey* key);
  void hold_after_enter(ShellWindow& w, const GdkEventKey& enter);
  void on_keys_handled(ShellWindow& w, std::uint32_t id);
  void keyboard_given_away(ShellWindow& w);
  bool focus_left_enter_window();
  void end_enter_hold();
  Window xid(ShellWindow& w);
  ShellWindow* window_holding_focus();

  GtkApplication* application_;
  GtkNotices notices_;
  Env env_;
  std::thread::id main_thread_;
  WebKitWebContext* context_ = nullptr;
  std::vector<std::unique_ptr<ShellWindow>> windows_;
  std::multimap<std::string, std::function<void(std::string_view)>> listeners_;
  std::unique_ptr<X11Hotkeys> hotkeys_;
  std::unique_ptr<X11Focus> focus_;
  bool wayland_ = false;  // the windows are on a Wayland display
  HotkeyPath hotkey_path_ = HotkeyPath::x11_grab;
  std::unique_ptr<PortalShortcuts> portal_;
  std::function<void(std::string)> on_desktop_binding_;
  std::function<void(std::string_view)> on_close_;
  std::optional<std::string> tray_icon_dir_;
  std::function<bool()> tray_icon_shown_ = [] { return false; };
  std::string activation_token_;
  std::chrono::steady_clock::time_point activation_token_at_{};
  ShellWindow* focused_by_press_ = nullptr;  // the window focus() was last asked for
  Time held_since_ = CurrentTime;  // the server's time when the held press began to be handled
  guint deferred_load_timeout_ = 0;
  SignalConnection clipboard_watch_;
  int exit_status_ = 0;
  struct EnterHold {
    ShellWindow* window = nullptr;  // none: no hold
    guint16 enter_keycode = 0;
    // Keys the server sent on before the freeze took: none of them reaches the page.
    std::vector<GdkEvent*> stragglers;
    std::vector<guint16> stragglers_down;
  } enter_hold_;
  // Last: their timers stop before anything they reach goes.
  PressHold press_;
  AnswerHold answer_;
};

}  // namespace mirelle::gtk
