#include "capture/capture_window.h"

#include <string>

#include "app/config.h"
#include "bridge/bridge.h"
#include "capture_pos/capture_pos.h"
#include "focus/focus.h"

namespace mirelle {
namespace {

const char* text(bool value) { return value ? "true" : "false"; }

// A hand-off whose end never came (its page went away) stops counting after this long; a real
// one ends after 700 ms, later only when a hidden page's timers are slowed.
constexpr auto kHandOffForgottenAfter = std::chrono::seconds(10);

CaptureHandOffs& hand_offs(App& app) {
  CaptureHandOffs& h = app.hand_offs;
  auto oldest_kept = app.platform.now() - kHandOffForgottenAfter;
  while (!h.running.empty() && h.running.front() < oldest_kept) {
    h.running.pop_front();
    if (h.superseded > 0) --h.superseded;
  }
  return h;
}

// A show takes over every hand-off running now: the user wants the window, so their ends must
// not hide it.
void take_over_hand_offs(App& app) {
  CaptureHandOffs& h = hand_offs(app);
  h.superseded = h.running.size();
}

// The window stays where it is and keeps (or takes back) the keyboard; its page empties and
// focuses the field (told here, unless the page itself chose this). Focus memory is left alone:
// the application to return to is still the one from before the first show.
void another_one(App& app, bool tell_page) {
  take_over_hand_offs(app);
  app.log("capture show: another one during hand-off");
  app.platform.focus(kCaptureLabel);
  if (tell_page) bridge::emit(app, "zorv:capture-shown", "null");
}

void show_capture(App& app) {
  Platform& p = app.platform;
  bool main_hidden = false;
  if (p.has_window(kMainLabel)) {
    auto visible = p.is_visible(kMainLabel);
    main_hidden = visible.has_value() && !*visible;
  }
  app.flags.main_hidden_at_show.store(main_hidden, std::memory_order_relaxed);

  // Before anything is shown, so that the application remembered is the one the user was in.
  focus::remember(app);

  if (!main_hidden && !focus::self_frontmost(app) && p.has_window(kMainLabel)) {
    app.log("capture show: temp-hide buried main");
    p.hide(kMainLabel);
    app.flags.main_temp_hidden.store(true, std::memory_order_relaxed);
  }
  app.log(std::string("capture show (main_hidden=") + text(main_hidden) +
          ", temp_hide=" + text(app.flags.main_temp_hidden.load(std::memory_order_relaxed)) + ")");

  take_over_hand_offs(app);
  p.set_visible_on_all_workspaces(kCaptureLabel, true);
  p.show(kCaptureLabel);
  p.focus(kCaptureLabel);
  bridge::emit(app, "zorv:capture-shown", "null");
}

}  // namespace

void hide_capture(App& app) {
  Platform& p = app.platform;
  if (p.has_window(kCaptureLabel)) {
    capture_pos::save(app);
    p.set_visible_on_all_workspaces(kCaptureLabel, false);
    focus::restore(app);
    p.hide(kCaptureLabel);
  }
  guard_main_window(app);
}

namespace {

// A page that does not answer (it is loading, or gone) leaves the decision to what the shell
// heard of its hand-offs.
constexpr auto kPageAnswersWithin = std::chrono::milliseconds(2000);

void toggle_now(App& app) {
  Platform& p = app.platform;
  if (!p.has_window(kCaptureLabel)) return;
  if (!p.is_visible(kCaptureLabel).value_or(false)) {
    show_capture(app);
    return;
  }
  const CaptureHandOffs& h = hand_offs(app);
  if (h.running.size() > h.superseded) {
    another_one(app, /*tell_page=*/true);
  } else {
    hide_capture(app);
  }
}

}  // namespace

void toggle_capture(App& app) {
  Platform& p = app.platform;
  if (!p.has_window(kCaptureLabel)) return;
  if (!p.is_visible(kCaptureLabel).value_or(false)) {
    show_capture(app);
    return;
  }
  // An Enter typed just before the press may still be on its way to the page, and the next
  // line's first keys right behind the press. So the page decides, at the point of its key
  // stream where the press came: a hand-off running there means "another one", and the keys
  // after it belong to the new line.
  CaptureToggle& t = app.capture_toggle;
  std::uint32_t press = ++t.last_press;
  if (press == 0) press = ++t.last_press;
  if (!p.emit_after_input(kCaptureLabel, "zorv:capture-toggle", std::to_string(press))) {
    toggle_now(app);
    return;
  }
  t.waiting_press = press;
  p.post_after(kPageAnswersWithin, [&app, press] {
    if (app.capture_toggle.waiting_press != press) return;
    app.capture_toggle.waiting_press = 0;
    app.log("capture toggle: the page did not answer; deciding without it");
    toggle_now(app);
    app.platform.end_key_hold();
  });
}

void on_capture_toggle_answer(App& app, std::uint32_t press, bool another) {
  CaptureToggle& t = app.capture_toggle;
  if (press == 0 || t.waiting_press != press) return;  // decided already, or a later press waits
  t.waiting_press = 0;
  Platform& p = app.platform;
  if (!p.is_visible(kCaptureLabel).value_or(false)) {
    // Hidden meanwhile by something else: leave it so.
  } else if (another) {
    another_one(app, /*tell_page=*/false);
  } else {
    hide_capture(app);
  }
  p.end_key_hold();
}

void on_hand_off_started(App& app) { hand_offs(app).running.push_back(app.platform.now()); }

void on_capture_closed(App& app, bool hand_off_end) {
  if (hand_off_end) {
    CaptureHandOffs& h = hand_offs(app);
    if (!h.running.empty()) h.running.pop_front();
    if (h.superseded > 0) {
      --h.superseded;
      return;
    }
  }
  hide_capture(app);
}

void guard_main_window(App& app) {
  if (app.flags.main_temp_hidden.exchange(false, std::memory_order_relaxed)) {
    app.flags.pending_main_restore.store(true, std::memory_order_relaxed);
    app.log("guard: keep main hidden, restore on next app open");
  }
  if (!app.flags.main_hidden_at_show.load(std::memory_order_relaxed)) return;
  if (!app.platform.has_window(kMainLabel)) return;
  if (app.platform.is_visible(kMainLabel).value_or(false)) {
    app.log("guard: main was raised while capture shown -> re-hide");
    app.platform.hide(kMainLabel);
  }
}

void show_main(App& app) {
  app.flags.pending_main_restore.store(false, std::memory_order_relaxed);
  Platform& p = app.platform;
  if (!p.has_window(kMainLabel)) return;
  p.show(kMainLabel);
  p.unminimize(kMainLabel);
  p.focus(kMainLabel);
}

}  // namespace mirelle
