#include "capture/capture_window.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/lifecycle.h"
#include "fake_platform.h"

namespace mirelle::shell_test {
namespace {

using Lines = std::vector<std::string>;

// With the shell itself in front, main does not count as buried, so opening the capture window
// leaves it visible.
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
  // The own process was skipped when the window opened, so nothing is remembered: closing logs no
  // restore line, and no guard line either.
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
  // Closing trades main_temp_hidden for pending_main_restore: main stays out of the way until
  // show_main brings it back and clears the flag.
  EXPECT_TRUE(f.app.flags.pending_main_restore);
  EXPECT_FALSE(f.app.flags.main_temp_hidden);
  EXPECT_EQ(f.log, (Lines{"[focus] restore: editor activate ok=true",
                          "guard: keep main hidden, restore on next app open"}));
  // The editor is activated before the capture window is hidden. Main is already hidden at this
  // point, so it gets no second hide entry.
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
  // Pid 77 is not in running_pids here, so the focus restore logs that the editor is gone before
  // the guard logs its line; back() picks the guard's.
  EXPECT_EQ(f.log.back(), "guard: main was raised while capture shown -> re-hide");
  // Main was hidden before the capture window opened, so it is owed no restore: the guard hides it
  // without setting the flag.
  EXPECT_FALSE(f.app.flags.pending_main_restore);
}

TEST(CaptureWindow, HiddenMainThatStaysHiddenIsNotTouched) {
  FakeApp f;
  f.platform.windows["main"].visible = false;
  toggle_capture(f.app);
  f.platform.journal.clear();
  toggle_capture(f.app);
  // No frontmost application was set, hence no activate entry. The missing "hide main" shows that
  // the guard leaves a main window alone when it is still hidden.
  EXPECT_EQ(f.platform.journal, (Lines{"all-workspaces capture off", "hide capture"}));
}

TEST(CaptureWindow, WithoutMainTheShowSequenceStillRunsCompletely) {
  FakeApp f;
  f.platform.windows.erase("main");
  f.platform.frontmost = RunningApp{77, "editor"};
  toggle_capture(f.app);
  // A missing main answers the visibility query with nullopt, which is logged as
  // main_hidden=false, and the temporary hide is skipped although another application is in front.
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
  // With no frontmost application, remembering would have logged a line of its own. The empty log
  // therefore shows that the missing window ends the call before focus is looked at.
  EXPECT_TRUE(f.log.empty());
}

TEST(CaptureWindow, FailedVisibilityQueriesCountAsNotVisibleAndNotHidden) {
  FakeApp f;
  f.platform.windows["capture"].query_fails = true;
  // The query gives nullopt, not false. A plain false would be logged as main_hidden=true, as for
  // a main window that really is hidden.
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
  // The flag outlives the close request because the sequence that would turn it into a pending
  // restore did not run.
  EXPECT_TRUE(f.app.flags.main_temp_hidden);

  show_main(f.app);
  f.platform.frontmost = RunningApp{f.platform.pid, "Mirelle"};
  f.log.clear();
  toggle_capture(f.app);
  // temp_hide=true is left over from the first opening. Main is not buried this time and stays
  // visible, so the log line reports the flag and not a new hide.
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
  // hide_capture does not check visibility first; a window that is already hidden gets the same
  // entries as a visible one.
  EXPECT_EQ(f.platform.journal, (Lines{"all-workspaces capture off", "hide capture"}));
  EXPECT_TRUE(f.log.empty());  // nothing remembered: focus is not moved
}

// A hotkey press (or the tray's show item) while a committed line flies off means "another one".
TEST(CaptureWindow, APressDuringAHandOffKeepsTheWindowForAnotherLine) {
  FakeApp f;
  f.platform.frontmost = RunningApp{77, "editor"};
  f.platform.running_pids = {77};
  toggle_capture(f.app);
  // From here until the end is reported, a press asks for a further line instead of closing the
  // window.
  on_hand_off_started(f.app);
  f.platform.journal.clear();
  f.log.clear();

  on_tray_item(f.app, "show_capture");
  EXPECT_TRUE(f.platform.windows["capture"].visible);
  // The window is already up, so there is no show entry and no new remember: the editor stays the
  // application to return to.
  EXPECT_EQ(f.platform.journal, (Lines{"focus capture", "emit zorv:capture-shown null"}));
  EXPECT_EQ(f.log, (Lines{"capture show: another one during hand-off"}));

  // The first line's hand-off ends: nothing moves. The second line is committed and ends: the
  // window hides and the editor gets the keyboard back.
  f.platform.journal.clear();
  // This end belongs to the line that the press overtook, so it is used up without hiding
  // anything. No press follows the second hand-off, so its end does hide the window.
  on_capture_closed(f.app, /*hand_off_end=*/true);
  EXPECT_TRUE(f.platform.journal.empty());
  on_hand_off_started(f.app);
  on_capture_closed(f.app, true);
  EXPECT_FALSE(f.platform.windows["capture"].visible);
  EXPECT_EQ(f.platform.journal, (Lines{"all-workspaces capture off", "activate 77", "hide capture"}));
}

// Each row replays its steps on a new FakeApp whose page takes no input events, so the shell
// decides from the hand-offs it has been told about.
TEST(CaptureWindow, HandOffRules) {
  enum Step { press, started, ended, dismissed, seconds_pass };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    bool visible_after;
  };
  // Take "lines in a row": the first press shows the window and line one starts. The second press
  // keeps the window, line two starts, and the first end is ignored as overtaken. The third press
  // falls into line two's hand-off and keeps the window again, line three starts, the second end
  // is ignored, and the third end hides the window because no press overtook it.
  const Case cases[] = {
      {"idle press hides", {press, press}, false},
      {"hand-off end hides", {press, started, ended}, false},
      {"press during hand-off keeps", {press, started, press, ended}, true},
      {"second press with nothing new hides", {press, started, press, press}, false},
      {"the overtaken end does not hide a later show", {press, started, press, press, press, ended}, true},
      {"Escape hides at once", {press, started, press, dismissed}, false},
      {"show after Escape survives the old end", {press, started, dismissed, press, ended}, true},
      {"lines in a row", {press, started, press, started, ended, press, started, ended, ended}, false},
      {"an end that never came is forgotten", {press, started, seconds_pass, press}, false},
  };
  for (const Case& c : cases) {
    FakeApp f;
    for (Step step : c.steps) {
      switch (step) {
        case press: toggle_capture(f.app); break;
        case started: on_hand_off_started(f.app); break;
        case ended: on_capture_closed(f.app, true); break;
        // A dismissal goes through the same function as an end, but with false it hides the window
        // even when a press had claimed it for another line.
        case dismissed: on_capture_closed(f.app, false); break;
        // Eleven seconds are enough for the shell to stop counting the hand-off, so the next press
        // is an idle one and hides the window.
        case seconds_pass: f.platform.clock += std::chrono::seconds(11); break;
      }
    }
    EXPECT_EQ(f.platform.windows["capture"].visible, c.visible_after) << c.name;
  }
}

