/*
 * Checks how the shell notes which application was in front and later hands the keyboard back to
 * it. remember reads the fake platform's frontmost application and stores it in app.focus; restore
 * takes that entry out, tries to activate it and logs the outcome. self_frontmost follows the last
 * remember that found someone. Where a test compares the whole log or journal, an extra line or a
 * second activation fails it too.
 */
#include "focus/focus.h"

#include <gtest/gtest.h>

#include "fake_platform.h"

namespace mirelle::shell_test {
namespace {

using Lines = std::vector<std::string>;

TEST(Focus, RemembersAnotherApplicationAndActivatesItOnce) {
  FakeApp f;
  f.platform.frontmost = RunningApp{77, "gedit"};
  f.platform.running_pids = {77};
  focus::remember(f.app);
  EXPECT_FALSE(focus::self_frontmost(f.app));
  focus::restore(f.app);
  focus::restore(f.app);  // the second call does nothing and logs nothing
  EXPECT_EQ(f.log, (Lines{"[focus] remember: gedit (pid 77)", "[focus] restore: gedit activate ok=true"}));
  EXPECT_EQ(f.platform.journal, (Lines{"activate 77"}));
}

// Neither the shell itself in front nor an empty front replaces gedit as the place to go back to;
// otherwise the restore at the end would have nothing to activate.
TEST(Focus, SelfOrNothingInFrontKeepsTheEarlierMemory) {
  FakeApp f;
  f.platform.frontmost = RunningApp{77, "gedit"};
  f.platform.running_pids = {77};
  focus::remember(f.app);

  f.platform.frontmost = RunningApp{f.platform.pid, "Mirelle"};
  focus::remember(f.app);
  EXPECT_TRUE(focus::self_frontmost(f.app));

  f.platform.frontmost.reset();
  focus::remember(f.app);
  EXPECT_TRUE(focus::self_frontmost(f.app));  // follows the last remember that found someone

  focus::restore(f.app);
  EXPECT_EQ(f.log, (Lines{"[focus] remember: gedit (pid 77)", "[focus] skip self (pid 4242)",
                          "[focus] remember: no frontmost application", "[focus] restore: gedit activate ok=true"}));
}

// Where the platform only knows that someone else is in front, the Main window that was in front
// at an earlier show must not be taken for the application to go back to.
TEST(Focus, AnUnnamedApplicationInFrontIsNotSelfAndNothingToReturnTo) {
  FakeApp f;
  f.platform.frontmost = RunningApp{f.platform.pid, "Mirelle"};
  focus::remember(f.app);
  ASSERT_TRUE(focus::self_frontmost(f.app));

  // The marker stands where a pid would. Someone else is in front, so self_frontmost turns false,
  // yet there is no process to activate, so restore answers nothing and adds no log line.
  f.platform.frontmost = RunningApp{kUnnamedApplication, ""};
  focus::remember(f.app);
  EXPECT_FALSE(focus::self_frontmost(f.app));
  EXPECT_FALSE(focus::restore(f.app).has_value());
  EXPECT_EQ(f.log, (Lines{"[focus] skip self (pid 4242)", "[focus] remember: another application, unnamed by the platform"}));
  EXPECT_TRUE(f.platform.journal.empty());  // nothing activated
}

TEST(Focus, RestoreReportsGoneSelfAndRefusedActivation) {
  struct Case {
    std::int32_t pid;
    bool running;
    bool activation_ok;
    const char* line;
    bool activates;
  };
  // The last row carries the name gedit but the shell's own pid, 4242, so it is the pid that
  // decides what counts as self.
  const Case cases[] = {
      {77, false, true, "[focus] restore: gedit (pid 77) already gone", false},
      {77, true, false, "[focus] restore: gedit activate ok=false", true},
      {4242, true, true, "[focus] restore skip self: gedit", false},
  };
  for (const auto& c : cases) {
    FakeApp f;
    // Set directly, because remember skips the shell's own pid and could not produce the 4242 row.
    f.app.focus.prev = RunningApp{c.pid, "gedit"};
    if (c.running) f.platform.running_pids = {c.pid};
    f.platform.activation_ok = c.activation_ok;
    focus::restore(f.app);
    EXPECT_EQ(f.log, Lines{c.line});
    // A refused activation was still tried and leaves a journal entry; a gone process and the
    // shell itself must not get as far as an activation.
    EXPECT_EQ(!f.platform.journal.empty(), c.activates) << c.line;
    EXPECT_FALSE(f.app.focus.prev.has_value());
  }
}

TEST(Focus, NameMayBeEmpty) {
  FakeApp f;
  f.platform.frontmost = RunningApp{9, ""};
  focus::remember(f.app);
  EXPECT_EQ(f.log, Lines{"[focus] remember:  (pid 9)"});
}

TEST(Focus, RestoreAnswersTheApplicationThatTookTheKeyboard) {
  struct Case {
    const char* name;
    std::set<std::int32_t> running;
    bool accepted;
    bool answered;
  };
  // An answer needs both a running process and an accepted activation.
  const Case cases[] = {
      {"activated", {77}, true, true},
      {"refused", {77}, false, false},
      {"gone", {}, true, false},
  };
  for (const Case& c : cases) {
    FakeApp f;
    f.platform.frontmost = RunningApp{77, "gedit"};
    f.platform.running_pids = c.running;
    f.platform.activation_ok = c.accepted;
    focus::remember(f.app);
    auto answer = focus::restore(f.app);
    EXPECT_EQ(answer.has_value(), c.answered) << c.name;
    if (answer) {
      EXPECT_EQ(*answer, (RunningApp{77, "gedit"})) << c.name;
    }
    EXPECT_FALSE(focus::restore(f.app).has_value()) << c.name;  // forgotten
  }
}

TEST(Focus, RememberIfNoneKeepsWhatIsRemembered) {
  FakeApp f;
  f.platform.running_pids = {77, 88};
  focus::remember_if_none(f.app, RunningApp{88, "terminal"});
  // gedit is in front now but was not remembered, so restore must go by the stored terminal (88),
  // not by what is in front.
  f.platform.frontmost = RunningApp{77, "gedit"};
  EXPECT_EQ(focus::restore(f.app), (RunningApp{88, "terminal"}));
  focus::remember(f.app);
  // The restore above emptied the memory, so remember could store 77; with the place taken, 88 is
  // dropped.
  focus::remember_if_none(f.app, RunningApp{88, "terminal"});
  EXPECT_EQ(focus::restore(f.app), (RunningApp{77, "gedit"}));
}

}  // namespace
}  // namespace mirelle::shell_test
