#pragma once
// System-wide hotkey through X11 key grabs on the root window.

#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "platform/platform.h"

namespace mirelle::gtk {

class X11Hotkeys {
 public:
  explicit X11Hotkeys(Display* display);
  ~X11Hotkeys();
  X11Hotkeys(const X11Hotkeys&) = delete;
  X11Hotkeys& operator=(const X11Hotkeys&) = delete;

  // On a press the X server holds every later key until release_keyboard(): the press handler
  // decides when the keys may flow on (once the window it brought up has the keyboard).
  Failure grab(const Combination& combination, std::function<void(KeyState)> handler);
  void ungrab_all();
  void release_keyboard();

  // The server time of the press being handled now, and the autorepeat delay of its key (empty
  // when that key does not repeat).
  Time press_time() const { return press_time_; }
  std::optional<std::chrono::milliseconds> repeat_delay_of_pressed_key() const;

 private:
  struct Grab {
    KeyCode keycode;
    unsigned int modifiers;
    std::function<void(KeyState)> handler;
    bool held = false;
  };
  static int filter(void* xevent, void* event, void* self);
  int handle(XEvent* event);
  unsigned int modifier_mask_for(KeySym keysym) const;
  void ungrab(KeyCode keycode, const std::vector<unsigned int>& variants);

  Display* display_;
  Window root_;
  std::vector<Grab> grabs_;
  unsigned int num_lock_ = 0;
  unsigned int scroll_lock_ = 0;
  Time press_time_ = CurrentTime;
  KeyCode press_keycode_ = 0;
};

// The X keysym for a platform-neutral key name ("KeyA", "F5", "Space", ...), or NoSymbol.
KeySym keysym_for(const std::string& key);

}  // namespace mirelle::gtk
