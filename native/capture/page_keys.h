#pragma once
// Key presses handed to a window's page, each counted once. The web view gives a key its page
// did not use back to the window, which passes it down again: the same press (same server time,
// same key) seen a second time is not a new one.

#include <array>
#include <cstddef>
#include <cstdint>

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
  struct Press {
    std::uint32_t time = 0;
    std::uint16_t keycode = 0;
    bool used = false;
  };
  // An unused key comes back once the page has answered for it, after at most a few more keys.
  std::array<Press, 32> recent_{};
  std::size_t next_ = 0;
  std::int64_t passed_ = 0;
};

}  // namespace mirelle
