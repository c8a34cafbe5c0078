#include "hotkey/key_hold.h"

#include <algorithm>
#include <utility>

namespace mirelle {

milliseconds keys_held_at_most(milliseconds at_most, std::optional<milliseconds> repeat_delay, milliseconds since_press) {
  if (!repeat_delay) return at_most;
  // A clock that ran backwards (server restart, wrap) tells nothing; count from now.
  since_press = std::max(since_press, milliseconds{0});
  milliseconds left = *repeat_delay - kRepeatSafetyMargin - since_press;
  return std::clamp(left, milliseconds{0}, at_most);
}

KeyHold::KeyHold(Platform& platform, std::function<void()> let_go, milliseconds poll_every)
    : platform_(platform), let_go_(std::move(let_go)), poll_every_(poll_every) {}

KeyHold::~KeyHold() { *alive_ = false; }

void KeyHold::start(milliseconds at_most) {
  end();
  held_ = true;
  const std::uint64_t generation = ++generation_;
  platform_.post_after(at_most, [this, alive = alive_, generation] {
    if (*alive && generation == generation_) end();
  });
}

void KeyHold::end_when(std::function<bool()> arrived) {
  if (!held_) return;
  if (arrived()) {
    end();
    return;
  }
  arrived_ = std::move(arrived);
  if (!polling_) poll_later();
}

void KeyHold::poll_later() {
  polling_ = true;
  platform_.post_after(poll_every_, [this, alive = alive_, generation = generation_] {
    if (!*alive || generation != generation_ || !held_) return;
    if (arrived_()) {
      end();
    } else {
      poll_later();
    }
  });
}

void KeyHold::end() {
  if (!held_) return;
  held_ = false;
  polling_ = false;
  arrived_ = nullptr;
  ++generation_;
  let_go_();
}

PressHold::PressHold(Platform& platform, std::function<void()> let_go,
                     std::function<std::function<bool()>()> wait_for_focus, milliseconds at_most)
    : hold_(platform, let_go), wait_for_focus_(std::move(wait_for_focus)), at_most_(at_most) {
  // Kept apart from the hold's own: a press that does not hold lets go without starting one.
  let_go_now_ = std::move(let_go);
}

void PressHold::begin(std::optional<milliseconds> repeat_delay, milliseconds since_press) {
  hold_.end();  // whatever an earlier press still held
  waits_ = 0;
  milliseconds at_most = keys_held_at_most(at_most_, repeat_delay, since_press);
  if (at_most.count() <= 0) {
    let_go_now_();
    return;
  }
  hold_.start(at_most);
}

void PressHold::wait_for_page() {
  if (hold_.held()) ++waits_;
}

void PressHold::page_answered() {
  if (hold_.held() && waits_ > 0 && --waits_ == 0) decided();
}

void PressHold::press_handled() {
  if (waits_ == 0) decided();
}

// GTK's own idea of the active window is no help here: it ignores focus changes while the
// hotkey's grab lasts, and the grab lasts until the held keys are let go.
void PressHold::decided() {
  if (!hold_.held()) return;
  waits_ = 0;
  auto focus_arrived = wait_for_focus_();
  if (!focus_arrived) {
    hold_.end();
    return;
  }
  hold_.end_when(std::move(focus_arrived));
}

AnswerHold::AnswerHold(Platform& platform, std::function<void()> let_go, std::function<bool()> focus_elsewhere)
    : hold_(platform, std::move(let_go)), focus_elsewhere_(std::move(focus_elsewhere)) {}

std::uint32_t AnswerHold::start(milliseconds at_most) {
  if (++id_ == 0) ++id_;
  answered_ = false;
  given_away_ = false;
  hold_.start(at_most);
  return id_;
}

void AnswerHold::page_answered(std::uint32_t id) {
  if (!hold_.held() || id != id_) return;
  answered_ = true;
  settle();
}

void AnswerHold::keyboard_given_away() {
  if (!hold_.held()) return;
  given_away_ = true;
  settle();
}

void AnswerHold::settle() {
  if (!answered_) return;
  if (!given_away_) {
    hold_.end();
    return;
  }
  hold_.end_when(focus_elsewhere_);
}

}  // namespace mirelle
