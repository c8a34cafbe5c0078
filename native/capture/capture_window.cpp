#include "capture/capture_window.h"

#include <string>
#include <utility>

#include "app/config.h"
#include "bridge/bridge.h"
#include "capture_pos/capture_pos.h"
#include "clipboard/clipboard_watch.h"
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

// After a hand-off gave the keyboard away, the window takes keys again.
void make_focusable_again(App& app) {
  if (!std::exchange(app.hand_offs.window_passive, false)) return;
  app.platform.set_focusable(kCaptureLabel, true);
}

// The window stays where it is and keeps (or takes back) the keyboard; its page empties and
// focuses the field (told here, unless the page itself chose this). While the window still has
// the keyboard, focus memory is left alone: the application to return to is still the one from
// before the first show. When the commit already gave the keyboard back, the application that
// has it now is the one to return to after this line.
void another_one(App& app, bool tell_page) {
  take_over_hand_offs(app);
  app.log("capture show: another one during hand-off");
  if (app.hand_offs.window_passive) {
    focus::remember(app);
    if (app.hand_offs.handed_back_to) focus::remember_if_none(app, *app.hand_offs.handed_back_to);
    make_focusable_again(app);
  }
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
    if (p.activation_raises_all_windows()) {
      app.log("capture show: temp-hide buried main");
      p.hide(kMainLabel);
      app.flags.main_temp_hidden.store(true, std::memory_order_relaxed);
    } else {
      // Focusing the Capture window brings only that window forward: a Main window lying behind
      // the user's work stays where it is, as the user left it.
      app.log("capture show: buried main left alone");
    }
  }
  app.log(std::string("capture show (main_hidden=") + text(main_hidden) +
          ", temp_hide=" + text(app.flags.main_temp_hidden.load(std::memory_order_relaxed)) + ")");

  take_over_hand_offs(app);
  make_focusable_again(app);  // a close request may have hidden it during a hand-off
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
    make_focusable_again(app);
  }
  guard_main_window(app);
}

namespace {

// The line is on its way: the keyboard goes back now rather than when the motion ends, so that
// keys typed right after Enter reach the application the user goes back to. The window stays up
// without taking keys until the page says its hand-off ended.
void hand_back_keyboard(App& app) {
  Platform& p = app.platform;
  CaptureHandOffs& h = app.hand_offs;
  if (h.window_passive || !p.is_visible(kCaptureLabel).value_or(false)) return;
  // A window that keeps taking keys would take them back: the keyboard returns when it hides.
  if (!p.set_focusable(kCaptureLabel, false)) return;
  h.window_passive = true;
  h.handed_back_to = focus::restore(app);
  if (h.handed_back_to) return;
  // The Main window was in front at the show: it gets the keyboard back.
  if (focus::self_frontmost(app) && p.is_visible(kMainLabel).value_or(false) && p.focus(kMainLabel)) return;
  // Nobody to hand the keyboard to: the window goes now and the desktop decides, as it would at
  // the end of the motion.
  app.log("capture hand-off: nothing to return the keyboard to -> hide at once");
  hide_capture(app);
}

}  // namespace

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
  if (h.running.size() > h.superseded || h.window_passive) {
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
    if (clipboard::front_app_blocked(app)) {
      app.log("capture show: a blocklisted application is in front; nothing shown");
      p.end_key_hold();
      return;
    }
    show_capture(app);
    return;
  }
  // The commit gave the keyboard back already: the page has taken its Enter, and the keys typed
  // since went to the application in front, so there is nothing in its key stream to wait for.
  // The press asks for the field. Under load the page's answer could come after the keys held
  // for the field had to be let go.
  if (app.hand_offs.window_passive) {
    another_one(app, /*tell_page=*/true);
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
  if (press == 0 || t.waiting_press != press) {  // decided already, or a later press waits
    app.log("capture toggle: the page answered press " + std::to_string(press) + " too late");
    return;
  }
  t.waiting_press = 0;
  Platform& p = app.platform;
  if (!p.is_visible(kCaptureLabel).value_or(false)) {
    // The line that flew off when the press came ended its hand-off first and hid the window;
    // the press still asked for the field. Hidden for any other reason with no line flying: left so.
    if (another) {
      app.log("capture toggle: hidden before the page answered another one -> show");
      show_capture(app);
    } else {
      app.log("capture toggle: hidden before the page answered; left hidden");
    }
  } else if (another) {
    another_one(app, /*tell_page=*/false);
  } else if (app.hand_offs.window_passive) {
    // The page's hand-off ended just before the press, but the window has not hidden yet and the
    // keyboard is already back with the application the press came from: the user asks for the
    // field, not to close a window that no longer has the keys.
    another_one(app, /*tell_page=*/true);
  } else {
    app.log("capture toggle: the page says no line flies -> hide");
    hide_capture(app);
  }
  p.end_key_hold();
}

void on_hand_off_started(App& app) {
  hand_offs(app).running.push_back(app.platform.now());
  // A press waiting for the page's answer fell behind this Enter: it keeps the window, and its
  // keyboard, for the next line.
  if (app.capture_toggle.waiting_press != 0) return;
  hand_back_keyboard(app);
}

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
