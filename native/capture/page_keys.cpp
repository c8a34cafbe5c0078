#include "capture/page_keys.h"

namespace mirelle {

bool PageKeys::seen(std::uint32_t server_time, std::uint16_t keycode) const {
  for (const Press& p : recent_) {
    if (p.used && p.time == server_time && p.keycode == keycode) return true;
  }
  return false;
}

bool PageKeys::pass(std::uint32_t server_time, std::uint16_t keycode) {
  if (seen(server_time, keycode)) return false;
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
