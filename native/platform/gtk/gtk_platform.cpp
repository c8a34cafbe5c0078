#include "platform/gtk/gtk_platform.h"

#include <gdk/gdkx.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "diag/log.h"
#include "hotkey/key_hold.h"
#include "platform/gtk/hotkey_session.h"
#include "platform/linux/posix_host.h"
#include "platform/gtk/page_scripts.h"
#include "platform/gtk/tray.h"
#include "platform/gtk/tray_fallback.h"
#include "platform/gtk/wayland_session.h"
#include "platform/gtk/web_context.h"
#include "platform/gtk/web_view.h"
#include "platform/gtk/x11_keyboard.h"

namespace mirelle::gtk {

namespace {
// A command's window is focused at once, or after its page has answered (a toggle while shown);
// a token not used by then belongs to no window.
constexpr auto kActivationTokenKeptFor = std::chrono::seconds(3);
// How long a page hidden at start waits at most for the shown page to finish loading.
constexpr guint kDeferredPagesWaitMs = 3000;
}  // namespace

GtkPlatform::GtkPlatform(GtkApplication* application, Env env)
    : application_(application),
      notices_(G_APPLICATION(application)),
      env_(std::move(env)),
      main_thread_(std::this_thread::get_id()),
      press_(*this, [this] { let_go_of_press(); }, [this] { return focus_the_press_waits_for(); }),
      answer_(*this, [this] { end_enter_hold(); }, [this] { return focus_left_enter_window(); }) {
  GdkDisplay* display = gdk_display_get_default();
  if (display && GDK_IS_X11_DISPLAY(display)) {
    Display* x = gdk_x11_display_get_xdisplay(display);
    hotkeys_ = std::make_unique<X11Hotkeys>(x);
    focus_ = std::make_unique<X11Focus>(x);
  }
  wayland_ = on_wayland(display);
}

GtkPlatform::~GtkPlatform() {
  if (deferred_load_timeout_) g_source_remove(deferred_load_timeout_);
  // The views may outlive the platform their hooks call into.
  for (auto& w : windows_) g_object_set_data(G_OBJECT(w->view), kViewHooksKey, nullptr);
}

bool GtkPlatform::create_windows() {
  context_ = create_web_context(env_);
  if (!context_) return false;
  WebKitWebView* first = nullptr;
  for (const WindowSpec& spec : kWindows) {
    auto w = std::make_unique<ShellWindow>();
    ShellWindow* self = w.get();
    w->owner = this;
    w->label = std::string(spec.label);
    ViewHooks hooks{
        [this](std::string name, std::string payload) { deliver(name, payload); },
        [this, self] { begin_drag(*self); },
        [this, self](std::uint32_t id) { on_keys_handled(*self, id); },
    };
    // Each page has a web process of its own: the Main window stays shown behind the user's
    // work during a capture, and its redraws after each line (the stream's cards moving, on the
    // CPU where there is no GPU) would otherwise keep the Capture page from its keys for up to a
    // second. Sharing one process stays available for measurements.
    w->view = create_web_view(context_, first, env_, spec.transparent, std::move(hooks));
    if (env_("ZORV_SHARED_WEB_PROCESS") && !first) first = w->view;
    // Asked for before the window is built, so the web process starts while the rest is set up.
    // A window hidden at start asks for its page once the shown one has loaded: its script would
    // otherwise compete for the processor with the shown page's first render.
    std::string address = std::string(kAppOrigin) + std::string(spec.page);
    if (spec.visible_at_start) {
      webkit_web_view_load_uri(w->view, address.c_str());
    } else {
      w->deferred_address = address;
    }
    // Runs before the view's own handler, which hands the key to the page.
    auto on_key = +[](GtkWidget*, GdkEventKey* key, gpointer data) -> gboolean {
      auto* target = static_cast<ShellWindow*>(data);
      return target->owner->on_view_key(*target, key);
    };
    w->connections.push_back(connect_signal(w->view, "key-press-event", G_CALLBACK(on_key), self));
    w->connections.push_back(connect_signal(w->view, "key-release-event", G_CALLBACK(on_key), self));
    w->connections.push_back(connect_signal(w->view, "load-changed",
                                            G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                                              if (event == WEBKIT_LOAD_COMMITTED) static_cast<ShellWindow*>(data)->keys.restart();
                                            }),
                                            self));

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    w->window = GTK_WINDOW(window);
    gtk_window_set_application(w->window, application_);
    gtk_window_set_title(w->window, std::string(spec.title).c_str());
    gtk_window_set_default_size(w->window, spec.width, spec.height);
    if (spec.min_width > 0) {
      GdkGeometry hints{};
      hints.min_width = spec.min_width;
      hints.min_height = spec.min_height;
      gtk_window_set_geometry_hints(w->window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    gtk_window_set_decorated(w->window, spec.decorated);
    gtk_window_set_resizable(w->window, spec.resizable);
    gtk_window_set_keep_above(w->window, spec.always_on_top);
    gtk_window_set_skip_taskbar_hint(w->window, spec.skip_taskbar);
    gtk_window_set_skip_pager_hint(w->window, spec.skip_taskbar);
    gtk_window_set_position(w->window, GTK_WIN_POS_CENTER);
    if (spec.transparent) {
      GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window));
      if (rgba) gtk_widget_set_visual(window, rgba);
      gtk_widget_set_app_paintable(window, TRUE);
    }
    auto on_delete = +[](GtkWidget*, GdkEvent*, gpointer user) -> gboolean {
      auto* target = static_cast<ShellWindow*>(user);
      if (target->owner->on_close_) target->owner->on_close_(target->label);
      return TRUE;  // never destroyed: a close only hides
    };
    w->connections.push_back(connect_signal(window, "delete-event", G_CALLBACK(on_delete), self));
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(w->view));
    gtk_widget_show(GTK_WIDGET(w->view));
    gtk_widget_realize(window);

    if (spec.visible_at_start) {
      w->connections.push_back(connect_signal(w->view, "load-changed",
                                              G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                                                if (event == WEBKIT_LOAD_FINISHED) static_cast<GtkPlatform*>(data)->load_deferred_pages();
                                              }),
                                              this));
      gtk_window_present(w->window);
    }
    windows_.push_back(std::move(w));
  }
  // Should the shown page never finish loading, the hidden ones do not wait for it for long.
  deferred_load_timeout_ = g_timeout_add(kDeferredPagesWaitMs, +[](gpointer data) -> gboolean {
    auto* self = static_cast<GtkPlatform*>(data);
    self->deferred_load_timeout_ = 0;
    self->load_deferred_pages();
    return G_SOURCE_REMOVE;
  }, this);
  return true;
}

