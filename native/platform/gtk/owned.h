#pragma once
// Ownership of what GLib, GObject and Xlib hand out: references, errors, signal connections and
// X error traps end with the scope that took them, early returns included.

#include <glib-object.h>

// The X error trap is there for code built against GDK (on X11); plain GLib code gets the rest.
#if __has_include(<gdk/gdk.h>)
#include <gdk/gdk.h>
#endif
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <memory>
#include <utility>

namespace mirelle::gtk {

template <auto Free>
struct FreeWith {
  template <typename T>
  void operator()(T* p) const {
    if (p) Free(p);
  }
};

// A pointer freed by `Free` (g_bytes_unref, g_uri_unref, g_free…).
template <typename T, auto Free>
using Owned = std::unique_ptr<T, FreeWith<Free>>;

// One reference to a GObject: adopts a reference the caller was given (a _new function).
template <typename T>
using GObjectPtr = Owned<T, &g_object_unref>;

using GCharPtr = Owned<char, &g_free>;

// The GError a call may set: pass out(); freed when the slot goes.
class GErrorSlot {
 public:
  GErrorSlot() = default;
  GErrorSlot(const GErrorSlot&) = delete;
  GErrorSlot& operator=(const GErrorSlot&) = delete;
  ~GErrorSlot() { g_clear_error(&error_); }

  GError** out() {
    g_clear_error(&error_);
    return &error_;
  }
  GError* get() const { return error_; }
  explicit operator bool() const { return error_ != nullptr; }
  const char* message(const char* otherwise = "unknown error") const {
    return error_ && error_->message ? error_->message : otherwise;
  }

 private:
  GError* error_ = nullptr;
};

// A signal handler that is disconnected when this goes, unless its object has gone first (the
// object is watched through a weak reference, so it is never touched after finalization).
class SignalConnection {
 public:
  SignalConnection() = default;
  SignalConnection(gpointer instance, gulong id) : id_(id) {
    if (instance && id) {
      object_.reset(new GWeakRef);
      g_weak_ref_init(object_.get(), instance);
    }
  }
  SignalConnection(SignalConnection&& other) noexcept
      : object_(std::move(other.object_)), id_(std::exchange(other.id_, 0)) {}
  SignalConnection& operator=(SignalConnection&& other) noexcept {
    if (this != &other) {
      disconnect();
      object_ = std::move(other.object_);
      id_ = std::exchange(other.id_, 0);
    }
    return *this;
  }
  SignalConnection(const SignalConnection&) = delete;
  SignalConnection& operator=(const SignalConnection&) = delete;
  ~SignalConnection() { disconnect(); }

  void disconnect() {
    if (!object_) return;
    if (gpointer instance = g_weak_ref_get(object_.get())) {
      if (g_signal_handler_is_connected(instance, id_)) g_signal_handler_disconnect(instance, id_);
      g_object_unref(instance);
    }
    g_weak_ref_clear(object_.get());
    object_.reset();
    id_ = 0;
  }

 private:
  std::unique_ptr<GWeakRef> object_;
  gulong id_ = 0;
};

// g_signal_connect_data whose connection is owned by the caller.
inline SignalConnection connect_signal(gpointer instance, const char* signal, GCallback handler, gpointer data,
                                       GClosureNotify destroy_data = nullptr) {
  return {instance, g_signal_connect_data(instance, signal, handler, data, destroy_data, GConnectFlags(0))};
}

#ifdef GDK_WINDOWING_X11
// X errors raised meanwhile are caught instead of ending the program. end() waits for the
// server's answers and says which error came first (0: none); without it they are ignored.
class XErrorTrap {
 public:
  explicit XErrorTrap(Display* x) : XErrorTrap(gdk_x11_lookup_xdisplay(x)) {}
  explicit XErrorTrap(GdkDisplay* display) : display_(display) { gdk_x11_display_error_trap_push(display_); }
  XErrorTrap(const XErrorTrap&) = delete;
  XErrorTrap& operator=(const XErrorTrap&) = delete;
  ~XErrorTrap() {
    if (!ended_) gdk_x11_display_error_trap_pop_ignored(display_);
  }

  int end() {
    if (ended_) return 0;
    ended_ = true;
    return gdk_x11_display_error_trap_pop(display_);
  }

 private:
  GdkDisplay* display_;
  bool ended_ = false;
};
#endif

}  // namespace mirelle::gtk
