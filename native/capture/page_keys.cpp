/*
 * Counts distinct key presses, searching a ring of the last 32 counted ones for repeats.
 */
#include "capture/page_keys.h"

namespace mirelle {

bool PageKeys::pass(std::uint32_t server_time, std::uint16_t keycode) {
  for (const Press& p : recent_) {
    // An unfilled slot must not match time 0 with keycode 0.
    if (p.used && p.time == server_time && p.keycode == keycode) return false;
  }
  recent_[next_] = Press{server_time, keycode, true};
  next_ = (next_ + 1) % recent_.size();
  ++passed_;
  return true;
}

void PageKeys::restart() {
  recent_ = {};
  next_ = 0;
  passed_ = 0;
}

}  // namespace mirelle