// Reached from the shown page's finished load, the timeout or an early show, whichever comes
// first. Clearing each address makes further calls do nothing.
void GtkPlatform::load_deferred_pages() {
  for (auto& w : windows_) {
    if (w->deferred_address.empty()) continue;
    webkit_web_view_load_uri(w->view, w->deferred_address.c_str());
    w->deferred_address.clear();
  }
  if (deferred_load_timeout_) g_source_remove(deferred_load_timeout_);
  deferred_load_timeout_ = 0;
}

GtkPlatform::ShellWindow* GtkPlatform::find(std::string_view label) {
  for (auto& w : windows_) {
    if (w->label == label) return w.get();
  }
  return nullptr;
}

bool GtkPlatform::any_window_visible() {
  for (auto& w : windows_) {
    if (gtk_widget_get_visible(GTK_WIDGET(w->window))) return true;
  }
  return false;
}

bool GtkPlatform::has_window(std::string_view label) { return find(label) != nullptr; }

std::optional<bool> GtkPlatform::is_visible(std::string_view label) {
  auto* w = find(label);
  if (!w) return std::nullopt;
  return gtk_widget_get_visible(GTK_WIDGET(w->window)) != FALSE;
}

int GtkPlatform::scale(ShellWindow& w) { return std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(w.window))); }

// Asks the X server for its current time, which costs a round trip. The fallback,
// GDK_CURRENT_TIME, stands for no known time.
Time GtkPlatform::server_time(ShellWindow& w) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.window));
  return gdk && GDK_IS_X11_WINDOW(gdk) ? gdk_x11_get_server_time(gdk) : GDK_CURRENT_TIME;
}

bool GtkPlatform::show(std::string_view label) {
  auto* w = find(label);
  if (!w) return false;
  // The window manager may place a window anew when it is shown again, so the remembered position
  // is requested first.
  if (!gtk_widget_get_visible(GTK_WIDGET(w->window)) && w->hidden_at) {
    int s = scale(*w);
    gtk_window_move(w->window, w->hidden_at->x / s, w->hidden_at->y / s);
  }
  // Shown before the shown page has loaded (a hotkey pressed at once): its page is wanted now.
  if (!w->deferred_address.empty()) load_deferred_pages();
  gtk_widget_show(GTK_WIDGET(w->window));
  return true;
}

