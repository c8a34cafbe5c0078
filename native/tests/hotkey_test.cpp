/*
 * Checks the path from accelerator text to a registered global hotkey, and the time limit for
 * holding the keyboard after a press. parse_accelerator turns text into modifier bits and a key
 * name, and register_shortcut replaces the platform's current combination with the result, on the
 * main thread. Around it, the page is told whether its combination was taken, and a pause lets the
 * combination go while a new one is recorded. The fake platform keeps the registered combination,
 * the handler and the posted and delayed tasks, so the tests run those by hand.
 */
#include <gtest/gtest.h>

#include <thread>

#include "fake_platform.h"
#include "hotkey/accelerator.h"
#include "hotkey/key_hold.h"
#include "hotkey/shortcut.h"

namespace mirelle::shell_test {
namespace {

TEST(KeyHold, EndsBeforeTheHeldKeyWouldRepeat) {
  using ms = std::chrono::milliseconds;
  struct Case {
    const char* what;
    std::optional<ms> repeat_delay;
    ms since_press;
    ms expected;
  };
  // The hold must end 150 ms before the autorepeat: 660 - 0 - 150 = 510, and with the press seen
  // 300 ms late 660 - 300 - 150 = 210. The result is kept between zero and the 1000 ms limit, so
  // 660 - 600 - 150 = -90 gives 0 and 5000 - 150 gives 1000. A negative since_press counts as
  // zero; otherwise the -50 row would give 560 and run into the margin.
  const Case cases[] = {
      {"key without autorepeat: the full hold", std::nullopt, ms{400}, ms{1000}},
      {"usual 660 ms delay, press seen at once", ms{660}, ms{0}, ms{510}},
      {"usual delay, press seen late under load", ms{660}, ms{300}, ms{210}},
      {"press seen after the margin began: no hold", ms{660}, ms{600}, ms{0}},
      {"press seen after the repeat: no hold", ms{660}, ms{2000}, ms{0}},
      {"short delay of a fast typist", ms{200}, ms{10}, ms{40}},
      {"delay shorter than the margin", ms{100}, ms{0}, ms{0}},
      {"very long delay: capped by the hold limit", ms{5000}, ms{0}, ms{1000}},
      {"server clock behind ours", ms{660}, ms{-50}, ms{510}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(keys_held_at_most(ms{1000}, c.repeat_delay, c.since_press), c.expected) << c.what;
  }
}

TEST(Accelerator, ParsesModifiersAndKeys) {
  struct Case {
    const char* text;
    std::uint8_t modifiers;
    const char* key;
  };
  // Names are matched without regard to case, and spaces around the plus signs are dropped.
  // Modifiers are bits, so COMMAND+SUPER sets the same one twice and does no harm. CmdOrCtrl means
  // Control here, not the super key.
  const Case cases[] = {
      {"Cmd+Shift+Space", mod_super | mod_shift, "Space"},
      {"cmd+shift+space", mod_super | mod_shift, "Space"},
      {"COMMAND+SUPER+a", mod_super, "KeyA"},
      {"Ctrl+Alt+K", mod_control | mod_alt, "KeyK"},
      {"Control+Option+7", mod_control | mod_alt, "Digit7"},
      {"Ctrl+Cmd+Alt+Shift+F12", mod_control | mod_super | mod_alt | mod_shift, "F12"},
      {"CmdOrCtrl+Enter", mod_control, "Enter"},
      {"CommandOrControl+Return", mod_control, "Enter"},
      {"Alt+ArrowUp", mod_alt, "ArrowUp"},
      {"Alt+PageDown", mod_alt, "PageDown"},
      {"Shift+/", mod_shift, "Slash"},
      {"Ctrl+Num5", mod_control, "Numpad5"},
      {"F1", 0, "F1"},
      {"Super + Shift + Space", mod_super | mod_shift, "Space"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_accelerator(c.text);
    ASSERT_TRUE(parsed.has_value()) << c.text;
    EXPECT_EQ(parsed->modifiers, c.modifiers) << c.text;
    EXPECT_EQ(parsed->key, c.key) << c.text;
  }
}

TEST(Accelerator, RefusesWhatCannotBeParsed) {
  // Covers empty parts at either end and in the middle, an unknown modifier, a missing key, two
  // keys, function keys outside F1 to F24, a number too large for an integer, and bytes that are
  // not valid UTF-8.
  for (const char* text : {"", "+", "Cmd+", "+Space", "Cmd++Space", "Hyper+Space", "Cmd+Shift", "Cmd+Space+K",
                           "Cmd+F0", "Cmd+F25", "Cmd+F99999999999", "Cmd+Shift+Spacebar", "Cmd+ä", "Cmd+\xff", "Shift+Space+"}) {
    EXPECT_FALSE(parse_accelerator(text).has_value()) << text;
  }
}

TEST(RegisterShortcut, ReplacesTheRegisteredCombination) {
  FakeApp f;
  register_shortcut(f.app, "Cmd+Shift+Space");
  register_shortcut(f.app, "Ctrl+Alt+K");
  EXPECT_EQ(f.platform.registered, (Combination{mod_control | mod_alt, "KeyK"}));
  EXPECT_EQ(f.log, (std::vector<std::string>{"[hotkey] 'Cmd+Shift+Space' registered", "[hotkey] 'Ctrl+Alt+K' registered"}));
  // The old combination is released before each registration, the first one included, when there
  // is nothing to release yet.
  EXPECT_EQ(f.platform.journal, (std::vector<std::string>{"unregister all", "unregister all"}));
}

// The log names the text as given, although the combination in force is the default,
// Cmd+Shift+Space.
TEST(RegisterShortcut, UnparsableTextRegistersTheDefaultUnderTheGivenText) {
  for (const char* text : {"", "Hyper+Q", "Cmd+Shift+🙂"}) {
    FakeApp f;
    register_shortcut(f.app, text);
    EXPECT_EQ(f.platform.registered, (Combination{mod_super | mod_shift, "Space"})) << text;
    EXPECT_EQ(f.log, std::vector<std::string>{std::string("[hotkey] '") + text + "' registered"});
  }
}

TEST(RegisterShortcut, RefusedCombinationLeavesNoHotkeyUntilTheNextSuccess) {
  FakeApp f;
  register_shortcut(f.app, "Ctrl+Alt+K");
  f.platform.refused_keys = {"KeyJ"};
  register_shortcut(f.app, "Ctrl+Alt+J");
  // Ctrl+Alt+K is gone as well: it was released before J was tried, and a refusal does not bring
  // it back.
  EXPECT_FALSE(f.platform.registered.has_value());
  EXPECT_EQ(f.log.back(), "[hotkey] 'Ctrl+Alt+J' register FAILED: the combination is held by another client");
  register_shortcut(f.app, "Ctrl+Alt+L");
  EXPECT_EQ(f.platform.registered->key, "KeyL");
}

TEST(RegisterShortcut, OffTheMainThreadItPostsAndWaits) {
  FakeApp f;
  // Makes the platform answer that the caller is not on the main thread, which sends
  // register_shortcut down the posting path.
  f.platform.main_thread = false;
  std::thread caller([&] { register_shortcut(f.app, "Ctrl+Alt+K"); });
  // The caller blocks until the posted registration has run on "the main thread" (this one).
  while (!f.platform.has_posted()) std::this_thread::yield();
  // The task is queued but has not run, so nothing may be registered yet; a value here would mean
  // that the other thread had registered by itself.
  EXPECT_FALSE(f.platform.registered.has_value());
  f.platform.run_posted();
  caller.join();
  EXPECT_EQ(f.platform.registered->key, "KeyK");
}

TEST(RegisterShortcut, PressToggleOnceReleaseDoesNothing) {
  FakeApp f;
  register_shortcut(f.app, "Cmd+Shift+Space");
  // The toggle belongs to the press alone. If the release toggled too, one keystroke would show
  // the window and hide it again.
  f.platform.hotkey_handler(KeyState::pressed);
  EXPECT_TRUE(f.platform.windows["capture"].visible);
  f.platform.hotkey_handler(KeyState::released);
  EXPECT_TRUE(f.platform.windows["capture"].visible);
  f.platform.hotkey_handler(KeyState::pressed);
  EXPECT_FALSE(f.platform.windows["capture"].visible);
}

}  // namespace
}  // namespace mirelle::shell_test

namespace mirelle {
namespace {
using shell_test::FakeApp;

TEST(RegisterShortcut, ThePageHearsWhetherItsCombinationWasTaken) {
  FakeApp f;
  f.platform.refused_keys = {"KeyJ"};
  // The payloads are compared as text. nlohmann::json writes object keys in sorted order by
  // default, which is why accelerator, error and ok stand in this order.
  const std::pair<const char*, const char*> cases[] = {
      {"Ctrl+Alt+K", R"({"accelerator":"Ctrl+Alt+K","error":null,"ok":true})"},
      {"Ctrl+Alt+J", R"({"accelerator":"Ctrl+Alt+J","error":"the combination is held by another client","ok":false})"},
      // Not a combination at all: the default is registered meanwhile, but this one was not taken.
      {"Super", R"({"accelerator":"Super","error":"unknown","ok":false})"},
  };
  for (const auto& [text, payload] : cases) {
    f.platform.journal.clear();
    register_shortcut_for_page(f.app, text);
    EXPECT_EQ(f.platform.journal.back(), std::string("emit zorv:hotkey-registered ") + payload) << text;
  }
  // Left over from the last row: Super has no key, so the page got ok=false while the default took
  // the place of the refused J.
  EXPECT_EQ(f.platform.registered, (Combination{mod_super | mod_shift, "Space"}));
}

TEST(RegisterShortcut, RecordingLetsTheCombinationGoUntilTheNextOneOrAWhile) {
  FakeApp f;
  // The minute is never waited for, since run_delayed runs the waiting task at once.
  register_recorder_listener(f.app, std::chrono::seconds(60));
  register_shortcut(f.app, "Ctrl+Alt+K");
  auto pause = [&] {
    f.platform.listeners.at("zorv:hotkey-pause")("null");
    f.platform.run_posted();
  };

  pause();
  EXPECT_FALSE(f.platform.registered.has_value());
  EXPECT_EQ(f.log.back(), "[hotkey] let go while a new combination is recorded");
  register_shortcut(f.app, "Ctrl+Alt+L");  // recorded: the timer must not bring K back
  f.platform.run_delayed();
  EXPECT_EQ(f.platform.registered->key, "KeyL");

  // This time no new combination arrives, so the timer registers the one in force before the
  // pause, which is L by now and not K.
  pause();  // recording given up without a word from the page
  f.platform.run_delayed();
  EXPECT_EQ(f.platform.registered->key, "KeyL");
  EXPECT_EQ(f.log.back(), "[hotkey] 'Ctrl+Alt+L' registered");
}

}  // namespace
}  // namespace mirelle
