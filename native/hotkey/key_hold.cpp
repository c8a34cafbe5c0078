#include "hotkey/key_hold.h"

#include <algorithm>

namespace mirelle {

milliseconds keys_held_at_most(milliseconds at_most, std::optional<milliseconds> repeat_delay, milliseconds since_press) {
  if (!repeat_delay) return at_most;
  // A clock that ran backwards (server restart, wrap) tells nothing; count from now.
  since_press = std::max(since_press, milliseconds{0});
  milliseconds left = *repeat_delay - kRepeatSafetyMargin - since_press;
  return std::clamp(left, milliseconds{0}, at_most);
}

}  // namespace mirelle
