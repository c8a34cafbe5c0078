/*
 * Maps what a session offers to one way of receiving the hotkey, with a reason fit for the log,
 * and translates a combination into the desktop's shortcut notation. The choice depends on nothing
 * but its argument, so the same offers give the same path. The notation comes from fixed rules for
 * letters, digits and function keys, with a table for the remaining keys.
 */
#include "hotkey/hotkey_path.h"

#include <utility>

namespace mirelle {

namespace {

// Any one sign is enough. A shell drawn through XWayland has an X11 display, and only the other
// two fields can reveal the compositor behind it.
bool is_wayland_session(const SessionOffers& s) {
  return s.display == DisplayKind::wayland || s.session_type == "wayland" || s.wayland_display_set;
}

std::string portal_missing(const SessionOffers& s) {
  return s.portal_missing_reason.empty() ? std::string("the desktop offers no GlobalShortcuts portal")
                                         : "no GlobalShortcuts portal: " + s.portal_missing_reason;
}

}  // namespace

// The order of the tests decides. A pure X11 session takes the grab even if a portal exists. An
// X11 display with wayland_display_set goes on to the portal, or to the toggle command when
// portal_version is empty. The portal test does not ask for Wayland, so a display of kind other
// can use it too.
HotkeyPathChoice choose_hotkey_path(const SessionOffers& s) {
  const bool wayland = is_wayland_session(s);
  if (s.display == DisplayKind::x11 && !wayland) {
    return {HotkeyPath::x11_grab, "an X11 session: the X server hands the combination to a root-window grab"};
  }
  if (s.portal_version) {
    return {HotkeyPath::portal, "the desktop binds the combination through its GlobalShortcuts portal (version " +
                                    std::to_string(*s.portal_version) + ")"};
  }
  if (wayland) {
    std::string where = s.display == DisplayKind::x11 ? "a Wayland session (shell on XWayland, where a grab sees only X windows' keys)"
                                                      : "a Wayland session";
    return {HotkeyPath::command_only,
            where + " and " + portal_missing(s) + ": the desktop's own shortcut must run the toggle command"};
  }
  return {HotkeyPath::command_only, "neither an X11 display nor a portal (" + portal_missing(s) +
                                        "): only the toggle command opens the Capture window"};
}

std::string_view hotkey_path_name(HotkeyPath path) {
  switch (path) {
    case HotkeyPath::x11_grab: return "x11";
    case HotkeyPath::portal: return "portal";
    case HotkeyPath::command_only: return "command";
  }
  // Reached only by a value outside the enumerators; it answers with the path that needs neither
  // grab nor portal.
  return "command";
}

namespace {

// Keysym names (as xkbcommon spells them) of the keys that are not letters, digits or F-keys.
constexpr std::pair<std::string_view, std::string_view> kKeysyms[] = {
    {"Space", "space"},         {"Enter", "Return"},          {"Tab", "Tab"},
    {"Escape", "Escape"},       {"Backspace", "BackSpace"},   {"Delete", "Delete"},
    {"Insert", "Insert"},       {"Home", "Home"},             {"End", "End"},
    {"PageUp", "Page_Up"},      {"PageDown", "Page_Down"},    {"ArrowUp", "Up"},
    {"ArrowDown", "Down"},      {"ArrowLeft", "Left"},        {"ArrowRight", "Right"},
    {"Comma", "comma"},         {"Period", "period"},         {"Slash", "slash"},
    {"Semicolon", "semicolon"}, {"Quote", "apostrophe"},      {"BracketLeft", "bracketleft"},
    {"BracketRight", "bracketright"}, {"Backslash", "backslash"}, {"Backquote", "grave"},
    {"Minus", "minus"},         {"Equal", "equal"},           {"NumpadAdd", "KP_Add"},
    {"NumpadSubtract", "KP_Subtract"}, {"NumpadMultiply", "KP_Multiply"}, {"NumpadDivide", "KP_Divide"},
    {"NumpadDecimal", "KP_Decimal"},   {"NumpadEnter", "KP_Enter"},       {"AudioVolumeUp", "XF86AudioRaiseVolume"},
    {"AudioVolumeDown", "XF86AudioLowerVolume"}, {"AudioVolumeMute", "XF86AudioMute"},
    {"MediaPlayPause", "XF86AudioPlay"}, {"MediaStop", "XF86AudioStop"}, {"MediaTrackNext", "XF86AudioNext"},
    {"MediaTrackPrevious", "XF86AudioPrev"}, {"PrintScreen", "Print"}, {"ScrollLock", "Scroll_Lock"},
    {"Pause", "Pause"},         {"CapsLock", "Caps_Lock"},
};

// "KeyA" becomes "a", "Digit1" becomes "1", "Numpad0" becomes "KP_0" and "F5" stays as it is.
// Names are matched with exact case, and an empty result means the key has no known keysym name.
std::string keysym_name(const std::string& key) {
  if (key.size() == 4 && key.starts_with("Key") && key[3] >= 'A' && key[3] <= 'Z') {
    return std::string(1, static_cast<char>(key[3] - 'A' + 'a'));
  }
  if (key.size() == 6 && key.starts_with("Digit") && key[5] >= '0' && key[5] <= '9') return key.substr(5);
  if (key.size() == 7 && key.starts_with("Numpad") && key[6] >= '0' && key[6] <= '9') return "KP_" + key.substr(6);
  // The lower size bound matters: for a lone "F" the digit search starts at the end, finds nothing
  // and would pass.
  if (key.size() >= 2 && key.size() <= 3 && key[0] == 'F' && key.find_first_not_of("0123456789", 1) == std::string::npos) {
    return key;
  }
  for (const auto& [name, sym] : kKeysyms) {
    if (name == key) return std::string(sym);
  }
  return {};
}

}  // namespace

// Modifiers come out in a fixed order whatever order the user typed them in: modifiers 9 (shift 1
// + super 8) with key "Space" gives "SHIFT+LOGO+space". An unnamed key gives an empty string, not
// a trigger made of modifiers alone.
std::string shortcut_trigger(const Combination& c) {
  std::string key = keysym_name(c.key);
  if (key.empty()) return {};
  std::string out;
  if (c.modifiers & mod_control) out += "CTRL+";
  if (c.modifiers & mod_alt) out += "ALT+";
  if (c.modifiers & mod_shift) out += "SHIFT+";
  if (c.modifiers & mod_super) out += "LOGO+";
  return out + key;
}

}  // namespace mirelle
