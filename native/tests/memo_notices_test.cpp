/*
 * Drives the notice code against a fake platform with no real desktop. Requests enter as JSON
 * through the listeners that register_listeners installs; a notice lands in platform.notices once
 * run_posted() has run the queued work. Answers travel the other way: a test calls notice_handler
 * with a notice id and an action, then looks in the journal for the resulting withdraw and emit
 * entries. The prefix of the id (memo:, gift: or clipboard:) decides which actions count and which
 * event goes to the pages.
 */
#include "notify/memo_notices.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "fake_platform.h"

namespace mirelle {
using shell_test::FakeApp;
using shell_test::FakePlatform;
namespace {

// Matches a whole journal entry, so the emitted JSON must agree byte for byte, including its key
// order (action before id).
bool journal_has(const FakePlatform& p, const std::string& entry) {
  return std::find(p.journal.begin(), p.journal.end(), entry) != p.journal.end();
}

TEST(MemoNotices, ParsesTheRequestAndRefusesMalformedOnes) {
  auto memo = notify::parse_memo_notice(R"({"id":"m1","text":"交房租","at":"2027-01-03 09:00","fragmentId":"f1"})");
  ASSERT_TRUE(memo);
  EXPECT_EQ(memo->id, "m1");
  EXPECT_EQ(memo->text, "交房租");
  EXPECT_EQ(memo->at, "2027-01-03 09:00");
  // A null time is valid and becomes an empty string; it must not cause a refusal.
  EXPECT_EQ(notify::parse_memo_notice(R"({"id":"m1","text":"x","at":null})")->at, "");
  // Refused here are broken JSON, JSON that is not an object, an id that is missing, empty or not
  // a string, and a missing text.
  for (const char* bad : {"", "null", "[]", R"({"text":"x"})", R"({"id":"","text":"x"})", R"({"id":7,"text":"x"})", R"({"id":"m1"})", "{oops"})
    EXPECT_FALSE(notify::parse_memo_notice(bad)) << bad;
}

TEST(MemoNotices, TheNoticeCarriesTheTextItsTimeAndTheTwoButtons) {
  Notice n = notify::notice_for({"m1", "交房租", "2027-01-03 09:00"});
  EXPECT_EQ(n.id, "memo:m1");
  EXPECT_EQ(n.title, "交房租");
  EXPECT_EQ(n.body, "2027-01-03 09:00");
  ASSERT_EQ(n.buttons.size(), 2u);
  EXPECT_EQ(n.buttons[0].action, "done");
  EXPECT_EQ(n.buttons[0].label, "完成");
  EXPECT_EQ(n.buttons[1].action, "later");
  EXPECT_EQ(n.buttons[1].label, "稍后");
  // With no text there would be nothing to show as a title, so a fixed phrase takes its place.
  EXPECT_EQ(notify::notice_for({"m2", "", ""}).title, "记下的事");
}

TEST(MemoNotices, ALongTextIsCutAtACharacterBoundary) {
  std::string text;
  // This gives 600 bytes, enough to force a cut.
  for (int i = 0; i < 200; ++i) text += "字";  // three bytes each
  std::string title = notify::notice_for({"m1", text, ""}).title;
  ASSERT_LT(title.size(), text.size());
  // The ellipsis itself takes three bytes in UTF-8, hence the last three bytes of the title.
  EXPECT_EQ(title.substr(title.size() - 3), "…");
  // What precedes the ellipsis must be a multiple of three bytes. A remainder of 1 or 2 would mean
  // that the cut fell inside a character and left invalid UTF-8.
  EXPECT_EQ((title.size() - 3) % 3, 0u);
}

TEST(MemoNotices, AnnouncesOnTheMainThread) {
  FakeApp f;
  notify::register_listeners(f.app);
  f.platform.listeners.at("zorv:notify-memo")(R"({"id":"m1","text":"交房租","at":null})");
  // The listener may only queue the work. A notice appearing before run_posted() would mean the
  // platform was called outside the main thread.
  EXPECT_TRUE(f.platform.notices.empty());
  f.platform.run_posted();
  ASSERT_EQ(f.platform.notices.size(), 1u);
  EXPECT_EQ(f.platform.notices[0].title, "交房租");
  // A refused request must leave the count at one, even after the queue has run.
  f.platform.listeners.at("zorv:notify-memo")("[]");
  f.platform.run_posted();
  EXPECT_EQ(f.platform.notices.size(), 1u);
  // The log names the memo, never its text.
  for (const auto& line : f.log) EXPECT_EQ(line.find("交房租"), std::string::npos) << line;
}

TEST(MemoNotices, SaysSoWithoutANotificationService) {
  FakeApp f;
  f.platform.notices_supported = false;
  notify::register_listeners(f.app);
  f.platform.listeners.at("zorv:notify-memo")(R"({"id":"m1","text":"x"})");
  f.platform.run_posted();
  ASSERT_FALSE(f.log.empty());
  EXPECT_NE(f.log.back().find("no notification service"), std::string::npos);
}

TEST(MemoNotices, HandsTheAnswerToThePagesAndAClickShowsTheMainWindow) {
  FakeApp f;
  // The window starts hidden so that a later visible state can only come from the handler.
  f.platform.windows["main"].visible = false;
  notify::register_listeners(f.app);
  ASSERT_TRUE(f.platform.notice_handler);

  f.platform.notice_handler("memo:m1", "done");
  // The memo: prefix is needed to find the notice on the platform, but the pages get the bare id:
  // memo:m1 is withdrawn and m1 is emitted.
  EXPECT_TRUE(journal_has(f.platform, "withdraw memo:m1"));
  EXPECT_TRUE(journal_has(f.platform, R"(emit zorv:memo-action {"action":"done","id":"m1"})"));
  // A button answers in the background; only a click on the notice itself, reported as "open",
  // brings the window up.
  EXPECT_FALSE(f.platform.windows["main"].visible);

  f.platform.notice_handler("memo:m2", "later");
  EXPECT_TRUE(journal_has(f.platform, R"(emit zorv:memo-action {"action":"later","id":"m2"})"));

  f.platform.notice_handler("memo:m3", "open");
  EXPECT_TRUE(f.platform.windows["main"].visible);
  EXPECT_TRUE(journal_has(f.platform, R"(emit zorv:memo-action {"action":"open","id":"m3"})"));

  // An unknown prefix, an empty id after the prefix and an unknown action must each be dropped
  // before anything reaches the journal, so its size is compared instead of searching for
  // particular entries.
  const auto before = f.platform.journal.size();
  f.platform.notice_handler("other:m1", "done");
  f.platform.notice_handler("memo:", "done");
  f.platform.notice_handler("memo:m1", "explode");
  EXPECT_EQ(f.platform.journal.size(), before);
}

TEST(MemoNotices, TheWeeklyGiftHasNoButtonsAndAClickOpensTheMainWindow) {
  FakeApp f;
  f.platform.windows["main"].visible = false;
  notify::register_listeners(f.app);
  f.platform.listeners.at("zorv:notify-gift")(R"({"id":"d1","title":"每周回礼","text":"这一周的回礼整理好了，点开看看。"})");
  // This one lacks title and text and must add no notice, so the count below stays at one.
  f.platform.listeners.at("zorv:notify-gift")(R"({"id":"d1"})");
  f.platform.run_posted();
  ASSERT_EQ(f.platform.notices.size(), 1u);
  EXPECT_EQ(f.platform.notices[0].id, "gift:d1");
  EXPECT_EQ(f.platform.notices[0].title, "每周回礼");
  EXPECT_TRUE(f.platform.notices[0].buttons.empty());
  // Without buttons, "open" is the one answer that makes sense for a gift; "done" is a memo action
  // and must not show the window.
  f.platform.notice_handler("gift:d1", "done");
  EXPECT_FALSE(f.platform.windows["main"].visible);
  f.platform.notice_handler("gift:d1", "open");
  EXPECT_TRUE(f.platform.windows["main"].visible);
  EXPECT_TRUE(journal_has(f.platform, R"(emit zorv:gift-action {"action":"open","id":"d1"})"));
}

TEST(MemoNotices, AClipboardOfferShowsTheTextWithItsTwoButtonsAndHandsTheAnswerBack) {
  FakeApp f;
  notify::register_listeners(f.app);
  // An empty text is refused here, whereas notice_for gives an empty memo a substitute title.
  for (const char* bad : {"", "[]", R"({"text":"买牛奶"})", R"({"id":"o1"})", R"({"id":"o1","text":""})", R"({"id":"","text":"x"})"})
    EXPECT_FALSE(notify::clipboard_offer_notice(bad)) << bad;
  f.platform.listeners.at("zorv:offer-clipboard")(R"({"id":"o1","text":"买牛奶"})");
  f.platform.run_posted();
  ASSERT_EQ(f.platform.notices.size(), 1u);
  // This refers into the platform's container, so its checks come before the next offer, which can
  // change that container.
  const Notice& n = f.platform.notices[0];
  EXPECT_EQ(n.id, "clipboard:o1");
  EXPECT_EQ(n.body, "买牛奶");
  ASSERT_EQ(n.buttons.size(), 2u);
  EXPECT_EQ(n.buttons[0].action, "take");
  EXPECT_EQ(n.buttons[0].label, "收下");
  EXPECT_EQ(n.buttons[1].action, "drop");
  EXPECT_EQ(n.buttons[1].label, "不要");

  // A newer offer takes the older one's place.
  f.platform.listeners.at("zorv:offer-clipboard")(R"({"id":"o2","text":"买面包"})");
  f.platform.run_posted();
  EXPECT_TRUE(journal_has(f.platform, "withdraw clipboard:o1"));

  const auto before = f.platform.journal.size();
  // A plain click is no decision about the clipboard text, so "open" is ignored just like an
  // unknown action.
  f.platform.notice_handler("clipboard:o2", "open");
  f.platform.notice_handler("clipboard:o2", "explode");
  EXPECT_EQ(f.platform.journal.size(), before);
  f.platform.notice_handler("clipboard:o2", "take");
  EXPECT_TRUE(journal_has(f.platform, R"(emit zorv:clipboard-answer {"action":"take","id":"o2"})"));
  // An answer to the replaced offer is still passed on, with its own id, so the receiver can tell
  // which offer it belongs to.
  f.platform.notice_handler("clipboard:o1", "drop");
  EXPECT_TRUE(journal_has(f.platform, R"(emit zorv:clipboard-answer {"action":"drop","id":"o1"})"));
  // Clipboard text is private to the user, so neither offer may leave its content in the log.
  for (const auto& line : f.log) {
    EXPECT_EQ(line.find("买牛奶"), std::string::npos) << line;
    EXPECT_EQ(line.find("买面包"), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace mirelle
