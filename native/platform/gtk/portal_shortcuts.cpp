/*
 * Keeps one global shortcut bound through a chain of asynchronous portal calls. bind() asks for a
 * session, on_session() binds the shortcut in it, on_bind() then lists what was stored, and
 * report_shortcuts() passes the trigger text on. Each step goes through call(), which leaves a
 * heap-allocated Pending in a shared set until its Response arrives or the call fails. Key presses
 * take another path: on_portal_signal() filters them by session and shortcut id before calling the
 * handler. A generation number ties every answer to the binding that asked for it.
 */
#include "platform/gtk/portal_shortcuts.h"

#include <memory>
#include <set>
#include <utility>

#include "platform/gtk/owned.h"

namespace mirelle::gtk {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kShortcutsInterface = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";
constexpr const char* kSessionInterface = "org.freedesktop.portal.Session";
// Long enough for the bus to start the portal on first use.
constexpr int kProbeTimeoutMs = 5000;
// What the desktop's shortcut settings list the shortcut as.
constexpr const char* kShortcutDescription = "显示速记窗";

using Variant = Owned<GVariant, &g_variant_unref>;
using Error = Owned<GError, &g_error_free>;

// The request object a call with `token` will answer on: the caller's unique name without its
// colon and with dots as underscores.
std::string request_path(GDBusConnection* bus, const std::string& token) {
  // With the unique name ":1.42" and token "mirelle3" the path ends in "/request/1_42/mirelle3".
  std::string sender = g_dbus_connection_get_unique_name(bus);
  if (!sender.empty() && sender.front() == ':') sender.erase(0, 1);
  for (char& c : sender) {
    if (c == '.') c = '_';
  }
  return "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;
}

}  // namespace

// Blocks the calling thread until the portal answers or the probe times out. `why` may be null,
// and is written only on failure.
std::optional<std::uint32_t> portal_shortcuts_version(GDBusConnection* bus, std::string* why) {
  if (!bus) {
    if (why) *why = "no session bus";
    return std::nullopt;
  }
  GError* raw = nullptr;
  Variant reply(g_dbus_connection_call_sync(bus, kPortalName, kPortalPath, "org.freedesktop.DBus.Properties", "Get",
                                            g_variant_new("(ss)", kShortcutsInterface, "version"), G_VARIANT_TYPE("(v)"),
                                            G_DBUS_CALL_FLAGS_NONE, kProbeTimeoutMs, nullptr, &raw));
  // Takes ownership only now, because the call above is what sets `raw`.
  Error error(raw);
  if (!reply) {
    if (why) *why = error ? error->message : "no answer";
    return std::nullopt;
  }
  GVariant* boxed = nullptr;
  g_variant_get(reply.get(), "(v)", &boxed);
  Variant value(boxed);
  // The reply type "(v)" says nothing about what is inside the variant, so the type is checked
  // before the number is read.
  if (!value || !g_variant_is_of_type(value.get(), G_VARIANT_TYPE_UINT32)) {
    if (why) *why = "the portal's GlobalShortcuts version is not a number";
    return std::nullopt;
  }
  return g_variant_get_uint32(value.get());
}

namespace {

// One call waiting for its Response. `done` is dropped (owner gone) when the client goes first.
struct Pending {
  // An identity to compare, never dereferenced. Once it is null, `done` must not run, since the
  // callbacks given to call() capture the client's raw `this`.
  const void* owner;
  std::string path;
  guint subscription = 0;
  std::function<void(std::uint32_t, GVariant*)> done;
};

// The Response signal and the method's reply both carry the same raw Pending pointer and may come
// in either order. Whichever comes second finds the pointer gone from this set and must not
// dereference it.
std::set<Pending*>& live_pendings() {
  static std::set<Pending*> pendings;
  return pendings;
}

// The one place a Pending is freed. It leaves the set before `done` runs, because `done` may start
// the next call and insert another; the delete comes last because `done` lives inside it.
// `results` may be null and is only lent to the callback.
void finish(GDBusConnection* bus, Pending* pending, std::uint32_t response, GVariant* results) {
  g_dbus_connection_signal_unsubscribe(bus, pending->subscription);
  live_pendings().erase(pending);
  if (pending->owner) pending->done(response, results);
  delete pending;
}

void on_response(GDBusConnection* bus, const char*, const char*, const char*, const char*, GVariant* parameters, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  if (!live_pendings().count(pending)) return;
  // A malformed answer is treated as response 2, so the caller still hears of a failure and the
  // Pending is freed.
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) {
    finish(bus, pending, 2, nullptr);
    return;
  }
  std::uint32_t response = 2;
  GVariant* results = nullptr;
  // "@a{sv}" returns a reference of our own, held until finish() has run the callback and dropped
  // below.
  g_variant_get(parameters, "(u@a{sv})", &response, &results);
  finish(bus, pending, response, results);
  g_variant_unref(results);
}

