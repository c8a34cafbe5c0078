/*
 * Checks what the application does at its start, on a reopen and on a tray choice. on_reopen
 * decides from the pending flag, the visible windows and the platform's way of activating whether
 * the Main window is shown; on_tray_item maps an id to an action; setup wires the tray, the hotkey
 * and the page listeners, and returns a text only when it fails. The fake platform records window
 * calls in its journal, and the tests compare that and the log to see that nothing else happened.
 */
#include "app/lifecycle.h"

#include <gtest/gtest.h>

#include "fake_platform.h"

namespace mirelle::shell_test {
namespace {

// One row of the reopen table: the state before the call and whether Main has to come up.
struct ReopenCase {
  bool pending;
  bool main_visible;
  bool capture_visible;
  bool shows_main;
};

TEST(Reopen, ShowsMainOnlyWhenPendingOrNothingVisible) {
  const ReopenCase cases[] = {
      {false, true, false, false},  // Main visible, nothing pending: nothing happens
      {false, false, true, false},  // a visible Capture window alone counts as visible
      {false, false, false, true},  // Main closed earlier: shows it
      {true, false, true, true},    // pending restore wins over a visible Capture window
      {true, true, false, true},
  };
  for (const auto& c : cases) {
    FakeApp f;
    f.app.flags.pending_main_restore = c.pending;
    f.platform.windows["main"].visible = c.main_visible;
    f.platform.windows["capture"].visible = c.capture_visible;
    // Worked out the way a caller would, with either window counting as visible. on_reopen gets it
    // as an argument, and it also appears in the expected log line.
    bool any_visible = c.main_visible || c.capture_visible;
    on_reopen(f.app, any_visible);
    SCOPED_TRACE(testing::Message() << "pending=" << c.pending << " main=" << c.main_visible
                                    << " capture=" << c.capture_visible);
    if (c.shows_main) {
      std::string expected = std::string("dock reopen (pending=") + (c.pending ? "true" : "false") +
                             ", any_visible=" + (any_visible ? "true" : "false") + ") -> show main";
      EXPECT_EQ(f.log, std::vector<std::string>{expected});
      // The order matters to the comparison: shown first, then unminimized, then focused.
      EXPECT_EQ(f.platform.journal, (std::vector<std::string>{"show main", "unminimize main", "focus main"}));
      // The flag is used up by showing Main. If it stayed set, the next reopen would bring Main up
      // again over a lone Capture window.
      EXPECT_FALSE(f.app.flags.pending_main_restore);
    } else {
      EXPECT_TRUE(f.log.empty());
      EXPECT_TRUE(f.platform.journal.empty());
    }
  }
}

// Without an application-wide activation (X11), a second start brings a shown Main window forward,
// which may lie behind other windows; a hidden one follows the rules above.
TEST(Reopen, BringsAShownMainForwardWhereNothingActivatesTheApplication) {
  struct Case {
    bool main_visible;
    bool capture_visible;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {true, false, {"reopen: main shown -> bring it forward"}},
      {true, true, {"reopen: main shown -> bring it forward"}},
      {false, true, {}},  // the Capture window alone: left as it is
  };
  for (const auto& c : cases) {
    FakeApp f;
    // Tells on_reopen that activating the application does not lift its windows, which is what
    // makes a visible Main worth raising.
    f.platform.raises_all_windows = false;
    f.platform.windows["main"].visible = c.main_visible;
    f.platform.windows["capture"].visible = c.capture_visible;
    // True fits all three rows, since each has at least one visible window.
    on_reopen(f.app, true);
    EXPECT_EQ(f.log, c.log) << c.main_visible << c.capture_visible;
    // Raising Main leaves three journal entries; the row with the Capture window alone leaves
    // none.
    EXPECT_EQ(f.platform.journal.size(), c.log.empty() ? 0u : 3u);
  }
}

TEST(Tray, ItemsRunTheirActionsAndUnknownIdsAreIgnored) {
  FakeApp f;
  on_tray_item(f.app, "show_capture");
  EXPECT_TRUE(f.platform.windows["capture"].visible);
  // The item is a toggle: the same id that showed the window hides it.
  on_tray_item(f.app, "show_capture");
  EXPECT_FALSE(f.platform.windows["capture"].visible);

  f.platform.windows["main"].visible = false;
  f.app.flags.pending_main_restore = true;
  on_tray_item(f.app, "open_main");
  EXPECT_TRUE(f.platform.windows["main"].visible);
  // Opening Main by hand settles a pending restore too, just as a reopen does.
  EXPECT_FALSE(f.app.flags.pending_main_restore);

  f.platform.journal.clear();
  // Ids are matched exactly, with case and trailing characters counting, so none of these may
  // reach a window or quit the application.
  for (std::string_view id : {"", "Quit", "quit ", "show_capture\n", "\xff"}) on_tray_item(f.app, id);
  EXPECT_TRUE(f.platform.journal.empty());
  EXPECT_FALSE(f.platform.quit_status.has_value());

  on_tray_item(f.app, "quit");
  EXPECT_EQ(f.platform.quit_status, 0);
}

TEST(Setup, BuildsTrayHotkeyAndListeners) {
  FakeApp f;
  // The variable replaces the built-in combination at startup, which lets a test choose the hotkey
  // without any settings.
  f.env_vars["ZORV_SMOKE_HOTKEY"] = "Ctrl+Alt+K";
  // An empty result means success; a value would be the text of the failure.
  ASSERT_FALSE(setup(f.app).has_value());
  // The position, id and text of each item are fixed here, because the ids are what on_tray_item
  // matches.
  ASSERT_EQ(f.platform.tray.size(), 3u);
  EXPECT_EQ(f.platform.tray[0].id, "show_capture");
  EXPECT_EQ(f.platform.tray[0].text, "显示速记窗");
  EXPECT_EQ(f.platform.tray[1].id, "open_main");
  EXPECT_EQ(f.platform.tray[1].text, "打开Mirelle");
  EXPECT_EQ(f.platform.tray[2].id, "quit");
  EXPECT_EQ(f.platform.tray[2].text, "退出");
  EXPECT_EQ(f.log, std::vector<std::string>{"[hotkey] 'Ctrl+Alt+K' registered"});
  EXPECT_EQ(f.platform.listeners.count("zorv:hotkey-changed"), 1u);
  EXPECT_EQ(f.platform.listeners.count("zorv:capture-closed"), 1u);

  // Goes through the handler that setup installed, which shows that it leads to the tray actions
  // and is not merely stored.
  f.platform.tray_handler("open_main");
  EXPECT_EQ(f.platform.journal.back(), "focus main");
}

// The override is passed on even when it is empty. It cannot be parsed, so the default key is
// registered while the log shows the text as given.
TEST(Setup, EmptyHotkeyOverrideFallsBackToTheDefault) {
  FakeApp f;
  f.env_vars["ZORV_SMOKE_HOTKEY"] = "";
  ASSERT_FALSE(setup(f.app).has_value());
  EXPECT_EQ(f.log, std::vector<std::string>{"[hotkey] '' registered"});
  EXPECT_EQ(f.platform.registered->key, "Space");
}

TEST(Setup, TrayFailureAbortsTheStart) {
  FakeApp f;
  f.platform.tray_failure = "no menu";
  auto failure = setup(f.app);
  ASSERT_TRUE(failure.has_value());
  EXPECT_NE(failure->find("no menu"), std::string::npos);
  // The tray is built before the hotkey is registered, so a failed start does not leave a
  // combination taken.
  EXPECT_FALSE(f.platform.registered.has_value());
}

}  // namespace
}  // namespace mirelle::shell_test