// With a page that takes events behind its keys, the page decides where the press fell among them.
TEST(CaptureWindow, APressWhileShownIsDecidedByThePageBehindItsKeys) {
  // The shell passes the press to the page as a numbered event and waits. An answer with that
  // number or the delayed fallback settles it, whichever comes first.
  enum Answer { another, idle, none, late_another, stale_then_idle };
  struct Case {
    const char* name;
    Answer answer;
    bool visible_after;
    bool page_emptied_field;  // so the shell does not tell it to
  };
  const Case cases[] = {
      {"another one: the window stays", another, true, true},
      {"idle: the window hides", idle, false, false},
      {"no answer: the shell decides by the hand-offs it heard of", none, true, false},
      {"an answer after the shell decided changes nothing", late_another, true, false},
      {"an earlier press's answer does not decide a later one", stale_then_idle, false, false},
  };
  for (const Case& c : cases) {
    FakeApp f;
    // Makes emit_after_input succeed. With the default the shell would decide at once, as in the
    // tests above.
    f.platform.pages_take_input_events = true;
    toggle_capture(f.app);  // hidden: shows at once
    on_hand_off_started(f.app);
    f.platform.journal.clear();

    toggle_capture(f.app);
    // The trailing 1 is the press number that the answer has to carry. The earlier press that
    // opened the window did not use one up.
    ASSERT_EQ(f.platform.journal, (Lines{"emit after input capture zorv:capture-toggle 1"})) << c.name;
    EXPECT_TRUE(f.platform.windows["capture"].visible) << c.name;  // nothing moves before the answer
    switch (c.answer) {
      case another: on_capture_toggle_answer(f.app, 1, true); break;
      case idle: on_capture_toggle_answer(f.app, 1, false); break;
      // The fallback finds a hand-off under way, so it keeps the window and sends capture-shown to
      // the page.
      case none: f.platform.run_delayed(); break;
      case late_another:
        f.platform.run_delayed();
        on_capture_toggle_answer(f.app, 1, false);
        break;
      case stale_then_idle:
        // This press gets number 2 while the first is still unanswered. From then on answer 1
        // changes nothing, and answer 2 hides the window.
        toggle_capture(f.app);
        on_capture_toggle_answer(f.app, 1, true);
        EXPECT_TRUE(f.platform.windows["capture"].visible) << c.name;
        on_capture_toggle_answer(f.app, 2, false);
        break;
    }
    EXPECT_EQ(f.platform.windows["capture"].visible, c.visible_after) << c.name;
    bool told_page = std::count(f.platform.journal.begin(), f.platform.journal.end(), "emit zorv:capture-shown null") > 0;
    // A page that answered "another" has emptied its field already, so the event is expected just
    // where the fallback kept the window.
    EXPECT_EQ(told_page, c.visible_after && !c.page_emptied_field) << c.name;
    // The stale case has two presses and still ends one hold; outdated and late answers do not end
    // it again.
    EXPECT_EQ(f.platform.key_holds_ended, 1) << c.name;
    f.platform.run_delayed();  // a fallback after the answer does nothing
    EXPECT_EQ(f.platform.windows["capture"].visible, c.visible_after) << c.name;
    if (c.visible_after) {
      on_capture_closed(f.app, /*hand_off_end=*/true);  // the first line's end: taken over
      EXPECT_TRUE(f.platform.windows["capture"].visible) << c.name;
    }
  }
}

