#pragma once
// Where the shell keeps its files on Linux, following the XDG base directories; the folder is
// named after the bundle identifier.

#include <optional>
#include <string>

#include "diag/env.h"

namespace mirelle {

// $XDG_CONFIG_HOME/com.mirelle.app, default ~/.config/com.mirelle.app.
std::optional<std::string> config_dir(const Env& env);
// $XDG_DATA_HOME/com.mirelle.app, default ~/.local/share/com.mirelle.app.
std::optional<std::string> data_dir(const Env& env);
// $XDG_CACHE_HOME/com.mirelle.app, default ~/.cache/com.mirelle.app.
std::optional<std::string> cache_dir(const Env& env);
// $XDG_STATE_HOME/com.mirelle.app/mirelle-app.log, default under ~/.local/state. None when HOME
// is unset or not text: the log is then not written at all.
std::optional<std::string> log_file(const Env& env);

// Creates `dir` and its missing parents with mode 0777 (before the umask).
bool make_dirs(const std::string& dir);

}  // namespace mirelle
