#include "capture/capture_window.h"

#include <gtest/gtest.h>

#include "app/lifecycle.h"
#include "fake_platform.h"

namespace mirelle::shell_test {
namespace {

using Lines = std::vector<std::string>;

TEST(CaptureWindow, MainVisibleAndSelfFrontmostIsLeftAlone) {
  FakeApp f;
  f.platform.frontmost = RunningApp{f.platform.pid, "Mirelle"};
  toggle_capture(f.app);
  EXPECT_TRUE(f.platform.windows["main"].visible);
  EXPECT_TRUE(f.platform.windows["capture"].visible);
  EXPECT_EQ(f.log, (Lines{"[focus] skip self (pid 4242)", "capture show (main_hidden=false, temp_hide=false)"}));
  EXPECT_EQ(f.platform.journal, (Lines{"all-workspaces capture on", "show capture", "focus capture",
                                       "emit zorv:capture-shown null"}));

  f.log.clear();
  toggle_capture(f.app);
  EXPECT_TRUE(f.platform.windows["main"].visible);
  EXPECT_FALSE(f.platform.windows["capture"].visible);
  EXPECT_TRUE(f.log.empty()) << f.log.front();
  EXPECT_FALSE(f.app.flags.pending_main_restore);
}

TEST(CaptureWindow, BuriedMainIsHiddenKeptHiddenAndRestoredByShowMain) {
  FakeApp f;
  f.platform.frontmost = RunningApp{77, "editor"};
  f.platform.running_pids = {77};
  toggle_capture(f.app);
  EXPECT_FALSE(f.platform.windows["main"].visible);
  EXPECT_EQ(f.log, (Lines{"[focus] remember: editor (pid 77)", "capture show: temp-hide buried main",
                          "capture show (main_hidden=false, temp_hide=true)"}));
  // The remember happens before anything is shown, and the event goes out last.
  EXPECT_EQ(f.platform.journal, (Lines{"hide main", "all-workspaces capture on", "show capture", "focus capture",
                                       "emit zorv:capture-shown null"}));

  f.log.clear();
  f.platform.journal.clear();
  f.platform.windows["capture"].position = {300, 40};
  toggle_capture(f.app);
  EXPECT_FALSE(f.platform.windows["main"].visible);
  EXPECT_FALSE(f.platform.windows["capture"].visible);
  EXPECT_TRUE(f.app.flags.pending_main_restore);
  EXPECT_FALSE(f.app.flags.main_temp_hidden);
  EXPECT_EQ(f.log, (Lines{"[focus] restore: editor activate ok=true",
                          "guard: keep main hidden, restore on next app open"}));
  EXPECT_EQ(f.platform.journal, (Lines{"all-workspaces capture off", "activate 77", "hide capture"}));

  show_main(f.app);
  EXPECT_TRUE(f.platform.windows["main"].visible);
  EXPECT_FALSE(f.app.flags.pending_main_restore);
}

TEST(CaptureWindow, HiddenMainRaisedDuringCaptureIsHiddenAgain) {
  FakeApp f;
  f.platform.windows["main"].visible = false;
  f.platform.frontmost = RunningApp{77, "editor"};
  toggle_capture(f.app);
  EXPECT_EQ(f.log.back(), "capture show (main_hidden=true, temp_hide=false)");
  EXPECT_FALSE(f.app.flags.main_temp_hidden);

  f.platform.windows["main"].visible = true;  // raised by the activation
  f.log.clear();
  toggle_capture(f.app);
  EXPECT_FALSE(f.platform.windows["main"].visible);
  EXPECT_EQ(f.log.back(), "guard: main was raised while capture shown -> re-hide");
  EXPECT_FALSE(f.app.flags.pending_main_restore);
}

TEST(CaptureWindow, HiddenMainThatStaysHiddenIsNotTouched) {
  FakeApp f;
  f.platform.windows["main"].visible = false;
  toggle_capture(f.app);
  f.platform.journal.clear();
  toggle_capture(f.app);
  EXPECT_EQ(f.platform.journal, (Lines{"all-workspaces capture off", "hide capture"}));
}

TEST(CaptureWindow, WithoutMainTheShowSequenceStillRunsCompletely) {
  FakeApp f;
  f.platform.windows.erase("main");
  f.platform.frontmost = RunningApp{77, "editor"};
  toggle_capture(f.app);
  EXPECT_EQ(f.log, (Lines{"[focus] remember: editor (pid 77)", "capture show (main_hidden=false, temp_hide=false)"}));
  EXPECT_EQ(f.platform.journal, (Lines{"all-workspaces capture on", "show capture", "focus capture",
                                       "emit zorv:capture-shown null"}));
  toggle_capture(f.app);
  show_main(f.app);  // nothing to show, flag still cleared
  EXPECT_FALSE(f.app.flags.pending_main_restore);
}

TEST(CaptureWindow, WithoutCaptureNothingHappens) {
  FakeApp f;
  f.platform.windows.erase("capture");
  toggle_capture(f.app);
  EXPECT_TRUE(f.platform.journal.empty());
  EXPECT_TRUE(f.log.empty());
}

TEST(CaptureWindow, FailedVisibilityQueriesCountAsNotVisibleAndNotHidden) {
  FakeApp f;
  f.platform.windows["capture"].query_fails = true;
  f.platform.windows["main"].query_fails = true;
  f.platform.frontmost = RunningApp{f.platform.pid, "Mirelle"};
  toggle_capture(f.app);  // the failed capture query leads to the show sequence
  EXPECT_EQ(f.log.back(), "capture show (main_hidden=false, temp_hide=false)");
  EXPECT_EQ(f.platform.journal.back(), "emit zorv:capture-shown null");
}

TEST(CaptureWindow, CloseRequestOnlyHidesAndTheFlagShowsInTheNextShowLine) {
  FakeApp f;
  f.platform.frontmost = RunningApp{77, "editor"};
  f.platform.running_pids = {77};
  toggle_capture(f.app);  // buried main hidden, MAIN_TEMP_HIDDEN set
  f.platform.journal.clear();
  f.log.clear();

  on_close_request(f.app, "capture");
  EXPECT_EQ(f.platform.journal, (Lines{"hide capture"}));  // no save, no focus return, no guard
  EXPECT_TRUE(f.log.empty());
  EXPECT_TRUE(f.app.flags.main_temp_hidden);

  show_main(f.app);
  f.platform.frontmost = RunningApp{f.platform.pid, "Mirelle"};
  f.log.clear();
  toggle_capture(f.app);
  EXPECT_EQ(f.log, (Lines{"[focus] skip self (pid 4242)", "capture show (main_hidden=false, temp_hide=true)"}));
  EXPECT_TRUE(f.platform.windows["main"].visible);

  // The editor remembered before the close request is still the one focus goes back to.
  f.log.clear();
  toggle_capture(f.app);
  EXPECT_EQ(f.log, (Lines{"[focus] restore: editor activate ok=true",
                          "guard: keep main hidden, restore on next app open"}));
}

TEST(CaptureWindow, CaptureClosedWhileHiddenRunsTheWholeHideSequence) {
  FakeApp f;
  hide_capture(f.app);
  EXPECT_EQ(f.platform.journal, (Lines{"all-workspaces capture off", "hide capture"}));
  EXPECT_TRUE(f.log.empty());  // nothing remembered: focus is not moved
}

TEST(CaptureWindow, CloseRequestOfMainOnlyHidesIt) {
  FakeApp f;
  on_close_request(f.app, "main");
  EXPECT_FALSE(f.platform.windows["main"].visible);
  EXPECT_FALSE(f.platform.quit_status.has_value());
  EXPECT_EQ(f.platform.journal, (Lines{"hide main"}));
}

}  // namespace
}  // namespace mirelle::shell_test
