/*
 * Checks what is derived from a user's week of lines: a mood with a confidence, and a digest whose
 * entries group the lines by topic. The first tests call the plain functions with lines made by
 * hand. The fixture tests go through the store instead: lines are submitted and processed, listing
 * the digests yields them for the weeks that have lines, and the ids in that list are what
 * answering and unsubscribing take. Answers, ids and the delivery switch belong to one user, so
 * several tests keep a second user beside the first.
 */
#include "derived/digest.h"

#include "api/errors.h"
#include "store_fixture.h"

using namespace mirelle;

namespace {

std::vector<std::string> repeat(const std::string& line, size_t n) { return std::vector<std::string>(n, line); }
// Takes the left list by value and appends to the copy, so the operands stay as they were.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(WeekMood, ConfidenceFollowsTheEvidence) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    double confidence;
  };
  // The figures fit the number of lines with mood words divided by eight, and 0 for a week of
  // under five lines: five happy lines give 5/8 = 0.625, and two among twelve give 2/8 = 0.25.
  // Lines without mood words do not lower the result.
  const Case cases[] = {
      {"no lines", {}, 0},
      {"four happy lines are not yet a handful", repeat("今天好开心", 4), 0},
      {"five lines, all happy", repeat("今天好开心", 5), 0.625},
      {"eight lines with mood words make it certain", repeat("好累，压力好大", 8), 1},
      {"twelve lines, two with mood words", repeat("买牛奶", 10) + repeat("好开心", 2), 0.25},
      {"many lines without any mood word", repeat("买牛奶", 20), 0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(week_mood(c.lines).confidence, c.confidence) << c.name;
}

TEST(WeekMood, PlacesTheWeekByItsWords) {
  WeekMood happy = week_mood(repeat("项目顺利上线，好开心", 6));
  EXPECT_GT(happy.v, 0.7);
  WeekMood tense = week_mood(repeat("压力好大，很焦虑", 6));
  EXPECT_LT(tense.v, 0.3);
  EXPECT_GT(tense.a, 0.7);
  WeekMood flat = week_mood(repeat("买牛奶", 6));
  // Without mood words both values are exactly the middle, so they can be compared without a
  // tolerance.
  EXPECT_EQ(flat.v, 0.5);
  EXPECT_EQ(flat.a, 0.5);
  // "不开心" contains the happy word "开心", so this fails if words are matched without regard to the
  // negation before them.
  EXPECT_LT(week_mood(repeat("今天不开心", 6)).v, 0.3);
}

// The summary doubles as the content. The tests pass small numbers as times, since only their
// order matters for grouping.
WeekLine line(const std::string& id, const std::string& category, const std::string& summary, Millis at,
              std::vector<std::string> tags = {}) {
  return {.id = id, .category = category, .summary = summary, .content = summary, .tags = std::move(tags), .at = at};
}

TEST(DigestEntries, GroupTheWeekByTopicBiggestFirst) {
  // By size the groups are work with 4 lines, health with 2, then three of a single line. Those
  // three go by time: study at 9, reading at 8, and the line without a category at 6 comes last.
  std::vector<WeekLine> lines = {
      line("w1", "工作", "和客户开会。", 1, {"客户", "方案"}),
      line("h1", "健康", "跑步五公里", 2, {"跑步"}),
      line("w2", "工作", "改方案", 3, {"方案"}),
      line("w3", "工作", "客户回邮件", 4, {"客户", "邮件"}),
      line("w4", "工作", "写周报", 5, {"周报"}),
      line("x1", "", "买牛奶", 6),
      line("h2", "健康", "约牙医", 7),
      line("r1", "阅读", "读完《活着》", 8, {"活着"}),
      line("s1", "学习", "背单词", 9),
  };
  Json entries = digest_entries("d-1", lines);
  ASSERT_EQ(entries.size(), kMaxDigestEntries);
  EXPECT_EQ(entries[0]["title"], "工作 · 客户、方案");  // tags shared by at least two lines
  // The body sums the lines up instead of repeating them.
  EXPECT_EQ(entries[0]["body"], "4 条：「客户」2 条、「方案」2 条，其余 1 条；从「和客户开会」到「写周报」。");
  EXPECT_EQ(entries[0]["sourceFragIds"], Json::array({"w1", "w2", "w3", "w4"}));
  EXPECT_EQ(entries[1]["title"], "健康");  // no tag shared by two lines
  EXPECT_EQ(entries[1]["sourceFragIds"], Json::array({"h1", "h2"}));
  // Ties of size: the group with the latest line first.
  EXPECT_EQ(entries[2]["title"], "学习");
  EXPECT_EQ(entries[3]["title"], "阅读 · 活着");  // one line: its own tags
  for (const auto& e : entries) {
    EXPECT_FALSE(e["consumed"].get<bool>());
    EXPECT_EQ(e["responseOptions"].size(), 3u);
    // Searching backwards from position 0 can only match at the start, so this tests the prefix.
    EXPECT_EQ(e["id"].get<std::string>().rfind("e-", 0), 0u);
  }
  EXPECT_EQ(digest_entries("d-1", {line("x1", "", "买牛奶", 1)})[0]["title"], "没归类的几条");
  EXPECT_NE(digest_entries("d-2", lines)[0]["id"], entries[0]["id"]);  // ids belong to one digest
}

class DigestsTest : public mirelle::testing::StoreTest {
 protected:
  // Shares the fixture's database and clock, so digests see the lines added through fragments, and
  // moving the clock moves both.
  Digests digests{*tmp.db, clock};

  // Processes the line at once instead of leaving it to the queue, so the tests need no worker
  // before they list digests.
  std::string add(const std::string& user, const std::string& text, const std::string& at) {
    Submission s;
    s.content = text;
    s.captured_at = at;
    std::string id = fragments.submit(user, s).fragment["id"];
    fragments.process(id);
    return id;
  }
  // Turns the outcome into text so that success and each refusal compare alike. Exceptions other
  // than ApiError pass through and fail the test.
  static std::string status_of(const std::function<void()>& f) {
    try {
      f();
    } catch (const ApiError& e) {
      return std::to_string(e.status);
    }
    return "ok";
  }
};

TEST_F(DigestsTest, AnswersLastAndBelongToTheirUser) {
  add("u1", "和客户开会", "2026-12-14T02:00:00.000Z");  // Monday of the current week
  add("u1", "写周报", "2026-12-08T02:00:00.000Z");      // the week before
  add("u2", "和客户开会", "2026-12-14T02:00:00.000Z");
  // The newest week comes first; the later checks rely on index 0 being the current week and index
  // 1 the one before.
  Json list = digests.list("u1");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["periodStart"], "2026-12-14");
  EXPECT_EQ(list[0]["periodEnd"], "2026-12-20");
  EXPECT_TRUE(list[0]["subscribed"].get<bool>());
  std::string digest = list[0]["id"], entry = list[0]["entries"][0]["id"];
  std::string other = digests.list("u2")[0]["id"];
  EXPECT_NE(other, digest);  // the same week of another user is another digest

  Json answered = digests.respond("u1", digest, entry, "值得继续");
  EXPECT_TRUE(answered["consumed"].get<bool>());
  EXPECT_EQ(answered["currentResponse"], "值得继续");
  // The whole answer is compared, so a repeated tap must give back the same entry in every field.
  EXPECT_EQ(digests.respond("u1", digest, entry, "值得继续"), answered);  // a repeat changes nothing
  Json again = digests.list("u1")[0]["entries"][0];
  EXPECT_TRUE(again["consumed"].get<bool>());
  EXPECT_EQ(again["currentResponse"], "值得继续");
  EXPECT_EQ(digests.respond("u1", digest, entry, "翻篇了")["currentResponse"], "翻篇了");  // a new answer replaces it
  EXPECT_FALSE(digests.list("u1")[1]["entries"][0]["consumed"].get<bool>());

  // Another user's digest gets the same 404 as one that does not exist, so the reply does not tell
  // that the id is real. Only an answer outside the offered ones gives 400.
  EXPECT_EQ(status_of([&] { digests.respond("u1", "d-nope", entry, "翻篇了"); }), "404");
  EXPECT_EQ(status_of([&] { digests.respond("u1", digest, "e-nope", "翻篇了"); }), "404");
  EXPECT_EQ(status_of([&] { digests.respond("u2", digest, entry, "翻篇了"); }), "404");  // not u2's digest
  EXPECT_EQ(status_of([&] { digests.respond("u1", other, entry, "翻篇了"); }), "404");
  EXPECT_EQ(status_of([&] { digests.respond("u1", digest, entry, "随便写的"); }), "400");
  // The refused calls must not have left a mark on the other user's entry.
  EXPECT_FALSE(digests.list("u2")[0]["entries"][0]["consumed"].get<bool>());
}