bool GtkPlatform::hide(std::string_view label) {
  auto* w = find(label);
  if (!w) return false;
  if (gtk_widget_get_visible(GTK_WIDGET(w->window))) w->hidden_at = outer_position(label);
  gtk_widget_hide(GTK_WIDGET(w->window));
  keyboard_given_away(*w);
  return true;
}

bool GtkPlatform::focus(std::string_view label) {
  auto* w = find(label);
  if (!w) return false;
  // During a press the server time read when the hold began is as good and costs no round trip.
  Time when = press_.held() && held_since_ != CurrentTime ? held_since_ : server_time(*w);
  // Brought up for a launcher: its token goes on the window (it carries the launch's time, and
  // ends the launcher's busy feedback).
  std::string token = std::exchange(activation_token_, {});
  if (!token.empty() && now() - activation_token_at_ < kActivationTokenKeptFor) {
    if (wayland_) {
      use_wayland_activation_token(gtk_widget_get_display(GTK_WIDGET(w->window)), token);
    } else {
      gtk_window_set_startup_id(w->window, token.c_str());
    }
  }
  gtk_window_present_with_time(w->window, static_cast<guint32>(when));
  focused_by_press_ = w;
  return true;
}

void GtkPlatform::use_activation_token(std::string token) {
  activation_token_ = std::move(token);
  activation_token_at_ = now();
}

bool GtkPlatform::unminimize(std::string_view label) {
  auto* w = find(label);
  if (!w) return false;
  gtk_window_deiconify(w->window);
  return true;
}

bool GtkPlatform::set_visible_on_all_workspaces(std::string_view label, bool on) {
  auto* w = find(label);
  if (!w) return false;
  if (on) {
    gtk_window_stick(w->window);
  } else {
    gtk_window_unstick(w->window);
  }
  return true;
}

bool GtkPlatform::set_focusable(std::string_view label, bool focusable) {
  auto* w = find(label);
  if (!w) return false;
  // The window manager gives the window no focus any more (WM_HINTS input false), clicks on it
  // included; the focus it has now goes wherever the caller sends it next. A Wayland compositor
  // takes the keyboard from the window only when the caller hides it or presents another of
  // ours, which is what the caller does next when nothing else can be activated.
  gtk_window_set_accept_focus(w->window, focusable);
  if (!focusable) keyboard_given_away(*w);
  return true;
}

std::optional<Position> GtkPlatform::outer_position(std::string_view label) {
  auto* w = find(label);
  if (!w) return std::nullopt;
  if (wayland_) {
    log_wayland_refusal(WaylandRefusal::window_position);
    return std::nullopt;
  }
  if (!gtk_widget_get_visible(GTK_WIDGET(w->window)) && w->hidden_at) return w->hidden_at;
  int x = 0, y = 0;
  gtk_window_get_position(w->window, &x, &y);
  int s = scale(*w);
  return Position{x * s, y * s};
}

bool GtkPlatform::move(std::string_view label, Position position) {
  auto* w = find(label);
  if (!w) return false;
  if (wayland_) {
    log_wayland_refusal(WaylandRefusal::window_position);
    return false;
  }
  int s = scale(*w);
  gtk_window_move(w->window, position.x / s, position.y / s);
  if (!gtk_widget_get_visible(GTK_WIDGET(w->window))) w->hidden_at = position;
  return true;
}

std::optional<std::vector<Monitor>> GtkPlatform::monitors() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return std::nullopt;
  std::vector<Monitor> out;
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    int s = std::max(1, gdk_monitor_get_scale_factor(monitor));
    // Each monitor is scaled by its own factor, giving physical pixels like outer_position.
    out.push_back({area.x * s, area.y * s, area.width * s, area.height * s});
  }
  return out;
}

// Runs the task on the main loop's default context and may be called from any thread. On the
// thread that owns the context GLib runs it at once, before post returns, so do not hold a lock
// that the task needs.
bool GtkPlatform::post(std::function<void()> task) {
  auto* heap = new std::function<void()>(std::move(task));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  return true;
}

bool GtkPlatform::on_main_thread() { return std::this_thread::get_id() == main_thread_; }

std::chrono::steady_clock::time_point GtkPlatform::now() { return std::chrono::steady_clock::now(); }

