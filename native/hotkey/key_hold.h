#pragma once
// How long the keyboard may stay frozen after a hotkey press.
//
// While the server holds the keyboard, the hotkey's own key is still down as far as it knows,
// even when the user has long let go. Once the key's autorepeat delay has passed, the server
// makes a repeat press that it queues behind the held release: the key then counts as down for
// good and repeats until pressed again, and the press toggles the window a second time. The hold
// therefore ends a safe margin before the repeat would start.

#include <chrono>
#include <optional>

namespace mirelle {

using std::chrono::milliseconds;

// Time the server needs to act on the release after we ask for it, under load.
inline constexpr milliseconds kRepeatSafetyMargin{150};

// `repeat_delay` is empty when the key does not repeat; `since_press` is the time that has already
// passed on the server's clock since the press. Zero means: do not hold at all.
milliseconds keys_held_at_most(milliseconds at_most, std::optional<milliseconds> repeat_delay, milliseconds since_press);

}  // namespace mirelle
