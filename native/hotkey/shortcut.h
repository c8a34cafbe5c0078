#pragma once
// The one system-wide hotkey: register_shortcut replaces whatever is registered.

#include <string>

#include "app/app.h"

namespace mirelle {

// May be called from any thread; the registration itself runs on the main thread and this call
// waits for it. The outcome goes to the native log.
void register_shortcut(App& app, const std::string& text);

// What a press of the registered combination does.
void on_hotkey(App& app, KeyState state);

}  // namespace mirelle