void GtkPlatform::deliver(const std::string& name, const std::string& payload) {
  // The listeners are copied before the first one runs, so one that registers another cannot
  // disturb the walk over the map.
  std::vector<std::function<void(std::string_view)>> matching;
  auto [begin, end] = listeners_.equal_range(name);
  for (auto it = begin; it != end; ++it) matching.push_back(it->second);
  for (auto& listener : matching) listener(payload);
  for (auto& w : windows_) deliver_event(w->view, name, payload);
}

void GtkPlatform::emit(std::string_view name, std::string_view payload_json) {
  std::string n(name), p(payload_json);
  if (on_main_thread()) {
    deliver(n, p);
  } else {
    // The strings are captured by value, because the caller's views may be gone when the task
    // runs.
    post([this, n, p] { deliver(n, p); });
  }
}

// Takes no lock, so call it on the main thread, where emit has deliver read the same map.
void GtkPlatform::listen(std::string name, std::function<void(std::string_view)> listener) {
  listeners_.emplace(std::move(name), std::move(listener));
}

void GtkPlatform::begin_drag(ShellWindow& w) {
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return;
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  // Button 1 is assumed to be the one held down; the coordinates are the pointer's current
  // position on the screen.
  gtk_window_begin_move_drag(w.window, 1, x, y, GDK_CURRENT_TIME);
}

void GtkPlatform::unregister_all_hotkeys() {
  if (portal_) portal_->release();
  if (hotkeys_) hotkeys_->ungrab_all();
}

Failure GtkPlatform::register_hotkey(const Combination& combination, std::function<void(KeyState)> handler) {
  if (hotkey_path_ == HotkeyPath::portal && portal_) {
    // The desktop answers later with what it bound; the keys typed after a press are not ours
    // to hold there.
    portal_->bind(shortcut_trigger(combination), std::move(handler));
    return std::nullopt;
  }
  if (hotkey_path_ == HotkeyPath::command_only) {
    return "this desktop lets only its own keyboard settings bind keys: bind a shortcut there that runs " + toggle_command();
  }
  if (!hotkeys_) return "global hotkeys need an X11 display";
  return hotkeys_->grab(combination, [this, handler = std::move(handler)](KeyState state) {
    if (state == KeyState::released) {
      handler(state);
      return;
    }
    hold_keys();
    handler(state);
    press_.press_handled();
  });
}

void GtkPlatform::hold_keys() {
  press_.end();  // whatever an earlier press still held
  held_since_ = CurrentTime;
  focused_by_press_ = nullptr;
  auto since = since_press_on_server();
  press_.begin(hotkeys_->repeat_delay_of_pressed_key(), since);
  app_log(std::string("[keys] hotkey press: ") + (press_.held() ? "keys held" : "keys not held") +
          (enter_hold_.window ? " (an Enter hold runs)" : ""));
}

// Server timestamps are 32-bit milliseconds that wrap; the difference stays right across a wrap.
std::chrono::milliseconds GtkPlatform::since_press_on_server() {
  Time pressed = hotkeys_->press_time();
  if (pressed == CurrentTime || windows_.empty()) return std::chrono::milliseconds(0);
  Time now = server_time(*windows_.front());
  held_since_ = now;
  if (now == CurrentTime) return std::chrono::milliseconds(0);
  // A press at 4294967290 and a current time of 10 give 16 ms. A negative result is raised to zero
  // by keys_held_at_most.
  auto elapsed = static_cast<std::int32_t>(static_cast<std::uint32_t>(now) - static_cast<std::uint32_t>(pressed));
  return std::chrono::milliseconds(elapsed);
}

void GtkPlatform::let_go_of_press() {
  app_log("[keys] hotkey press: keys let go");
  held_since_ = CurrentTime;
  if (hotkeys_) hotkeys_->release_keyboard();
}

std::function<bool()> GtkPlatform::focus_the_press_waits_for() {
  ShellWindow* w = std::exchange(focused_by_press_, nullptr);
  if (!w || !gtk_widget_get_visible(GTK_WIDGET(w->window)) || has_x_focus(*w)) return {};
  return [this, w] { return has_x_focus(*w); };
}

bool GtkPlatform::has_x_focus(ShellWindow& w) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.window));
  if (!gdk || !GDK_IS_X11_WINDOW(gdk)) return false;
  return focus_inside(GDK_WINDOW_XDISPLAY(gdk), GDK_WINDOW_XID(gdk));
}

Window GtkPlatform::xid(ShellWindow& w) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.window));
  return gdk && GDK_IS_X11_WINDOW(gdk) ? GDK_WINDOW_XID(gdk) : None;
}

