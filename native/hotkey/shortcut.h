#pragma once
// The one system-wide hotkey: register_shortcut replaces whatever is registered.

#include <chrono>
#include <optional>
#include <string>

#include "app/app.h"

namespace mirelle {

struct Registration {
  bool understood = true;         // false: the text named no combination; the default was registered
  std::optional<std::string> failure;  // the desktop refused the combination
  bool ok() const { return understood && !failure; }
};

// May be called from any thread; the registration itself runs on the main thread and this call
// waits for it. The outcome goes to the native log.
Registration register_shortcut(App& app, const std::string& text);

// For a page's zorv:hotkey-changed: registers, then answers with zorv:hotkey-registered, so that
// the Settings row can refuse a combination the desktop will not give it.
void register_shortcut_for_page(App& app, const std::string& text);

// {"accelerator": text, "ok": bool, "error": null | "unknown" | the desktop's description}
std::string registration_payload(const std::string& text, const Registration& outcome);

// zorv:hotkey-pause: while the Settings row records a new combination the current one is let go,
// so that pressing it (the default, say) reaches the row. The next zorv:hotkey-changed takes
// over; should none come within `resume_after`, the combination from before comes back.
void register_recorder_listener(App& app, std::chrono::milliseconds resume_after = std::chrono::seconds(60));

// What a press of the registered combination does.
void on_hotkey(App& app, KeyState state);

}  // namespace mirelle