// Under load the line flying off can end its hand-off, and hide the window, before the page's
// answer to a press that came during it arrives: the press asked for the field all the same.
TEST(CaptureWindow, APressAnsweredAfterTheHandOffHidTheWindowStillOpensTheField) {
  for (bool another : {true, false}) {
    FakeApp f;
    f.platform.pages_take_input_events = true;
    toggle_capture(f.app);
    on_hand_off_started(f.app);
    toggle_capture(f.app);
    on_capture_closed(f.app, /*hand_off_end=*/true);
    ASSERT_FALSE(f.platform.windows["capture"].visible);
    f.platform.journal.clear();

    on_capture_toggle_answer(f.app, 1, another);
    EXPECT_EQ(f.platform.windows["capture"].visible, another) << another;
    bool told_page = std::count(f.platform.journal.begin(), f.platform.journal.end(), "emit zorv:capture-shown null") > 0;
    EXPECT_EQ(told_page, another) << another;
    EXPECT_EQ(f.platform.key_holds_ended, 1) << another;
  }
}

// Where focusing one window raises no other (X11), a buried Main window stays as it was.
TEST(CaptureWindow, BuriedMainIsLeftAloneWhereActivationRaisesOnlyTheCaptureWindow) {
  FakeApp f;
  f.platform.raises_all_windows = false;
  f.platform.frontmost = RunningApp{77, "editor"};
  f.platform.running_pids = {77};
  toggle_capture(f.app);
  EXPECT_TRUE(f.platform.windows["main"].visible);
  EXPECT_EQ(f.log, (Lines{"[focus] remember: editor (pid 77)", "capture show: buried main left alone",
                          "capture show (main_hidden=false, temp_hide=false)"}));
  EXPECT_EQ(f.platform.journal, (Lines{"all-workspaces capture on", "show capture", "focus capture",
                                       "emit zorv:capture-shown null"}));
  f.log.clear();
  toggle_capture(f.app);
  EXPECT_TRUE(f.platform.windows["main"].visible);
  EXPECT_FALSE(f.app.flags.pending_main_restore);
  EXPECT_EQ(f.log, (Lines{"[focus] restore: editor activate ok=true"}));
}

// A FakeApp on a desktop whose windows can stop taking keys, with the Capture window shown from
// the editor (pid 77).
struct HandOffDesk : FakeApp {
  HandOffDesk() {
    platform.passive_windows = true;
    platform.raises_all_windows = false;
    platform.frontmost = RunningApp{77, "editor"};
    platform.running_pids = {77};
  }
  void show_and_forget() {
    toggle_capture(app);
    platform.journal.clear();
    log.clear();
  }
};