GtkPlatform::ShellWindow* GtkPlatform::window_holding_focus() {
  for (auto& w : windows_) {
    if (gtk_widget_get_visible(GTK_WIDGET(w->window)) && has_x_focus(*w)) return w.get();
  }
  return nullptr;
}

namespace {
bool is_enter(const GdkEventKey& key) {
  return key.keyval == GDK_KEY_Return || key.keyval == GDK_KEY_KP_Enter || key.keyval == GDK_KEY_ISO_Enter;
}
}  // namespace

gboolean GtkPlatform::on_view_key(ShellWindow& w, GdkEventKey* key) {
  const bool press = key->type == GDK_KEY_PRESS;
  if (enter_hold_.window == &w) {
    auto& down = enter_hold_.stragglers_down;
    // A press the page has seen (handed back unused) and the release of a key that went down
    // before the Enter take their usual way.
    bool usual = press ? w.keys.seen(key->time, key->hardware_keycode)
                       : std::find(down.begin(), down.end(), key->hardware_keycode) == down.end();
    if (!usual) {
      if (press) down.push_back(key->hardware_keycode);
      enter_hold_.stragglers.push_back(gdk_event_copy(reinterpret_cast<GdkEvent*>(key)));
      return TRUE;
    }
  }
  if (!press) return FALSE;
  bool counted = w.keys.pass(key->time, key->hardware_keycode);
  if (counted && is_enter(*key) && w.label == kCaptureLabel) hold_after_enter(w, *key);
  return FALSE;
}

void GtkPlatform::hold_after_enter(ShellWindow& w, const GdkEventKey& enter) {
  if (enter_hold_.window || press_.held() || !hotkeys_ || !shows_app_page(w.view)) return;
  Window window = xid(w);
  if (window == None) return;
  Display* x = GDK_WINDOW_XDISPLAY(gtk_widget_get_window(GTK_WIDGET(w.window)));
  // The Enter's own autorepeat must not start while the server holds the keys (see key_hold.h).
  Time now = server_time(w);
  auto since = now == CurrentTime ? std::chrono::milliseconds(0)
                                  : std::chrono::milliseconds(static_cast<std::int32_t>(
                                        static_cast<std::uint32_t>(now) - static_cast<std::uint32_t>(enter.time)));
  auto at_most = keys_held_at_most(kKeysHeldAtMost, repeat_delay_of(x, static_cast<KeyCode>(enter.hardware_keycode)), since);
  if (at_most.count() <= 0 || !freeze_keyboard(x, window, enter.time)) return;
  enter_hold_.window = &w;
  enter_hold_.enter_keycode = enter.hardware_keycode;
  std::uint32_t id = answer_.start(at_most);
  app_log("[keys] Enter: keys held");
  request_keys_handled(w.view, id, w.keys.passed());
}

void GtkPlatform::on_keys_handled(ShellWindow& w, std::uint32_t id) {
  if (enter_hold_.window == &w) answer_.page_answered(id);
}

void GtkPlatform::keyboard_given_away(ShellWindow& w) {
  if (enter_hold_.window == &w) answer_.keyboard_given_away();
}

bool GtkPlatform::focus_left_enter_window() {
  ShellWindow* w = enter_hold_.window;
  if (!w) return true;
  return focus_elsewhere(GDK_WINDOW_XDISPLAY(gtk_widget_get_window(GTK_WIDGET(w->window))), xid(*w));
}

void GtkPlatform::end_enter_hold() {
  ShellWindow* w = std::exchange(enter_hold_.window, nullptr);
  if (!w) return;

  Display* x = GDK_WINDOW_XDISPLAY(gtk_widget_get_window(GTK_WIDGET(w->window)));
  // The keys that slipped through before the freeze go first, where the held ones will go.
  std::vector<GdkEvent*> stragglers = std::move(enter_hold_.stragglers);
  enter_hold_.stragglers.clear();
  enter_hold_.stragglers_down.clear();
  ShellWindow* ours = window_holding_focus();
  Window target = ours ? None : focus_window(x);
  app_log("[keys] Enter: keys let go, " + std::to_string(stragglers.size()) + " passed on to " +
          (ours ? ours->label : target != None ? std::string("another client") : std::string("nobody")));
  for (GdkEvent* event : stragglers) {
    if (ours) {
      GdkWindow* to = gtk_widget_get_window(GTK_WIDGET(ours->window));
      if (event->key.window != to) {
        g_object_unref(event->key.window);
        event->key.window = GDK_WINDOW(g_object_ref(to));
      }
      gtk_main_do_event(event);
    } else if (target != None) {
      pass_key_to(x, target, event->key);
    }
    gdk_event_free(event);
  }
  ungrab_keyboard(x);
}

