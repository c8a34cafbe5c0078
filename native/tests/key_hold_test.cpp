/*
 * Checks, on a clock that the tests move by hand, when keys held back during a press or an Enter
 * are let go. PressHold waits for the pages that were asked and for the focused window to get the
 * keyboard; AnswerHold waits for the answer with the right number and, if the keyboard was given
 * away before it, for another window to have it. Both end at a time limit. LetGo notes the clock
 * at each release, so one comparison covers both the moment and the number of releases.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>

#include "fake_platform.h"
#include "hotkey/key_hold.h"

namespace mirelle::shell_test {
namespace {

using ms = std::chrono::milliseconds;

// A fake whose delayed tasks run in the order of their time, as the test lets time pass.
struct TimedPlatform : FakePlatform {
  // The fake clock, which moves only inside run_until.
  ms time{0};
  // Keyed by the absolute due time. A multimap lets several tasks share a time and keeps those in
  // the order they were posted.
  std::multimap<ms, std::function<void()>> queue;
  void post_after(ms delay, std::function<void()> task) override { queue.emplace(time + delay, std::move(task)); }
  void run_until(ms end) {
    while (!queue.empty() && queue.begin()->first <= end) {
      // Taken out of the queue before it runs, because the task may post again. The clock is set
      // to the task's own time first, so a delay posted from inside counts from there and not from
      // end.
      auto next = queue.extract(queue.begin());
      time = next.key();
      next.mapped()();
    }
    time = end;
  }
};

// Records when the keys were let go, and how often.
struct LetGo {
  TimedPlatform& platform;
  std::vector<ms> at;
  // The callback keeps a pointer to this object, so a LetGo must stay in place and outlive the
  // hold that uses it; the tests declare it before the hold.
  std::function<void()> callback() {
    return [this] { at.push_back(platform.time); };
  }
};

TEST(PressHold, LetsTheKeysGoWhenThePressIsDecidedAndItsWindowHasTheKeyboard) {
  struct Case {
    const char* what;
    std::optional<ms> repeat_delay;
    ms since_press;
    bool window_focused;      // the press focused a window that is not in front yet
    std::optional<ms> focus_at;  // when that window gets the keyboard (none: never)
    std::vector<ms> answers;  // a page waited for answers at each of these times
    // Only its presence counts; the time inside is not read.
    std::optional<ms> unanswered_page;  // a page is waited for that never answers
    ms expected;              // when the keys flow
    bool expect_hold;         // whether the keyboard was held at all
  };
  // 510 is 660 less the 150 ms margin before the autorepeat, and 210 is 660 - 300 - 150. In the
  // row with two pages the focus comes at 10 and the answers at 20 and 50, so the keys flow at 50.
  // The row without a hold still expects one release, at 0, although held() was false.
  const Case cases[] = {
      {"nothing to wait for: at once", ms{660}, ms{0}, false, std::nullopt, {}, std::nullopt, ms{0}, true},
      {"the key would repeat too soon: no hold", ms{660}, ms{600}, true, ms{40}, {}, std::nullopt, ms{0}, false},
      {"the focused window gets the keyboard", ms{660}, ms{0}, true, ms{40}, {}, std::nullopt, ms{40}, true},
      {"late focus: the hold ends before the repeat", ms{660}, ms{0}, true, std::nullopt, {}, std::nullopt, ms{510}, true},
      {"press seen late: less time before the repeat", ms{660}, ms{300}, true, ms{400}, {}, std::nullopt, ms{210}, true},
      {"key without autorepeat: the full hold", std::nullopt, ms{0}, true, std::nullopt, {}, std::nullopt, ms{1000}, true},
      {"a page answers, the window already in front", ms{660}, ms{0}, false, std::nullopt, {ms{30}}, std::nullopt, ms{30}, true},
      {"the last of two pages decides", ms{660}, ms{0}, true, ms{10}, {ms{20}, ms{50}}, std::nullopt, ms{50}, true},
      {"a page answers, then the focus comes", ms{660}, ms{0}, true, ms{80}, {ms{20}}, std::nullopt, ms{80}, true},
      {"a page that never answers: the hold's end", ms{660}, ms{0}, false, std::nullopt, {}, ms{0}, ms{510}, true},
  };
  for (const auto& c : cases) {
    TimedPlatform platform;
    LetGo let_go{platform, {}};
    // An empty function says that the press focused no window, so there is no keyboard focus to
    // wait for.
    PressHold hold(platform, let_go.callback(), [&]() -> std::function<bool()> {
      if (!c.window_focused) return {};
      return [&] { return c.focus_at && platform.time >= *c.focus_at; };
    });
    hold.begin(c.repeat_delay, c.since_press);
    EXPECT_EQ(hold.held(), c.expect_hold) << c.what;
    for (ms answer : c.answers) {
      // Waits are entered before press_handled, because that call lets the keys go at once when
      // nothing is outstanding, as the first row shows.
      hold.wait_for_page();
      platform.post_after(answer, [&] { hold.page_answered(); });
    }
    if (c.unanswered_page) hold.wait_for_page();
    hold.press_handled();
    // Runs far past the longest hold, so a leftover timer that released a second time would add an
    // entry and fail the comparison.
    platform.run_until(ms{2000});
    EXPECT_EQ(let_go.at, std::vector<ms>{c.expected}) << c.what;
    EXPECT_FALSE(hold.held()) << c.what;
  }
}

TEST(PressHold, ANewPressEndsTheEarlierHoldAndKeepsItsOwnTime) {
  TimedPlatform platform;
  LetGo let_go{platform, {}};
  bool in_front = false;
  PressHold hold(platform, let_go.callback(), [&]() -> std::function<bool()> { return [&] { return in_front; }; });
  hold.begin(ms{660}, ms{0});
  hold.press_handled();
  platform.run_until(ms{300});
  hold.begin(ms{660}, ms{0});  // pressed again while the first still waits for its window
  hold.press_handled();
  // The second begin releases the first hold at once, at 300, rather than leaving it to its own
  // end.
  EXPECT_EQ(let_go.at, std::vector<ms>{ms{300}});
  // The first press's end (510) must not cut the second one short.
  platform.run_until(ms{600});
  EXPECT_TRUE(hold.held());
  platform.run_until(ms{2000});
  // The second hold counts from its own press: 300 + 510 = 810.
  EXPECT_EQ(let_go.at, (std::vector<ms>{ms{300}, ms{810}}));
}

// begin is never called here, so neither the calls nor the time that passes may reach the
// callback.
TEST(PressHold, AnAnswerWithoutAHoldChangesNothing) {
  TimedPlatform platform;
  LetGo let_go{platform, {}};
  PressHold hold(platform, let_go.callback(), [] { return std::function<bool()>{}; });
  hold.page_answered();
  hold.wait_for_page();
  hold.press_handled();
  platform.run_until(ms{2000});
  EXPECT_TRUE(let_go.at.empty());
}

TEST(AnswerHold, WaitsForThePageAndThenForTheKeyboardItGaveAway) {
  struct Case {
    const char* what;
    std::optional<ms> answered_at;
    bool right_id;
    std::optional<ms> given_away_at;
    std::optional<ms> elsewhere_at;  // another window has the keyboard from then on
    ms expected;
  };
  // The answer decides first. Given away at 10, answered at 20 and the other window in front at 60
  // gives 60, but a window in front since 0 gives 20. Without an answer, the other window having
  // the keyboard at 15 does not help, and the hold runs to its 400 ms end.
  const Case cases[] = {
      {"the page kept the keyboard", ms{20}, true, std::nullopt, std::nullopt, ms{20}},
      {"no answer: the hold's end", std::nullopt, true, std::nullopt, std::nullopt, ms{400}},
      {"an answer to another Enter", ms{20}, false, std::nullopt, std::nullopt, ms{400}},
      {"given away: wait for the other window", ms{20}, true, ms{10}, ms{60}, ms{60}},
      {"given away, the other window already in front", ms{20}, true, ms{10}, ms{0}, ms{20}},
      {"given away after the answer: the keys went at the answer", ms{20}, true, ms{30}, ms{45}, ms{20}},
      {"given away to nobody: the hold's end", ms{20}, true, ms{10}, std::nullopt, ms{400}},
      {"given away, never answered: the hold's end", std::nullopt, true, ms{10}, ms{15}, ms{400}},
  };
  for (const auto& c : cases) {
    TimedPlatform platform;
    LetGo let_go{platform, {}};
    AnswerHold hold(platform, let_go.callback(), [&] { return c.elsewhere_at && platform.time >= *c.elsewhere_at; });
    std::uint32_t id = hold.start(ms{400});
    // id + 1 plays the answer to a different Enter, which must leave this hold running.
    if (c.answered_at) platform.post_after(*c.answered_at, [&] { hold.page_answered(c.right_id ? id : id + 1); });
    if (c.given_away_at) platform.post_after(*c.given_away_at, [&] { hold.keyboard_given_away(); });
    platform.run_until(ms{2000});
    EXPECT_EQ(let_go.at, std::vector<ms>{c.expected}) << c.what;
  }
}

// Without separate numbers, a late answer to the first Enter would release the keys of the second
// one too early.
TEST(AnswerHold, EachEnterHasItsOwnNumber) {
  TimedPlatform platform;
  LetGo let_go{platform, {}};
  AnswerHold hold(platform, let_go.callback(), [] { return true; });
  std::uint32_t first = hold.start(ms{400});
  hold.page_answered(first);
  std::uint32_t second = hold.start(ms{400});
  EXPECT_NE(first, second);
  hold.page_answered(first);  // late: the first is over
  EXPECT_TRUE(hold.held());
  hold.page_answered(second);
  EXPECT_EQ(let_go.at.size(), 2u);
}

TEST(KeyHold, TimersOfAHoldThatIsGoneDoNothing) {
  TimedPlatform platform;
  int let_go = 0;
  {
    // The inner scope destroys the hold while its timer and its repeated check still wait in the
    // platform's queue. Those tasks must notice that the hold is gone; a count of zero also shows
    // that the destructor does not release the keys.
    KeyHold hold(platform, [&] { ++let_go; });
    hold.start(ms{100});
    hold.end_when([] { return false; });
  }
  platform.run_until(ms{2000});
  EXPECT_EQ(let_go, 0);
}

}  // namespace
}  // namespace mirelle::shell_test
