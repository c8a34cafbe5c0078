#pragma once
// Accelerator strings such as "Cmd+Shift+Space": modifier names and one key name joined by "+",
// compared without regard to letter case.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mirelle {

enum Modifier : std::uint8_t {
  mod_shift = 1 << 0,
  mod_control = 1 << 1,
  mod_alt = 1 << 2,
  mod_super = 1 << 3,  // Command on macOS, the Super key on Linux
};

struct Combination {
  std::uint8_t modifiers = 0;
  // Platform-neutral key name: "KeyA", "Digit1", "F5", "Space", "ArrowUp", "Numpad0", ...
  std::string key;
  bool operator==(const Combination&) const = default;
};

inline constexpr std::string_view kDefaultHotkey = "Cmd+Shift+Space";

std::optional<Combination> parse_accelerator(std::string_view text);

}  // namespace mirelle