TEST_F(DigestsTest, StoppingKeepsTheDigestsMadeSoFar) {
  add("u1", "和客户开会", "2026-12-14T02:00:00.000Z");
  std::string action = digests.list("u1")[0]["unsubscribeActionId"];
  // The second user's line is added first because the action id is read from a listed digest.
  std::string others = [&] {
    add("u2", "写周报", "2026-12-14T02:00:00.000Z");
    return digests.list("u2")[0]["unsubscribeActionId"].get<std::string>();
  }();
  EXPECT_NE(action, others);
  EXPECT_EQ(status_of([&] { digests.unsubscribe("u1", others); }), "404");
  EXPECT_EQ(status_of([&] { digests.unsubscribe("u1", "u-nope"); }), "404");
  // Neither of the refused ids may have switched delivery off.
  EXPECT_TRUE(digests.delivery("u1")["enabled"].get<bool>());

  EXPECT_EQ(digests.unsubscribe("u1", action), Json({{"enabled", false}}));
  // Stopping twice gives the same reply, so a link opened again does no harm.
  EXPECT_EQ(digests.unsubscribe("u1", action), Json({{"enabled", false}}));
  EXPECT_FALSE(digests.delivery("u1")["enabled"].get<bool>());
  EXPECT_TRUE(digests.delivery("u2")["enabled"].get<bool>());

  // A week that begins after the stop gets no digest; the current one stays.
  clock.t = *millis_from_iso("2026-12-22T02:00:00.000Z");
  add("u1", "写周报", "2026-12-22T01:00:00.000Z");
  Json list = digests.list("u1");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["periodStart"], "2026-12-14");
  EXPECT_FALSE(list[0]["subscribed"].get<bool>());

  // Switching delivery on again also brings the digest for the week of the 21st, though its line
  // was captured while delivery was off.
  digests.set_delivery("u1", true);
  list = digests.list("u1");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["periodStart"], "2026-12-21");
  EXPECT_TRUE(list[0]["subscribed"].get<bool>());
}

}  // namespace