// No destroy notify is given: unsubscribing leaves the Pending alive, which lets on_call_reply()
// move the subscription to another path.
guint subscribe_response(GDBusConnection* bus, Pending* pending) {
  return g_dbus_connection_signal_subscribe(bus, kPortalName, kRequestInterface, "Response", pending->path.c_str(), nullptr,
                                            G_DBUS_SIGNAL_FLAGS_NONE, on_response, pending, nullptr);
}

// Travels with one method call and is freed by its reply. `log` is a copy, so it does not depend
// on the client's member.
struct CallContext {
  Pending* pending;
  std::string method;
  std::function<void(const std::string&)> log;
};

// A successful reply only names the request object, so the Pending stays until the Response comes.
// A failed one means no Response will follow, and finishes it here with response 2.
void on_call_reply(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<CallContext> call(static_cast<CallContext*>(data));
  auto* bus = G_DBUS_CONNECTION(source);
  GError* raw = nullptr;
  Variant reply(g_dbus_connection_call_finish(bus, result, &raw));
  Error error(raw);
  Pending* pending = call->pending;
  if (!live_pendings().count(pending)) return;  // answered already
  if (!reply) {
    if (pending->owner) call->log("[hotkey] portal " + call->method + " failed: " + (error ? error->message : "no answer"));
    finish(bus, pending, 2, nullptr);
    return;
  }
  // A portal older than the token convention answers on a path of its own choosing.
  const char* handle = nullptr;
  // `handle` points into `reply`; it is copied into `path` before `reply` is released.
  g_variant_get(reply.get(), "(&o)", &handle);
  if (handle && pending->path != handle) {
    g_dbus_connection_signal_unsubscribe(bus, pending->subscription);
    pending->path = handle;
    pending->subscription = subscribe_response(bus, pending);
  }
}

}  // namespace

PortalShortcuts::PortalShortcuts(GDBusConnection* bus, Log log) : bus_(G_DBUS_CONNECTION(g_object_ref(bus))), log_(std::move(log)) {
  // With no signal name given, this takes every signal of the interface at the portal's path;
  // on_portal_signal() sorts them by name.
  signals_ = g_dbus_connection_signal_subscribe(bus_, kPortalName, kShortcutsInterface, nullptr, kPortalPath, nullptr,
                                                G_DBUS_SIGNAL_FLAGS_NONE, &PortalShortcuts::on_portal_signal, this, nullptr);
}

// The bus reference goes last, since closing the session and unsubscribing both need it.
PortalShortcuts::~PortalShortcuts() {
  close_session();
  if (signals_) g_dbus_connection_signal_unsubscribe(bus_, signals_);
  // Calls still under way cannot be deleted here, as GDBus holds their pointers. They lose their
  // owner instead, and finish() later frees them without running `done`.
  for (Pending* pending : live_pendings()) {
    if (pending->owner == this) pending->owner = nullptr;
  }
  g_object_unref(bus_);
}

// Counts up before use, so the first token is "mirelle1". Each request needs its own, because its
// answer path is made from it.
std::string PortalShortcuts::next_token() { return "mirelle" + std::to_string(++tokens_); }

