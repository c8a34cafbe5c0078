#pragma once
// Which application is in front and how to bring one back, through the window manager's EWMH
// properties.

#include <X11/Xlib.h>

#include <map>
#include <optional>

#include "platform/platform.h"

namespace mirelle::gtk {

class X11Focus {
 public:
  explicit X11Focus(Display* display);

  std::optional<RunningApp> frontmost();
  bool running(std::int32_t pid);
  bool activate(std::int32_t pid, Time time);

 private:
  std::optional<std::int32_t> pid_of(Window window);
  std::vector<Window> clients();

  Display* display_;
  Window root_;
  Atom net_active_window_, net_wm_pid_, net_client_list_stacking_, net_client_list_, net_wm_name_, utf8_string_;
  // The window each application had in front when it was last seen, so that exactly that
  // window gets focus back.
  std::map<std::int32_t, Window> last_window_;
};

}  // namespace mirelle::gtk