void GtkPlatform::post_after(std::chrono::milliseconds delay, std::function<void()> task) {
  auto* owned = new std::function<void()>(std::move(task));
  // A negative delay is raised to zero; cast to unsigned, -1 would become a wait of more than 49
  // days.
  g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(std::max<std::int64_t>(0, delay.count())),
                     +[](gpointer data) -> gboolean {
                       (*static_cast<std::function<void()>*>(data))();
                       return G_SOURCE_REMOVE;
                     },
                     owned, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

bool GtkPlatform::emit_after_input(std::string_view label, std::string_view name, std::string_view payload_json) {
  auto* w = find(label);
  if (!w || !shows_app_page(w->view)) return false;
  press_.wait_for_page();
  deliver_event(w->view, name, payload_json, w->keys.passed());
  return true;
}

void GtkPlatform::end_key_hold() { press_.page_answered(); }

SessionOffers GtkPlatform::session_offers() {
  return read_session_offers(gdk_display_get_default(), env_, g_application_get_dbus_connection(G_APPLICATION(application_)));
}

void GtkPlatform::use_hotkey_path(HotkeyPath path) {
  hotkey_path_ = path;
  GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(application_));
  if (path != HotkeyPath::portal || !bus || portal_) return;
  portal_ = std::make_unique<PortalShortcuts>(bus, [](const std::string& line) { app_log(line); });
  if (on_desktop_binding_) portal_->on_bound(on_desktop_binding_);
}

void GtkPlatform::on_desktop_binding(std::function<void(std::string)> on_bound) {
  on_desktop_binding_ = std::move(on_bound);
  if (portal_) portal_->on_bound(on_desktop_binding_);
}

std::string GtkPlatform::toggle_command() { return toggle_command_for(service_launch::own_program()); }

std::optional<RunningApp> GtkPlatform::frontmost_application() {
  if (wayland_) {
    // Whether one of ours has the keyboard is all a Wayland client may know.
    for (auto& w : windows_) {
      if (gtk_widget_get_visible(GTK_WIDGET(w->window)) && gtk_window_is_active(w->window)) return RunningApp{own_pid(), "Mirelle"};
    }
    log_wayland_refusal(WaylandRefusal::focus_memory);
    return RunningApp{kUnnamedApplication, ""};
  }
  if (!focus_) return std::nullopt;
  return focus_->frontmost();
}

bool GtkPlatform::application_running(std::int32_t pid) {
  // The own process is known to be running, even without X11.
  if (pid == own_pid()) return true;
  return focus_ && focus_->running(pid);
}

bool GtkPlatform::activate_application(std::int32_t pid) {
  if (!focus_) return false;
  auto* main = find(kMainLabel);
  // The activation carries a fresh server time taken from the main window, or CurrentTime when
  // there is no such window.
  return focus_->activate(pid, main ? server_time(*main) : CurrentTime);
}

std::int32_t GtkPlatform::own_pid() { return static_cast<std::int32_t>(::getpid()); }

Failure GtkPlatform::create_tray(const std::vector<TrayItem>& items, std::function<void(std::string_view)> on_item) {
  if (tray_host_present()) {
    auto failure = create_tray_icon(items, std::move(on_item), tray_icon_dir_);
    if (!failure) tray_icon_shown_ = [] { return true; };
    return failure;
  }
  // No StatusNotifier host: the Main window gets the tray's menu, and an XEmbed panel (now or
  // later) the status icon.
  auto handler = std::make_shared<std::function<void(std::string_view)>>(std::move(on_item));
  auto forward = [handler](std::string_view id) { (*handler)(id); };
  if (auto* main = find(kMainLabel)) add_window_menu(main->window, GTK_WIDGET(main->view), items, forward);
  // An XEmbed tray is an X11 thing: a Wayland panel would never embed the icon.
  if (!wayland_) {
    if (auto shown = create_status_icon(items, forward)) tray_icon_shown_ = std::move(*shown);
  }
  if (!xembed_tray_present()) g_printerr("mirelle: no tray on this desktop; the Main window's menu has 退出\n");
  return std::nullopt;
}

bool GtkPlatform::tray_icon_shown() { return tray_icon_shown_(); }

void GtkPlatform::quit(int status) {
  // Stored before the quit request, so it is in place when the main loop ends.
  exit_status_ = status;
  g_application_quit(G_APPLICATION(application_));
}

}  // namespace mirelle::gtk
