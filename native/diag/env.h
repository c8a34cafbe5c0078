#pragma once
// Environment lookups go through a function so that path rules can be tested without touching
// the process environment.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace mirelle {

using Env = std::function<std::optional<std::string>(const char* name)>;

// The process environment.
Env process_env();

// True when `bytes` is well-formed UTF-8.
bool is_utf8(std::string_view bytes);

}  // namespace mirelle
