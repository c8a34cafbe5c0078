#pragma once
// Key presses handed to a window's page, each counted once. The web view gives a key its page
// did not use back to the window, which passes it down again: the same press (same server time,
// same key) seen a second time is not a new one.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mirelle {

class PageKeys {
 public:
  // A key press on its way to the page; false when it is one already counted.
  bool pass(std::uint32_t server_time, std::uint16_t keycode);
  // The press was handed to the page already (and now comes back unused).
  bool seen(std::uint32_t server_time, std::uint16_t keycode) const;
  // The page started anew: it has taken nothing yet.
  void restart();
  std::int64_t passed() const { return passed_; }

 private:
  // The server hands a window its key presses in the order of their times, so a press from
  // before the newest one counted can only be one coming back. A page far behind the keyboard
  // gives keys back long after they passed, so no window of recent presses would do.
  std::uint32_t newest_time_ = 0;
  std::vector<std::uint16_t> keys_at_newest_;  // several keys can go down in one millisecond
  std::int64_t passed_ = 0;
};

}  // namespace mirelle
