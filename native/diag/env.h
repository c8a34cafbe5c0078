#pragma once
// Environment lookups go through a function so that path rules can be tested without touching
// the process environment.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace mirelle {

using Env = std::function<std::optional<std::string>(const char* name)>;

// The process environment, with the former prefix still read (see with_former_prefix).
Env process_env();

// Settings are named ZORV_*; some were named MIRELLE_* before. For one release a ZORV_ name that
// is unset is looked up under its MIRELLE_ name, and `warn` hears once per name that the old one
// was used.
Env with_former_prefix(Env raw, std::function<void(const std::string& message)> warn);

// True when `bytes` is well-formed UTF-8.
bool is_utf8(std::string_view bytes);

}  // namespace mirelle
