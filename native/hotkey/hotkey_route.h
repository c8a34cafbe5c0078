#pragma once
// The way the system-wide combination reaches the shell in this session, chosen once at start,
// and what the Settings row is told about it:
//   zorv:hotkey-path-get  <- page, no payload
//   zorv:hotkey-path      -> pages, {"path": "x11" | "portal" | "command", "why": text,
//                            "command": the toggle command, "bound": text | null}
// "bound" is what the desktop says it bound (portal only; null before it has answered, "" when
// the user left the shortcut without keys). It is sent again whenever the desktop's answer changes.

#include <optional>
#include <string>

#include "app/app.h"
#include "hotkey/hotkey_path.h"

namespace mirelle {

// Before the first register_shortcut: asks the platform what the session offers, chooses, tells
// the platform, logs the choice and its reason, and answers the pages from then on.
HotkeyPathChoice start_hotkey_route(App& app);

std::string hotkey_path_payload(const HotkeyPathChoice& choice, const std::string& command,
                                const std::optional<std::string>& bound);

}  // namespace mirelle