TEST(CaptureWindow, TheCommitGivesTheKeyboardBackAtOnceAndTheEndOnlyHides) {
  HandOffDesk f;
  f.show_and_forget();
  on_hand_off_started(f.app);
  EXPECT_TRUE(f.platform.windows["capture"].visible);  // the line flies off in it
  EXPECT_EQ(f.platform.journal, (Lines{"focusable capture off", "activate 77"}));
  EXPECT_EQ(f.log, (Lines{"[focus] restore: editor activate ok=true"}));

  f.platform.journal.clear();
  f.log.clear();
  on_capture_closed(f.app, /*hand_off_end=*/true);
  EXPECT_FALSE(f.platform.windows["capture"].visible);
  // The focus is not moved a second time: the user may have gone on elsewhere meanwhile.
  EXPECT_EQ(f.platform.journal, (Lines{"all-workspaces capture off", "hide capture", "focusable capture on"}));
  EXPECT_TRUE(f.log.empty());
}

TEST(CaptureWindow, WhereTheKeyboardGoesAtTheCommit) {
  enum Desk { editor_behind, editor_gone, main_in_front, main_in_front_but_hidden_since, nothing_in_front, no_passive_windows,
              press_waiting };
  struct Case {
    const char* name;
    Desk desk;
    Lines journal;  // at the commit
    bool still_shown;
  };
  const Case cases[] = {
      {"the editor it came from", editor_behind, {"focusable capture off", "activate 77"}, true},
      {"the editor quit meanwhile: nothing to return to, the window goes now", editor_gone,
       {"focusable capture off", "all-workspaces capture off", "hide capture", "focusable capture on"}, false},
      {"the Main window it came from", main_in_front, {"focusable capture off", "focus main"}, true},
      {"the Main window it came from is gone: the window goes now", main_in_front_but_hidden_since,
       {"focusable capture off", "all-workspaces capture off", "hide capture", "focusable capture on"}, false},
      {"nothing was in front", nothing_in_front,
       {"focusable capture off", "all-workspaces capture off", "hide capture", "focusable capture on"}, false},
      {"a window that cannot stop taking keys keeps them to the end", no_passive_windows, {}, true},
      {"a press behind the Enter keeps the window and its keyboard for the next line", press_waiting,
       {"emit after input capture zorv:capture-toggle 1"}, true},
  };
  for (const Case& c : cases) {
    HandOffDesk f;
    if (c.desk == main_in_front || c.desk == main_in_front_but_hidden_since) f.platform.frontmost = RunningApp{4242, "Mirelle"};
    if (c.desk == nothing_in_front) f.platform.frontmost.reset();
    if (c.desk == no_passive_windows) f.platform.passive_windows = false;
    f.show_and_forget();
    if (c.desk == editor_gone) f.platform.running_pids.clear();
    if (c.desk == main_in_front_but_hidden_since) f.platform.windows["main"].visible = false;
    if (c.desk == press_waiting) {
      f.platform.pages_take_input_events = true;
      toggle_capture(f.app);
    }
    on_hand_off_started(f.app);
    EXPECT_EQ(f.platform.journal, c.journal) << c.name;
    EXPECT_EQ(f.platform.windows["capture"].visible, c.still_shown) << c.name;
    bool said_hide = std::count(f.log.begin(), f.log.end(), "capture hand-off: nothing to return the keyboard to -> hide at once") > 0;
    EXPECT_EQ(said_hide, !c.still_shown) << c.name;
  }
}

TEST(CaptureWindow, APressAfterTheKeyboardWentBackTakesItAgainAndReturnsToWhereItIsNow) {
  HandOffDesk f;
  f.show_and_forget();
  on_hand_off_started(f.app);  // back to the editor
  f.platform.frontmost = RunningApp{88, "terminal"};  // where the user went meanwhile
  f.platform.running_pids = {77, 88};
  f.platform.journal.clear();
  f.log.clear();

  toggle_capture(f.app);  // during the motion: another one
  EXPECT_TRUE(f.platform.windows["capture"].visible);
  EXPECT_EQ(f.platform.journal, (Lines{"focusable capture on", "focus capture", "emit zorv:capture-shown null"}));
  EXPECT_EQ(f.log, (Lines{"capture show: another one during hand-off", "[focus] remember: terminal (pid 88)"}));

  f.platform.journal.clear();
  on_capture_closed(f.app, /*hand_off_end=*/true);  // the first line's end: taken over
  EXPECT_TRUE(f.platform.journal.empty());
  on_hand_off_started(f.app);
  EXPECT_EQ(f.platform.journal, (Lines{"focusable capture off", "activate 88"}));
}