// `token` must equal the "handle_token" inside `parameters`, or the subscription waits on the
// wrong path. A floating `parameters` is consumed by the call. The default timeout covers the
// method's reply only; the wait for the Response, which may depend on the user, has no limit.
void PortalShortcuts::call(const char* method, GVariant* parameters, const std::string& token,
                           std::function<void(std::uint32_t, GVariant*)> done) {
  auto* pending = new Pending{this, request_path(bus_, token), 0, std::move(done)};
  live_pendings().insert(pending);
  // Subscribed before the call, so that a quick answer cannot pass us by.
  pending->subscription = subscribe_response(bus_, pending);
  g_dbus_connection_call(bus_, kPortalName, kPortalPath, kShortcutsInterface, method, parameters, G_VARIANT_TYPE("(o)"),
                         G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_call_reply, new CallContext{pending, method, log_});
}

void PortalShortcuts::bind(const std::string& trigger, std::function<void(KeyState)> handler) {
  // Set before the early return, so binding the same trigger after release() brings presses back
  // without a new session.
  handler_ = std::move(handler);
  // The session we have keeps its binding: asking again for the same keys would only make the
  // desktop ask the user again (Plasma opens its shortcut settings for every binding).
  if (session_wanted_ && trigger == trigger_) return;
  // Must come before the assignments below, since it clears `session_wanted_`. It also raises the
  // generation: from 0, closing makes it 1 and the increment below 2, which is what the callback
  // captures.
  close_session();
  trigger_ = trigger;
  session_wanted_ = true;
  const std::uint32_t generation = ++generation_;
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  // Kept in a variable because both the options and call() need it; the session's token is used
  // only once.
  const std::string token = next_token();
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  g_variant_builder_add(&options, "{sv}", "session_handle_token", g_variant_new_string(next_token().c_str()));
  call("CreateSession", g_variant_new("(a{sv})", &options), token,
       [this, generation](std::uint32_t response, GVariant* results) { on_session(generation, response, results); });
}

void PortalShortcuts::on_session(std::uint32_t generation, std::uint32_t response, GVariant* results) {
  // Borrowed from `results`, so it is copied into `session_` before this returns. The lookup
  // accepts any string, hence the object path check: GLib demands a valid path both for the call's
  // target and for an "o" argument.
  const char* session = nullptr;
  const bool created = response == 0 && results && g_variant_lookup(results, "session_handle", "&s", &session) && session &&
                       g_variant_is_object_path(session);
  if (generation != generation_) {
    // A newer binding took over while this session was being made: it is nobody's.
    if (created) {
      g_dbus_connection_call(bus_, kPortalName, session, kSessionInterface, "Close", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                             nullptr, nullptr, nullptr);
    }
    return;
  }
  if (!created) {
    // Cleared so that a later bind() with the same trigger tries again instead of returning early.
    session_wanted_ = false;
    log_("[hotkey] portal CreateSession refused (response " + std::to_string(response) + ")");
    if (on_bound_) on_bound_("");
    return;
  }
  session_ = session;
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&properties, "{sv}", "description", g_variant_new_string(kShortcutDescription));
  // An empty trigger is left out altogether, which leaves the choice of keys to the desktop.
  if (!trigger_.empty()) g_variant_builder_add(&properties, "{sv}", "preferred_trigger", g_variant_new_string(trigger_.c_str()));
  GVariantBuilder shortcuts;
  g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
  g_variant_builder_add(&shortcuts, "(sa{sv})", kPortalShortcutId, &properties);
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  const std::string token = next_token();
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  log_("[hotkey] portal session " + session_ + ": binding " + kPortalShortcutId + " (preferred '" + trigger_ + "')");
  call("BindShortcuts", g_variant_new("(oa(sa{sv})sa{sv})", session_.c_str(), &shortcuts, "", &options), token,
       [this, generation](std::uint32_t response, GVariant* results) { on_bind(generation, response, results); });
}

