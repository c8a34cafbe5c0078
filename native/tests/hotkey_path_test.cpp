/*
 * Checks how the shell picks a way to receive its global hotkey and how it tells the pages about
 * it. choose_hotkey_path is tried as a plain function over a table of session descriptions, and
 * shortcut_trigger over parsed accelerators. The route tests then go through start_hotkey_route
 * with a fake application: it logs the choice, hands it to the platform, and sets up the page
 * listener and the callback for the desktop's binding. What the pages receive is read back from
 * the platform's journal as JSON.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fake_platform.h"
#include "hotkey/hotkey_path.h"
#include "hotkey/hotkey_route.h"

namespace mirelle::shell_test {
namespace {

// Builds a session description in one expression so that each table row stays readable. An empty
// portal_version means there is no portal, and missing then carries the reason, if one is known.
SessionOffers offers(DisplayKind display, std::string session_type, bool wayland_display_set,
                     std::optional<std::uint32_t> portal_version, std::string missing = {}) {
  SessionOffers s;
  s.display = display;
  s.session_type = std::move(session_type);
  s.wayland_display_set = wayland_display_set;
  s.portal_version = portal_version;
  s.portal_missing_reason = std::move(missing);
  return s;
}

TEST(HotkeyPath, ChosenFromWhatTheSessionOffers) {
  using D = DisplayKind;
  using P = HotkeyPath;
  struct Case {
    const char* what;
    SessionOffers offers;
    P expected;
    const char* why_mentions;
  };
  // The rows fix an order of preference. An X11 display with no sign of Wayland takes the grab,
  // even when a portal exists. Otherwise a portal version selects the portal, and without one only
  // the toggle command is left. A session type of wayland or a set WAYLAND_DISPLAY is each enough
  // to mark an X11 display as XWayland, where the grab is not chosen.
  const Case cases[] = {
      {"plain X11 session", offers(D::x11, "x11", false, std::nullopt), P::x11_grab, "X11 session"},
      {"X11 display, session type unset (startx, Xvfb)", offers(D::x11, "", false, std::nullopt), P::x11_grab, "X11"},
      {"X11 session whose desktop also has the portal: the grab holds the keys typed after it",
       offers(D::x11, "x11", false, 2u), P::x11_grab, "X11"},
      {"KDE Wayland with the portal", offers(D::wayland, "wayland", true, 1u), P::portal, "version 1"},
      {"Wayland display, session type unset, portal", offers(D::wayland, "", true, 2u), P::portal, "portal"},
      {"Wayland without the portal", offers(D::wayland, "wayland", true, std::nullopt, "org.freedesktop.portal.Desktop is not running"),
       P::command_only, "is not running"},
      {"Wayland without the portal, no reason known", offers(D::wayland, "wayland", true, std::nullopt), P::command_only,
       "toggle command"},
      {"shell forced onto XWayland in a Wayland session, no portal", offers(D::x11, "wayland", true, std::nullopt),
       P::command_only, "XWayland"},
      {"shell on XWayland, WAYLAND_DISPLAY only", offers(D::x11, "", true, std::nullopt), P::command_only, "XWayland"},
      {"shell on XWayland with the portal", offers(D::x11, "wayland", true, 1u), P::portal, "portal"},
      {"neither display kind, portal", offers(D::other, "", false, 1u), P::portal, "portal"},
      {"neither display kind, no portal", offers(D::other, "tty", false, std::nullopt), P::command_only, "neither"},
  };
  for (const auto& c : cases) {
    auto choice = choose_hotkey_path(c.offers);
    EXPECT_EQ(choice.path, c.expected) << c.what;
    // Looks for a fragment only, so the sentence may be reworded as long as it still names the
    // deciding fact, such as the portal's version.
    EXPECT_NE(choice.why.find(c.why_mentions), std::string::npos) << c.what << ": " << choice.why;
  }
}

TEST(HotkeyPath, TriggerInTheDesktopsShortcutForm) {
  struct Case {
    const char* accelerator;
    const char* trigger;
  };
  // Modifiers come out in the fixed order CTRL, ALT, SHIFT, LOGO, whatever order was typed:
  // Cmd+Shift+Space becomes SHIFT+LOGO+space. Letters turn lower case, and named keys take their X
  // keysym names, as Enter does with Return.
  const Case cases[] = {
      {"Cmd+Shift+Space", "SHIFT+LOGO+space"},
      {"Ctrl+Alt+K", "CTRL+ALT+k"},
      {"Ctrl+Cmd+Alt+Shift+1", "CTRL+ALT+SHIFT+LOGO+1"},
      {"F5", "F5"},
      {"Alt+F12", "ALT+F12"},
      {"Ctrl+Enter", "CTRL+Return"},
      {"Shift+ArrowUp", "SHIFT+Up"},
      {"Ctrl+/", "CTRL+slash"},
      {"Alt+Numpad7", "ALT+KP_7"},
      {"Ctrl+PageDown", "CTRL+Page_Down"},
  };
  for (const auto& c : cases) {
    auto combination = parse_accelerator(c.accelerator);
    ASSERT_TRUE(combination) << c.accelerator;
    EXPECT_EQ(shortcut_trigger(*combination), c.trigger) << c.accelerator;
  }
  // Built by hand to get past the parser: a key without a known keysym name gives an empty trigger
  // rather than a half-finished one.
  EXPECT_EQ(shortcut_trigger(Combination{mod_control, "NoSuchKey"}), "");
}

TEST(HotkeyRoute, LogsThePathTellsThePlatformAndAnswersThePage) {
  FakeApp f;
  f.platform.offers = offers(DisplayKind::wayland, "wayland", true, std::nullopt, "no portal on the session bus");
  auto choice = start_hotkey_route(f.app);
  EXPECT_EQ(choice.path, HotkeyPath::command_only);
  EXPECT_EQ(f.platform.path_used, HotkeyPath::command_only);
  ASSERT_EQ(f.log.size(), 1u);
  // rfind with position 0 can match only at the start, so this is a starts-with test and the rest
  // of the line stays free.
  EXPECT_EQ(f.log[0].rfind("[hotkey] path: command (a Wayland session and no GlobalShortcuts portal: no portal on the session bus", 0), 0u)
      << f.log[0];

  ASSERT_EQ(f.platform.listeners.count("zorv:hotkey-path-get"), 1u);
  f.platform.listeners["zorv:hotkey-path-get"]("null");
  // Posted work has to run before the journal is read, or the answer to the page may not be there
  // yet.
  f.platform.run_posted();
  ASSERT_FALSE(f.platform.journal.empty());
  const std::string prefix = "emit zorv:hotkey-path ";
  ASSERT_EQ(f.platform.journal.back().rfind(prefix, 0), 0u);
  auto payload = nlohmann::json::parse(f.platform.journal.back().substr(prefix.size()));
  EXPECT_EQ(payload["path"], "command");
  EXPECT_EQ(payload["command"], "mirelle --toggle-capture");
  // Null means that the desktop has not reported a binding, unlike the empty string in the next
  // test, which reports that no keys are bound.
  EXPECT_TRUE(payload["bound"].is_null());
}

TEST(HotkeyRoute, TheDesktopsBindingReachesThePagesWhenItChanges) {
  FakeApp f;
  f.platform.offers = offers(DisplayKind::wayland, "wayland", true, 1u);
  start_hotkey_route(f.app);
  ASSERT_TRUE(f.platform.desktop_binding);
  // Drops what the start itself wrote, so that the loop below meets only the entries caused by the
  // binding calls.
  f.platform.journal.clear();
  f.platform.desktop_binding("Meta+Shift+Space");
  f.platform.desktop_binding("Meta+Shift+Space");  // the same answer again: nothing new to say
  f.platform.desktop_binding("");
  std::vector<std::string> bound;
  for (const auto& entry : f.platform.journal) {
    // The JSON begins at the first brace, after the event name. The value must be a string here: a
    // null would throw on conversion.
    bound.push_back(nlohmann::json::parse(entry.substr(entry.find('{')))["bound"]);
  }
  EXPECT_EQ(bound, (std::vector<std::string>{"Meta+Shift+Space", ""}));
  EXPECT_EQ(f.log.back(), "[hotkey] the desktop bound no keys to the toggle");
}

}  // namespace
}  // namespace mirelle::shell_test