// Under load the page may end its hand-off (its motion timer) before it reaches a press that came
// while the line was still flying off; the window is still up, but the keyboard went back to the
// editor at the commit. That press asks for the field: it must not close the window and leave
// the next line's keys to the editor.
TEST(CaptureWindow, APressAfterThePageEndedItsHandOffButBeforeTheWindowHidOpensTheField) {
  enum Decided { page_says_idle, page_never_answers };
  struct Case {
    const char* name;
    bool pages_take_input_events;
    Decided decided;
  };
  const Case cases[] = {
      {"the page answers that no line flies", true, page_says_idle},
      {"the page does not answer", true, page_never_answers},
      {"a page without ordered events", false, page_never_answers},
  };
  for (const Case& c : cases) {
    HandOffDesk f;
    f.platform.pages_take_input_events = c.pages_take_input_events;
    f.show_and_forget();
    on_hand_off_started(f.app);  // the keyboard is back with the editor
    f.platform.frontmost = RunningApp{77, "editor"};
    f.platform.journal.clear();

    toggle_capture(f.app);
    if (c.pages_take_input_events) {
      if (c.decided == page_says_idle) on_capture_toggle_answer(f.app, 1, false);
      else f.platform.run_delayed();
    }
    EXPECT_TRUE(f.platform.windows["capture"].visible) << c.name;
    // With the keyboard back with the editor, the press is decided without a round trip to the page.
    EXPECT_EQ(std::count(f.platform.journal.begin(), f.platform.journal.end(), "emit after input capture zorv:capture-toggle 1"), 0) << c.name;
    EXPECT_TRUE(std::count(f.platform.journal.begin(), f.platform.journal.end(), "focusable capture on") == 1) << c.name;
    EXPECT_TRUE(std::count(f.platform.journal.begin(), f.platform.journal.end(), "focus capture") == 1) << c.name;
    // The page has emptied its field at its hand-off's end; it is told to focus it.
    EXPECT_TRUE(std::count(f.platform.journal.begin(), f.platform.journal.end(), "emit zorv:capture-shown null") == 1) << c.name;

    // The first line's end reaches the shell afterwards: it was taken over and hides nothing.
    on_capture_closed(f.app, /*hand_off_end=*/true);
    EXPECT_TRUE(f.platform.windows["capture"].visible) << c.name;
    // The next line goes as usual: the keyboard goes back and its end hides the window.
    f.platform.journal.clear();
    on_hand_off_started(f.app);
    EXPECT_EQ(f.platform.journal, (Lines{"focusable capture off", "activate 77"})) << c.name;
    on_capture_closed(f.app, true);
    EXPECT_FALSE(f.platform.windows["capture"].visible) << c.name;
  }
}

// The window manager had not yet moved the focus when the press came: the application the
// keyboard went back to is still the one to return to.
TEST(CaptureWindow, APressBeforeTheFocusMovedReturnsToTheSameApplication) {
  HandOffDesk f;
  f.show_and_forget();
  on_hand_off_started(f.app);
  f.platform.frontmost = RunningApp{f.platform.pid, "Mirelle"};
  toggle_capture(f.app);
  f.platform.journal.clear();
  on_hand_off_started(f.app);
  EXPECT_EQ(f.platform.journal, (Lines{"focusable capture off", "activate 77"}));
}

TEST(CaptureWindow, AWindowClosedDuringTheMotionTakesKeysAgainAtTheNextShow) {
  HandOffDesk f;
  f.show_and_forget();
  on_hand_off_started(f.app);
  on_close_request(f.app, "capture");
  f.platform.journal.clear();
  toggle_capture(f.app);
  EXPECT_EQ(f.platform.journal, (Lines{"focusable capture on", "all-workspaces capture on", "show capture", "focus capture",
                                       "emit zorv:capture-shown null"}));
}

TEST(CaptureWindow, CloseRequestOfMainOnlyHidesIt) {
  FakeApp f;
  on_close_request(f.app, "main");
  EXPECT_FALSE(f.platform.windows["main"].visible);
  // Closing main does not end the program. The window is hidden, not destroyed, so show_main can
  // bring it back.
  EXPECT_FALSE(f.platform.quit_status.has_value());
  EXPECT_EQ(f.platform.journal, (Lines{"hide main"}));
}

}  // namespace
}  // namespace mirelle::shell_test
