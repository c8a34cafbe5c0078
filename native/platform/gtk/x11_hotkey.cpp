#include "platform/gtk/x11_hotkey.h"

#include <X11/XKBlib.h>
#include <X11/XF86keysym.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

#include "platform/gtk/owned.h"
#include "platform/gtk/x11_keyboard.h"

#include <string>
#include <utility>

namespace mirelle::gtk {

// Letters, digits and function keys are computed from keysyms that run in sequence: "KeyQ" is 16
// past XK_a, which is XK_q, and "F12" is 11 past XK_F1. Other names are looked up in the table,
// and an unknown one gives NoSymbol, which grab turns into a failure.
KeySym keysym_for(const std::string& key) {
  if (key.size() == 4 && key.starts_with("Key")) return XK_a + (key[3] - 'A');
  if (key.size() == 6 && key.starts_with("Digit")) return XK_0 + (key[5] - '0');
  if (key.size() == 7 && key.starts_with("Numpad") && key[6] >= '0' && key[6] <= '9') return XK_KP_0 + (key[6] - '0');
  if (key.size() >= 2 && key[0] == 'F' && key[1] >= '1' && key[1] <= '9') return XK_F1 + (std::stoi(key.substr(1)) - 1);
  static const std::pair<const char*, KeySym> named[] = {
      {"Space", XK_space},         {"Enter", XK_Return},          {"Tab", XK_Tab},
      {"Escape", XK_Escape},       {"Backspace", XK_BackSpace},   {"Delete", XK_Delete},
      {"Insert", XK_Insert},       {"Home", XK_Home},             {"End", XK_End},
      {"PageUp", XK_Page_Up},      {"PageDown", XK_Page_Down},    {"ArrowUp", XK_Up},
      {"ArrowDown", XK_Down},      {"ArrowLeft", XK_Left},        {"ArrowRight", XK_Right},
      {"Comma", XK_comma},         {"Period", XK_period},         {"Slash", XK_slash},
      {"Semicolon", XK_semicolon}, {"Quote", XK_apostrophe},      {"BracketLeft", XK_bracketleft},
      {"BracketRight", XK_bracketright}, {"Backslash", XK_backslash}, {"Backquote", XK_grave},
      {"Minus", XK_minus},         {"Equal", XK_equal},           {"NumpadAdd", XK_KP_Add},
      {"NumpadSubtract", XK_KP_Subtract}, {"NumpadMultiply", XK_KP_Multiply},
      {"NumpadDivide", XK_KP_Divide}, {"NumpadDecimal", XK_KP_Decimal}, {"NumpadEnter", XK_KP_Enter},
      {"AudioVolumeUp", XF86XK_AudioRaiseVolume}, {"AudioVolumeDown", XF86XK_AudioLowerVolume},
      {"AudioVolumeMute", XF86XK_AudioMute}, {"MediaPlayPause", XF86XK_AudioPlay},
      {"MediaStop", XF86XK_AudioStop}, {"MediaTrackNext", XF86XK_AudioNext},
      {"MediaTrackPrevious", XF86XK_AudioPrev}, {"PrintScreen", XK_Print},
      {"ScrollLock", XK_Scroll_Lock}, {"Pause", XK_Pause},          {"CapsLock", XK_Caps_Lock},
  };
  for (const auto& [name, sym] : named) {
    if (key == name) return sym;
  }
  return NoSymbol;
}

X11Hotkeys::X11Hotkeys(Display* display) : display_(display), root_(DefaultRootWindow(display)) {
  // Which modifier bit these locks use depends on the keyboard mapping, so it is looked up; 0
  // means the lock has no bit. A later change of the mapping is not picked up.
  num_lock_ = modifier_mask_for(XK_Num_Lock);
  scroll_lock_ = modifier_mask_for(XK_Scroll_Lock);
  // Holding the keys then sends one press and one release instead of a press/release pair per
  // repeat, so a held combination toggles once.
  XkbSetDetectableAutoRepeat(display_, True, nullptr);
  // The grabs are made on the root window, so their events are reported there.
  gdk_window_add_filter(gdk_get_default_root_window(), reinterpret_cast<GdkFilterFunc>(&X11Hotkeys::filter), this);
}

X11Hotkeys::~X11Hotkeys() {
  // GDK finds the filter by function and data together, so both must be the same as in the
  // constructor. Left in place, it would call into a destroyed object.
  gdk_window_remove_filter(gdk_get_default_root_window(), reinterpret_cast<GdkFilterFunc>(&X11Hotkeys::filter), this);
}

unsigned int X11Hotkeys::modifier_mask_for(KeySym keysym) const {
  KeyCode code = XKeysymToKeycode(display_, keysym);
  // Unused slots of the modifier map hold 0, so searching for code 0 would match one of them and
  // return a wrong modifier.
  if (code == 0) return 0;
  XModifierKeymap* map = XGetModifierMapping(display_);
  unsigned int mask = 0;
  for (int mod = 0; mod < 8 && mask == 0; ++mod) {
    for (int k = 0; k < map->max_keypermod; ++k) {
      // The map is one flat array with max_keypermod slots per modifier. With 4 slots, a match at
      // index 16 is modifier 4, so the mask is 1 << 4, or Mod2Mask.
      if (map->modifiermap[mod * map->max_keypermod + k] == code) {
        mask = 1u << mod;
        break;
      }
    }
  }
  XFreeModifiermap(map);
  return mask;
}

Failure X11Hotkeys::grab(const Combination& combination, std::function<void(KeyState)> handler) {
  KeySym sym = keysym_for(combination.key);
  KeyCode keycode = sym == NoSymbol ? 0 : XKeysymToKeycode(display_, sym);
  if (keycode == 0) return "no key on this keyboard produces " + combination.key;

  unsigned int mods = 0;
  if (combination.modifiers & mod_shift) mods |= ShiftMask;
  if (combination.modifiers & mod_control) mods |= ControlMask;
  if (combination.modifiers & mod_alt) mods |= Mod1Mask;
  if (combination.modifiers & mod_super) {
    unsigned int super = modifier_mask_for(XK_Super_L);
    mods |= super ? super : Mod4Mask;
  }

  // A grab matches the modifier state exactly, so Caps Lock, Num Lock and Scroll Lock each need
  // a variant of their own.
  std::vector<unsigned int> variants;
  const unsigned int locks[] = {LockMask, num_lock_, scroll_lock_};
  for (unsigned int combo = 0; combo < 8; ++combo) {
    unsigned int extra = 0;
    for (int bit = 0; bit < 3; ++bit) {
      if (combo & (1u << bit)) extra |= locks[bit];
    }
    unsigned int variant = mods | extra;
    bool seen = false;
    for (unsigned int v : variants) seen |= v == variant;
    if (!seen) variants.push_back(variant);
  }

  XErrorTrap trap(display_);
  // Synchronous keyboard mode: the press freezes the keyboard, so keys typed right after the
  // hotkey wait in the server instead of reaching the application behind.
  for (unsigned int variant : variants) XGrabKey(display_, keycode, variant, root_, False, GrabModeAsync, GrabModeSync);
  XSync(display_, False);
  int error = trap.end();
  if (error != 0) {
    ungrab(keycode, variants);
    if (error == BadAccess) return std::string("the combination is already grabbed by another application (BadAccess)");
    char text[128] = {};
    XGetErrorText(display_, error, text, sizeof text);
    return std::string("X server refused the grab: ") + text;
  }
  for (unsigned int variant : variants) grabs_.push_back({keycode, variant, handler});
  return std::nullopt;
}

std::optional<std::chrono::milliseconds> X11Hotkeys::repeat_delay_of_pressed_key() const {
  return repeat_delay_of(display_, press_keycode_);
}

void X11Hotkeys::release_keyboard() {
  XAllowEvents(display_, AsyncKeyboard, CurrentTime);
  // Without the flush the request could wait in Xlib's output buffer while the keyboard stays
  // frozen for the whole desktop.
  XFlush(display_);
}

void X11Hotkeys::ungrab(KeyCode keycode, const std::vector<unsigned int>& variants) {
  XErrorTrap trap(display_);
  for (unsigned int variant : variants) XUngrabKey(display_, keycode, variant, root_);
  XSync(display_, False);
}

void X11Hotkeys::ungrab_all() {
  XErrorTrap trap(display_);
  for (const Grab& g : grabs_) XUngrabKey(display_, g.keycode, g.modifiers, root_);
  XSync(display_, False);
  grabs_.clear();
}

int X11Hotkeys::filter(void* xevent, void*, void* self) {
  return static_cast<X11Hotkeys*>(self)->handle(static_cast<XEvent*>(xevent));
}

// Events that belong to no grab go on to GDK; those that match one are removed. A press has to
// match the modifiers exactly, but with pointer button bits masked out, so a held mouse button
// does not spoil the match.
int X11Hotkeys::handle(XEvent* event) {
  if (event->type != KeyPress && event->type != KeyRelease) return GDK_FILTER_CONTINUE;
  const XKeyEvent& key = event->xkey;
  for (Grab& g : grabs_) {
    if (g.keycode != key.keycode) continue;
    // A release counts whatever modifiers are still down: the user may let go of Shift first.
    if (event->type == KeyPress && (key.state & (ShiftMask | ControlMask | Mod1Mask | Mod2Mask | Mod3Mask | Mod4Mask | Mod5Mask | LockMask)) !=
        g.modifiers) {
      continue;
    }
    // Copied: the handler may replace the grabs (and so this vector) while it runs.
    auto handler = g.handler;
    if (event->type == KeyPress) {
      // A second press before the release does not reach the handler, which could otherwise thaw
      // the keyboard, so that is done here.
      if (g.held) {
        release_keyboard();
        return GDK_FILTER_REMOVE;
      }
      // Marked on all entries, since a lock key may change during the hold and a repeat would then
      // match another variant. It also means that other combinations are ignored until the
      // release. Done before the handler runs, because that may replace the entries.
      for (Grab& other : grabs_) other.held = true;
      press_time_ = key.time;
      press_keycode_ = static_cast<KeyCode>(key.keycode);
      handler(KeyState::pressed);
    } else {
      // The first entry with this keycode may not be the variant that was pressed, so the mark is
      // cleared on all of them.
      for (Grab& other : grabs_) other.held = false;
      handler(KeyState::released);
    }
    return GDK_FILTER_REMOVE;
  }
  return GDK_FILTER_CONTINUE;
}

}  // namespace mirelle::gtk
