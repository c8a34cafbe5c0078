/*
 * Checks the boundary between the pages and the native side, where every payload arrives as JSON
 * text. Some tests feed the parsers directly; others call the listeners that
 * register_native_listeners put into the fake platform. Listeners that touch the capture window
 * only post their work, so those tests call run_posted before they look for the effect. Results
 * are read from the fake's windows, journal and log.
 */
#include "bridge/bridge.h"

#include <gtest/gtest.h>

#include "capture/capture_window.h"
#include "fake_platform.h"
#include "hotkey/shortcut.h"

namespace mirelle::shell_test {
namespace {

TEST(Bridge, EventNameRule) {
  // Letters and digits of any script pass, here Chinese, an Arabic-Indic digit and a Roman
  // numeral, along with - / : and _. Spaces, dots, line breaks, emoji, malformed UTF-8 and the
  // empty name are refused.
  for (const char* name : {"zorv:capture-shown", "zorv:hotkey-changed", "a/b_c-d:e", "速记:显示", "x٣", "Ⅻ"}) {
    EXPECT_TRUE(bridge::is_valid_event_name(name)) << name;
  }
  for (const char* name : {"", "zorv capture", "zorv:capture.shown", "zorv:<x>", "a\nb", "emoji🙂", "\xff"}) {
    EXPECT_FALSE(bridge::is_valid_event_name(name)) << name;
  }
}

TEST(Bridge, HotkeyPayloadMustBeAJsonString) {
  const std::pair<const char*, const char*> cases[] = {
      {R"("Ctrl+Alt+K")", "Ctrl+Alt+K"},
      {R"("")", ""},
      {R"("\u0043md+Q")", "Cmd+Q"},
      {"null", "Cmd+Shift+Space"},
      {"42", "Cmd+Shift+Space"},
      {R"({"accelerator":"Ctrl+K"})", "Cmd+Shift+Space"},
      {R"(["Ctrl+K"])", "Cmd+Shift+Space"},
      {"", "Cmd+Shift+Space"},
      {"Ctrl+K", "Cmd+Shift+Space"},
      {R"("unterminated)", "Cmd+Shift+Space"},
  };
  for (const auto& [payload, text] : cases) EXPECT_EQ(bridge::hotkey_from_payload(payload), text) << payload;
}

TEST(Bridge, EmitDropsRefusedNames) {
  FakeApp f;
  bridge::emit(f.app, "zorv:capture-shown", "null");
  bridge::emit(f.app, "bad name", "null");
  EXPECT_EQ(f.platform.journal, std::vector<std::string>{"emit zorv:capture-shown null"});
}

TEST(Bridge, HotkeyChangedReRegistersWithFallback) {
  FakeApp f;
  bridge::register_native_listeners(f.app);
  auto& listener = f.platform.listeners.at("zorv:hotkey-changed");
  listener(R"("Ctrl+Alt+K")");
  EXPECT_EQ(f.platform.registered->key, "KeyK");
  // 12 is valid JSON but no string, so the default combination replaces the previous one instead
  // of leaving it registered.
  listener("12");
  EXPECT_EQ(f.platform.registered->key, "Space");
  EXPECT_EQ(f.log, (std::vector<std::string>{"[hotkey] 'Ctrl+Alt+K' registered", "[hotkey] 'Cmd+Shift+Space' registered"}));
}

TEST(Bridge, CaptureClosedPostsTheHideSequence) {
  FakeApp f;
  // Set before the press, so that the app in front at that moment is the one closing returns to.
  f.platform.frontmost = RunningApp{77, "editor"};
  f.platform.running_pids = {77};
  bridge::register_native_listeners(f.app);
  on_hotkey(f.app, KeyState::pressed);
  ASSERT_TRUE(f.platform.windows["capture"].visible);
  f.platform.journal.clear();

  // The unreadable payload still closes the window: it merely is not the hand-off marker.
  f.platform.listeners.at("zorv:capture-closed")("{not json");
  EXPECT_TRUE(f.platform.journal.empty());  // nothing happens until the main thread runs it
  f.platform.run_posted();
  EXPECT_FALSE(f.platform.windows["capture"].visible);
  // The comparison is ordered: the other app is activated before the window is hidden.
  EXPECT_EQ(f.platform.journal,
            (std::vector<std::string>{"all-workspaces capture off", "activate 77", "hide capture"}));
  EXPECT_EQ(f.log.back(), "guard: keep main hidden, restore on next app open");
}

TEST(Bridge, CapturedAndHandOffEndReachTheHandOffRule) {
  FakeApp f;
  bridge::register_native_listeners(f.app);
  toggle_capture(f.app);
  // Starts a hand-off, after which the next toggle leaves the window open for another entry. The
  // end marker of the first hand-off must then not close it, while a plain close does.
  f.platform.listeners.at("zorv:captured")(R"("一句话")");
  f.platform.run_posted();
  toggle_capture(f.app);  // during the hand-off: another one
  ASSERT_TRUE(f.platform.windows["capture"].visible);

  f.platform.listeners.at("zorv:capture-closed")(R"("hand-off")");
  f.platform.run_posted();
  EXPECT_TRUE(f.platform.windows["capture"].visible);
  f.platform.listeners.at("zorv:capture-closed")("null");  // Escape
  f.platform.run_posted();
  EXPECT_FALSE(f.platform.windows["capture"].visible);
}

TEST(Bridge, ToggleAnswerPayload) {
  using Answer = std::optional<bridge::ToggleAnswer>;
  // `press` must be a whole number from 1 to 4294967295, the largest unsigned 32-bit value.
  // 4294967296 is one more and would wrap to 0, so it is refused, not cut down. Both fields are
  // required with their exact types, but their order is free.
  const std::pair<const char*, Answer> cases[] = {
      {R"({"press":3,"anotherOne":true})", bridge::ToggleAnswer{3, true}},
      {R"({"anotherOne":false,"press":4294967295})", bridge::ToggleAnswer{4294967295u, false}},
      {R"({"press":0,"anotherOne":true})", std::nullopt},
      {R"({"press":4294967296,"anotherOne":true})", std::nullopt},
      {R"({"press":-1,"anotherOne":true})", std::nullopt},
      {R"({"press":1.5,"anotherOne":true})", std::nullopt},
      {R"({"press":"1","anotherOne":true})", std::nullopt},
      {R"({"press":1,"anotherOne":"yes"})", std::nullopt},
      {R"({"press":1})", std::nullopt},
      {"null", std::nullopt},
      {"{not json", std::nullopt},
  };
  for (const auto& [payload, expected] : cases) EXPECT_EQ(bridge::toggle_answer_from_payload(payload), expected) << payload;
}

TEST(Bridge, ToggleAnswerReachesTheCaptureWindowOnTheMainThread) {
  FakeApp f;
  // With this set, the second toggle does not hide the window itself; it waits for the page's
  // answer.
  f.platform.pages_take_input_events = true;
  bridge::register_native_listeners(f.app);
  toggle_capture(f.app);
  toggle_capture(f.app);
  f.platform.listeners.at("zorv:capture-toggle-answer")(R"({"press":1,"anotherOne":false})");
  // The listener has run but only posted its work, so the window is still visible.
  EXPECT_TRUE(f.platform.windows["capture"].visible);
  f.platform.run_posted();
  EXPECT_FALSE(f.platform.windows["capture"].visible);
}

TEST(Bridge, OnlyTheHandOffMarkerEndsAHandOff) {
  // The payload is parsed, not compared as text, so spaces around the string do no harm. The
  // marker inside an object or array does not count.
  for (const char* payload : {R"("hand-off")", R"( "hand-off" )"}) EXPECT_TRUE(bridge::is_hand_off_end(payload));
  for (const char* payload : {"null", "", R"("handoff")", R"({"hand-off":true})", "{not json", R"(["hand-off"])"}) {
    EXPECT_FALSE(bridge::is_hand_off_end(payload)) << payload;
  }
}

}  // namespace
}  // namespace mirelle::shell_test
