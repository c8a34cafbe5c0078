/*
 * Finds the application in front, checks whether a process has windows, and asks for one to be
 * activated, all through properties the window manager keeps on the root window. frontmost records
 * the active window of each pid in last_window_, and activate prefers that window later. These
 * entry points set an XErrorTrap first, because a window can vanish between being listed and being
 * queried; pid_of and clients set none and rely on their caller's.
 */
#include "platform/gtk/x11_focus.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>
#include <gdk/gdkx.h>

#include <string>
#include <vector>

#include "platform/gtk/owned.h"

namespace mirelle::gtk {
namespace {

// Empty when the property is missing or has another type or format. At most 4096 values are read.
std::vector<unsigned long> read_cardinals(Display* d, Window w, Atom property, Atom type) {
  Atom actual_type;
  int format;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> out;
  if (XGetWindowProperty(d, w, property, 0, 4096, False, type, &actual_type, &format, &count, &remaining, &data) ==
          Success &&
      data != nullptr) {
    if (actual_type == type && format == 32) {
      // Xlib hands back format 32 data as an array of longs, even where a long is 64 bits wide.
      const auto* values = reinterpret_cast<const unsigned long*>(data);
      out.assign(values, values + count);
    }
    XFree(data);
  }
  return out;
}

}  // namespace

X11Focus::X11Focus(Display* display) : display_(display), root_(DefaultRootWindow(display)) {
  net_active_window_ = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
  net_wm_pid_ = XInternAtom(display_, "_NET_WM_PID", False);
  net_client_list_stacking_ = XInternAtom(display_, "_NET_CLIENT_LIST_STACKING", False);
  net_client_list_ = XInternAtom(display_, "_NET_CLIENT_LIST", False);
  net_wm_name_ = XInternAtom(display_, "_NET_WM_NAME", False);
  utf8_string_ = XInternAtom(display_, "UTF8_STRING", False);
}

std::optional<std::int32_t> X11Focus::pid_of(Window window) {
  auto pid = read_cardinals(display_, window, net_wm_pid_, XA_CARDINAL);
  if (!pid.empty() && pid[0] > 0) return static_cast<std::int32_t>(pid[0]);
  // Clients that do not set _NET_WM_PID (plain Xlib and Xt programs): ask the server which
  // local process owns the window.
  int event_base, error_base;
  if (!XResQueryExtension(display_, &event_base, &error_base)) return std::nullopt;
  XResClientIdSpec spec{window, XRES_CLIENT_ID_PID_MASK};
  long count = 0;
  XResClientIdValue* values = nullptr;
  std::optional<std::int32_t> found;
  if (XResQueryClientIds(display_, 1, &spec, &count, &values) == Success) {
    for (long i = 0; i < count && !found; ++i) {
      pid_t p = XResGetClientPid(&values[i]);
      if (p > 0) found = static_cast<std::int32_t>(p);
    }
    XResClientIdsDestroy(count, values);
  }
  return found;
}

std::vector<Window> X11Focus::clients() {
  auto list = read_cardinals(display_, root_, net_client_list_stacking_, XA_WINDOW);
  // This list is in mapping order, not stacking order, so the last match in activate is then the
  // most recently mapped window.
  if (list.empty()) list = read_cardinals(display_, root_, net_client_list_, XA_WINDOW);
  return {list.begin(), list.end()};
}

std::optional<RunningApp> X11Focus::frontmost() {
  XErrorTrap trap(display_);
  auto active = read_cardinals(display_, root_, net_active_window_, XA_WINDOW);
  // A window manager may write None here when no window is active.
  if (active.empty() || active[0] == None) return std::nullopt;
  Window window = active[0];
  auto pid = pid_of(window);
  if (!pid) return std::nullopt;

  std::string name;
  XClassHint hint{};
  if (XGetClassHint(display_, window, &hint)) {
    if (hint.res_class) name = hint.res_class;
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
  }
  last_window_[*pid] = window;
  return RunningApp{*pid, name};
}

// Means the pid owns a listed window; a process without one counts as not running.
bool X11Focus::running(std::int32_t pid) {
  XErrorTrap trap(display_);
  for (Window w : clients()) {
    if (pid_of(w) == pid) return true;
  }
  return false;
}

bool X11Focus::activate(std::int32_t pid, Time time) {
  XErrorTrap trap(display_);
  auto list = clients();
  Window target = None;
  // The remembered window wins only if it is still listed for this pid. If the pid owns A and C in
  // the list A, B, C, a remembered A is chosen; with nothing remembered it is C.
  auto remembered = last_window_.find(pid);
  for (Window w : list) {
    if (pid_of(w) != pid) continue;
    if (remembered != last_window_.end() && w == remembered->second) {
      target = w;
      break;
    }
    target = w;  // the list runs bottom to top: the last match is the topmost
  }
  if (target == None) return false;

  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = target;
  event.xclient.message_type = net_active_window_;
  event.xclient.format = 32;
  event.xclient.data.l[0] = 2;  // source: a pager, which window managers do not treat as focus stealing
  event.xclient.data.l[1] = static_cast<long>(time);
  event.xclient.data.l[2] = 0;
  // The request goes to the root window with these masks so that the window manager receives it.
  // True means it was sent, not that the window came forward.
  Status sent = XSendEvent(display_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(display_);
  return sent != 0;
}

}  // namespace mirelle::gtk
