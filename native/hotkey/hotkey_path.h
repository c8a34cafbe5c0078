#pragma once
// Which way the system-wide combination reaches the shell, decided from what the session offers:
// - an X11 session: a key grab on the root window (the server hands us the combination whatever
//   window has the keyboard, and can hold the keys typed right after it);
// - a Wayland session whose desktop offers the portal's GlobalShortcuts interface: the desktop
//   binds the combination for us and tells us when it is pressed;
// - a Wayland session without it: no program may watch the keyboard there, so the desktop's own
//   custom shortcut has to run the toggle command.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "hotkey/accelerator.h"

namespace mirelle {

enum class HotkeyPath { x11_grab, portal, command_only };

enum class DisplayKind { x11, wayland, other };

struct SessionOffers {
  DisplayKind display = DisplayKind::x11;  // what the shell's windows are drawn on
  std::string session_type;                // XDG_SESSION_TYPE, empty when unset
  bool wayland_display_set = false;        // WAYLAND_DISPLAY: a compositor runs, even behind XWayland
  // The portal's GlobalShortcuts version; none when the session bus offers no such interface.
  std::optional<std::uint32_t> portal_version;
  std::string portal_missing_reason;  // why none, for the log
};

struct HotkeyPathChoice {
  HotkeyPath path = HotkeyPath::x11_grab;
  std::string why;
};

HotkeyPathChoice choose_hotkey_path(const SessionOffers& offers);

// "portal", "x11" or "command": the names the log and the pages use.
std::string_view hotkey_path_name(HotkeyPath path);

// The combination in the form the desktop's shortcut settings use ("CTRL+SHIFT+space",
// modifiers then the key's keysym name); empty for a key that has no such name.
std::string shortcut_trigger(const Combination& combination);

}  // namespace mirelle
