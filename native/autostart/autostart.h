#pragma once
// "登录时启动": an autostart entry in $XDG_CONFIG_HOME/autostart (default ~/.config/autostart) that
// starts the shell when the user logs in. The Settings view switches it through two bridge
// events; the shell answers each with the state on disk.
//   zorv:autostart-get   page -> shell, no payload
//   zorv:autostart-set   page -> shell, payload true or false
//   zorv:autostart       shell -> pages, payload {"enabled": bool, "ok": bool}

#include <optional>
#include <string>
#include <string_view>

#include "app/app.h"
#include "diag/env.h"
#include "platform/platform.h"

namespace mirelle::autostart {

// $XDG_CONFIG_HOME/autostart/com.mirelle.app.desktop; none without a home folder.
std::optional<std::string> entry_path(const Env& env);

// One Exec argument, quoted as desktop entries require and escaped as their string values
// require; none for text no desktop entry can hold (control characters, invalid UTF-8).
std::optional<std::string> exec_argument(std::string_view argument);

// The entry that starts `program`; none when the path cannot be written into one.
std::optional<std::string> entry_text(std::string_view program);

bool enabled(const Env& env);

// Writes (atomically) or removes the entry.
Failure set_enabled(const Env& env, bool on, std::string_view program);

// The payload of zorv:autostart.
std::string state_payload(bool enabled, bool ok);

// Listens to zorv:autostart-get and zorv:autostart-set; `program` is the shell's own path.
void register_listeners(App& app, std::string program);

}  // namespace mirelle::autostart
