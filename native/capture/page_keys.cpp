#include "capture/page_keys.h"

#include <algorithm>

namespace mirelle {
namespace {
// Server times are 32-bit milliseconds that wrap: compared by their difference they stay ordered
// across a wrap.
std::int32_t since(std::uint32_t time, std::uint32_t reference) {
  return static_cast<std::int32_t>(time - reference);
}
}  // namespace

bool PageKeys::seen(std::uint32_t server_time, std::uint16_t keycode) const {
  if (passed_ == 0) return false;
  auto after_newest = since(server_time, newest_time_);
  if (after_newest != 0) return after_newest < 0;
  return std::find(keys_at_newest_.begin(), keys_at_newest_.end(), keycode) != keys_at_newest_.end();
}

bool PageKeys::pass(std::uint32_t server_time, std::uint16_t keycode) {
  if (seen(server_time, keycode)) return false;
  if (passed_ == 0 || server_time != newest_time_) keys_at_newest_.clear();
  newest_time_ = server_time;
  keys_at_newest_.push_back(keycode);
  ++passed_;
  return true;
}

void PageKeys::restart() {
  newest_time_ = 0;
  keys_at_newest_.clear();
  passed_ = 0;
}

}  // namespace mirelle