void PortalShortcuts::on_bind(std::uint32_t generation, std::uint32_t response, GVariant* results) {
  // Nothing to close for a stale answer: the generation changes only along with close_session(),
  // which had `session_` to close by then.
  if (generation != generation_) return;
  if (response != 0) {
    // `session_` stays set after a failure; the next bind() or the destructor closes it.
    session_wanted_ = false;
    log_(response == 1 ? std::string("[hotkey] portal: the user declined the shortcut")
                       : "[hotkey] portal BindShortcuts failed (response " + std::to_string(response) + ")");
    if (on_bound_) on_bound_("");
    return;
  }
  GVariant* shortcuts = results ? g_variant_lookup_value(results, "shortcuts", G_VARIANT_TYPE("a(sa{sv})")) : nullptr;
  if (shortcuts) {
    report_shortcuts(shortcuts);
    g_variant_unref(shortcuts);
  }
  // The stored combination, as the desktop keeps it: the binding's answer may leave it out.
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  const std::string token = next_token();
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  call("ListShortcuts", g_variant_new("(oa{sv})", session_.c_str(), &options), token,
       [this, generation](std::uint32_t response, GVariant* results) {
         // A failure here is silent, and what the binding's own answer reported stands.
         if (generation != generation_ || response != 0 || !results) return;
         GVariant* listed = g_variant_lookup_value(results, "shortcuts", G_VARIANT_TYPE("a(sa{sv})"));
         if (!listed) return;
         report_shortcuts(listed);
         g_variant_unref(listed);
       });
}

// Reports the trigger text of our shortcut, or "" when the list lacks it or gives it no
// description. Other ids are skipped.
void PortalShortcuts::report_shortcuts(GVariant* shortcuts) {
  GVariantIter iter;
  g_variant_iter_init(&iter, shortcuts);
  const char* id = nullptr;
  GVariant* properties = nullptr;
  std::string bound;
  // The loop form releases `properties` at each turn, so `continue` is fine, but a `break` would
  // have to unref it first.
  while (g_variant_iter_loop(&iter, "(&s@a{sv})", &id, &properties)) {
    if (std::string(id) != kPortalShortcutId) continue;
    const char* description = nullptr;
    if (g_variant_lookup(properties, "trigger_description", "&s", &description) && description) bound = description;
  }
  if (on_bound_) on_bound_(bound);
}

// Only the handler goes. The session and trigger stay, which is what lets bind() recognise the
// same keys.
void PortalShortcuts::release() { handler_ = nullptr; }

// If CreateSession is still unanswered, `session_` is empty and there is nothing to close yet; the
// raised generation makes on_session() close that session when it arrives. The Close call is sent
// without waiting for a result.
void PortalShortcuts::close_session() {
  session_wanted_ = false;
  ++generation_;  // answers still on their way belong to the session closed
  if (session_.empty()) return;
  g_dbus_connection_call(bus_, kPortalName, session_.c_str(), kSessionInterface, "Close", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE,
                         -1, nullptr, nullptr, nullptr);
  session_.clear();
}

void PortalShortcuts::on_portal_signal(GDBusConnection*, const char*, const char*, const char*, const char* signal,
                                       GVariant* parameters, gpointer data) {
  auto* self = static_cast<PortalShortcuts*>(data);
  const std::string name = signal;
  // The type is checked before unpacking, because g_variant_get() requires a matching format.
  if (name == "ShortcutsChanged" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(oa(sa{sv}))"))) {
    const char* session = nullptr;
    GVariant* shortcuts = nullptr;
    g_variant_get(parameters, "(&o@a(sa{sv}))", &session, &shortcuts);
    // With no session open `session_` is empty and equals no object path, so the signal is
    // ignored.
    if (self->session_ == session) self->report_shortcuts(shortcuts);
    g_variant_unref(shortcuts);
    return;
  }
  if ((name != "Activated" && name != "Deactivated") || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})"))) return;
  const char* session = nullptr;
  const char* id = nullptr;
  guint64 timestamp = 0;
  GVariant* options = nullptr;
  g_variant_get(parameters, "(&o&st@a{sv})", &session, &id, &timestamp, &options);
  // Unpacked only to complete the format, and released at once; `session` and `id` point into
  // `parameters` and stay valid.
  g_variant_unref(options);
  if (self->session_ != session || std::string(id) != kPortalShortcutId || !self->handler_) return;
  self->handler_(name == "Activated" ? KeyState::pressed : KeyState::released);
}

}  // namespace mirelle::gtk
