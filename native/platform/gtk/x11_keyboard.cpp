#include "platform/gtk/x11_keyboard.h"

#include <X11/XKBlib.h>
#include <gdk/gdkx.h>

#include "platform/gtk/owned.h"

namespace mirelle::gtk {
namespace {

// `window` is `ancestor` or lies inside it.
bool inside(Display* display, Window window, Window ancestor) {
  for (int depth = 0; window != None && depth < 16; ++depth) {
    if (window == ancestor) return true;
    Window root = None, parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return false;
    if (children) XFree(children);
    if (parent == root) return false;
    window = parent;
  }
  return false;
}

}  // namespace

bool freeze_keyboard(Display* display, Window grab_window, Time time) {
  XErrorTrap trap(display);
  return XGrabKeyboard(display, grab_window, True, GrabModeAsync, GrabModeSync, time) == GrabSuccess;
}

void ungrab_keyboard(Display* display) {
  XUngrabKeyboard(display, CurrentTime);
  XFlush(display);
}

Window focus_window(Display* display) {
  Window focus = None;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  return focus == PointerRoot ? None : focus;
}

bool focus_inside(Display* display, Window ours) {
  XErrorTrap trap(display);
  return ours != None && inside(display, focus_window(display), ours);
}

bool focus_elsewhere(Display* display, Window ours) {
  XErrorTrap trap(display);
  Window focus = focus_window(display);
  if (focus == None || focus == DefaultRootWindow(display) || inside(display, focus, ours)) return false;
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, focus, &attributes)) return false;
  return attributes.map_state == IsViewable;
}

void pass_key_to(Display* display, Window target, const GdkEventKey& key) {
  XErrorTrap trap(display);
  XEvent event{};
  XKeyEvent& x = event.xkey;
  x.type = key.type == GDK_KEY_PRESS ? KeyPress : KeyRelease;
  x.display = display;
  x.window = target;
  x.root = DefaultRootWindow(display);
  x.subwindow = None;
  x.time = key.time;
  x.x = x.y = x.x_root = x.y_root = 1;
  // The core state: modifiers and buttons in the low bits, the keyboard group above them.
  x.state = (static_cast<unsigned int>(key.state) & 0x1fffu) | (static_cast<unsigned int>(key.group) << 13);
  x.keycode = key.hardware_keycode;
  x.same_screen = True;
  XSendEvent(display, target, True, x.type == KeyPress ? KeyPressMask : KeyReleaseMask, &event);
}

std::optional<std::chrono::milliseconds> repeat_delay_of(Display* display, KeyCode keycode) {
  // Read every time: the user may change the repeat settings while the shell runs.
  XkbDescPtr keyboard = XkbAllocKeyboard();
  if (!keyboard) return std::chrono::milliseconds(0);
  std::optional<std::chrono::milliseconds> delay;
  if (XkbGetControls(display, XkbAllControlsMask, keyboard) == Success && keyboard->ctrls) {
    const XkbControlsRec& c = *keyboard->ctrls;
    bool repeats = (c.enabled_ctrls & XkbRepeatKeysMask) && (c.per_key_repeat[keycode / 8] & (1u << (keycode % 8)));
    if (repeats) delay = std::chrono::milliseconds(c.repeat_delay);
  } else {
    delay = std::chrono::milliseconds(0);  // unknown: assume the worst, never hold
  }
  XkbFreeKeyboard(keyboard, 0, True);
  return delay;
}

}  // namespace mirelle::gtk
