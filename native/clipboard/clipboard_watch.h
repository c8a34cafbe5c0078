#pragma once
// 剪贴板感知 and the application blocklist as the shell enforces them. The Main page tells the
// shell the user's choice; in modes "all" and "confirm" text copied in another application (not
// in one of Mirelle's windows, nor while a listed application is in front) goes to the Main page,
// which passes it through its sensitive filter before anything keeps it or offers it (in
// "confirm" as a notification, see notify/memo_notices.h). In mode "off" the clipboard is not
// read at all. Copied text is never written to the log.
//   zorv:shell-preferences   page -> shell, {"clipboard": "confirm" | "all" | "off", "blocklist": [text]}
//   zorv:clipboard-text      shell -> pages, {"text": text, "sourceApp": text}

#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"

namespace mirelle::clipboard {

inline constexpr std::string_view kShellPreferencesEvent = "zorv:shell-preferences";
inline constexpr std::string_view kClipboardTextEvent = "zorv:clipboard-text";

struct Choice {
  std::string mode = "confirm";
  std::vector<std::string> blocklist;  // lower case
};

// Keeps `current` for a payload that is not a record; unknown modes read as "confirm".
Choice parse_choice(std::string_view payload_json, const Choice& current);

// Whether an application of this name is listed (its name contains an entry, ignoring case).
bool blocked(const Choice& choice, std::string_view app_name);

std::string text_payload(std::string_view text, std::string_view source_app);

// Whether copies are read at all under this choice.
bool reads_clipboard(const Choice& choice);

// Listens to the page's choice and watches the clipboard.
void register_listeners(App& app);

// The choice in force (main thread).
const Choice& current_choice();

// Whether the application in front is on the blocklist: then no capture channel works (the
// hotkey, the tray's show item and the clipboard).
bool front_app_blocked(App& app);

}  // namespace mirelle::clipboard
