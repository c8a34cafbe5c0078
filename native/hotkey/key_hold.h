#pragma once
// How long, and until what, the keyboard stays frozen after a hotkey press or an Enter.
//
// While the server holds the keyboard, the hotkey's own key is still down as far as it knows,
// even when the user has long let go. Once the key's autorepeat delay has passed, the server
// makes a repeat press that it queues behind the held release: the key then counts as down for
// good and repeats until pressed again, and the press toggles the window a second time. A hold
// therefore ends a safe margin before the repeat would start.
//
// The freezing itself is the backend's (on X11 a synchronous grab); what is decided here is when
// the keys may flow on. Timers run through the platform seam.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/platform.h"

namespace mirelle {

using std::chrono::milliseconds;

// Time the server needs to act on the release after we ask for it, under load.
inline constexpr milliseconds kRepeatSafetyMargin{150};
// Long enough for a busy window manager to hand over the focus; a window that never gets it
// costs the user this much delay, never keys.
inline constexpr milliseconds kKeysHeldAtMost{1000};
// How often a hold waiting for the focus to move looks again.
inline constexpr milliseconds kFocusPollInterval{5};

// `repeat_delay` is empty when the key does not repeat; `since_press` is the time that has already
// passed on the server's clock since the press. Zero means: do not hold at all.
milliseconds keys_held_at_most(milliseconds at_most, std::optional<milliseconds> repeat_delay, milliseconds since_press);

// One hold at a time: it ends when asked, when a condition comes true, or when its time is up,
// whichever is first; `let_go` then lets the keys flow, once per hold.
class KeyHold {
 public:
  KeyHold(Platform& platform, std::function<void()> let_go, milliseconds poll_every = kFocusPollInterval);
  ~KeyHold();
  KeyHold(const KeyHold&) = delete;
  KeyHold& operator=(const KeyHold&) = delete;

  // Holds from now on (an earlier hold ends first), for `at_most` at the longest.
  void start(milliseconds at_most);
  bool held() const { return held_; }
  // Ends the hold as soon as `arrived` says so: asked now, then every poll interval.
  void end_when(std::function<bool()> arrived);
  void end();

 private:
  void poll_later();

  Platform& platform_;
  std::function<void()> let_go_;
  milliseconds poll_every_;
  bool held_ = false;
  bool polling_ = false;
  std::function<bool()> arrived_;
  std::uint64_t generation_ = 0;  // a timer of an earlier hold finds another number and does nothing
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The keys typed after a hotkey press wait until the press is decided (the pages it asked have
// answered) and the window it focused, if any, has the keyboard.
class PressHold {
 public:
  // `wait_for_focus` is asked once the press is decided: how to tell that the focused window has
  // the keyboard, or nothing when there is no such window to wait for (none was focused, it is
  // hidden, it has the keyboard already).
  PressHold(Platform& platform, std::function<void()> let_go,
            std::function<std::function<bool()>()> wait_for_focus, milliseconds at_most = kKeysHeldAtMost);

  // A press froze the keyboard: holds it, or lets it go at once when its key would repeat too
  // soon. An earlier press's hold ends first.
  void begin(std::optional<milliseconds> repeat_delay, milliseconds since_press);
  bool held() const { return hold_.held(); }
  // The press sent a page an event and waits for its answer (no effect without a hold).
  void wait_for_page();
  // A page the press waited for has answered.
  void page_answered();
  // The press's handler has run: with no page to wait for, the press is decided.
  void press_handled();
  void end() { hold_.end(); }

 private:
  void decided();

  KeyHold hold_;
  std::function<void()> let_go_now_;
  std::function<std::function<bool()>()> wait_for_focus_;
  milliseconds at_most_;
  int waits_ = 0;
};

// The keys typed after an Enter wait until the page has handled that Enter; when its answer gave
// the keyboard away (the window stopped taking keys, or hid), until another window has it.
class AnswerHold {
 public:
  AnswerHold(Platform& platform, std::function<void()> let_go, std::function<bool()> focus_elsewhere);

  // Holds for `at_most` at the longest; the number is the one the page's answer must carry.
  std::uint32_t start(milliseconds at_most);
  bool held() const { return hold_.held(); }
  void page_answered(std::uint32_t id);
  void keyboard_given_away();
  void end() { hold_.end(); }

 private:
  void settle();

  KeyHold hold_;
  std::function<bool()> focus_elsewhere_;
  std::uint32_t id_ = 0;
  bool answered_ = false;
  bool given_away_ = false;
};

}  // namespace mirelle
