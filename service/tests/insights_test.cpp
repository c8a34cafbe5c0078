/*
 * Checks the comparisons drawn between a user's last 30 days and the 30 before, and who gets to
 * see them. The first tests pass handmade lines and a fixed time to insight_candidates and pin
 * down the wording, order, sources and ids. They set Shanghai time first, because the window dates
 * and the late hours are local. InsightsTest then works through the store, where toggle() switches
 * the feature on for one user and reject() hides an insight by its id.
 */
#include "derived/insights.h"

#include "api/errors.h"
#include "store_fixture.h"

using namespace mirelle;

namespace {

// The fixture's clock: Tuesday 2026-12-15, 10:00 in Shanghai. Recent window 11-16 … 12-15,
// earlier window 10-17 … 11-15.
Millis at(const char* local) { return *millis_from_iso(std::string(local) + "+08:00"); }

// The lines are one hour apart, so a higher number in the id means a later line. Long runs cross
// midnight: 30 lines from 00:00 end at 05:00 the next day.
std::vector<PastLine> lines_of(const std::string& category, const char* first_day, int count, const std::string& prefix) {
  std::vector<PastLine> out;
  for (int i = 0; i < count; ++i) out.push_back({prefix + std::to_string(i), category, at(first_day) + i * 3600000LL});
  return out;
}

std::vector<PastLine> operator+(std::vector<PastLine> a, const std::vector<PastLine>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(InsightCandidates, CompareTheLastThirtyDaysWithTheThirtyBefore) {
  mirelle::testing::use_shanghai_time();
  Millis now = at("2026-12-15T10:00:00");
  // Recent against earlier counts: 健康 4 to 2, 学习 5 to 2, 工作 2 to 6, 阅读 3 to 0 and 家庭 3 to 2. The
  // last is only 1.5 times as many and yields no claim. The lines without a topic are at 23:10,
  // 00:10 and 01:10, so the night goes on after midnight.
  auto lines = lines_of("健康", "2026-12-01T09:00:00", 4, "h") + lines_of("健康", "2026-11-01T09:00:00", 2, "H") +
               lines_of("学习", "2026-12-02T09:00:00", 5, "s") + lines_of("学习", "2026-11-02T09:00:00", 2, "S") +
               lines_of("工作", "2026-12-03T09:00:00", 2, "w") + lines_of("工作", "2026-11-03T09:00:00", 6, "W") +
               lines_of("阅读", "2026-12-04T09:00:00", 3, "r") +
               lines_of("家庭", "2026-12-05T09:00:00", 3, "f") + lines_of("家庭", "2026-11-05T09:00:00", 2, "F") +
               lines_of("阅读", "2026-10-01T09:00:00", 9, "old") +  // before both windows
               lines_of("", "2026-12-06T23:10:00", 3, "n");          // late at night, no topic
  Json items = insight_candidates("u1", lines, now);
  std::vector<std::string> bodies;
  for (const auto& it : items) {
    bodies.push_back(it["body"]);
    // The window covers both periods, 60 days including both end dates, and is the same for each
    // claim.
    EXPECT_EQ(it["compareWindow"], Json({{"start", "2026-10-17"}, {"end", "2026-12-15"}}));
  }
  // The factors are 5/2 = 2.5 and 4/2 = 2, the latter written without a decimal. A drop is given
  // as a difference, 6 - 2 = 4, not as a factor.
  EXPECT_EQ(bodies, (std::vector<std::string>{
                        "最近 30 天你记「学习」5 条，是之前 30 天（2 条）的 2.5 倍。",
                        "最近 30 天你记「健康」4 条，是之前 30 天（2 条）的 2 倍。",
                        "最近 30 天你记了 3 条「阅读」，之前 30 天一条也没有。",
                        "最近 30 天你记「工作」2 条，之前 30 天是 6 条，少了 4 条。",
                        "最近 30 天有 3 条是夜里 11 点以后记下的，之前 30 天没有。",
                    }));
  // Each claim names the lines it counts: the window it is about first, newest first.
  EXPECT_EQ(items[1]["sourceFragIds"], Json::array({"h3", "h2", "h1", "h0", "H1", "H0"}));
  // A drop is about the earlier window, so its six lines come before the two recent ones.
  EXPECT_EQ(items[3]["sourceFragIds"], Json::array({"W5", "W4", "W3", "W2", "W1", "W0", "w1", "w0"}));
  EXPECT_EQ(items[2]["sourceFragIds"], Json::array({"r2", "r1", "r0"}));

  // Ids follow the user and the subject, not the counts.
  Json fewer = insight_candidates("u1", lines_of("健康", "2026-12-01T09:00:00", 3, "h"), now);
  // With three recent lines and none earlier this is now a claim about a new topic, worded
  // differently, yet it keeps its id. A rejection stored by id depends on that.
  EXPECT_EQ(fewer[0]["id"], items[1]["id"]);
  EXPECT_NE(insight_candidates("u2", lines, now)[1]["id"], items[1]["id"]);
}

TEST(InsightCandidates, NameAtMostTwelveLines) {
  mirelle::testing::use_shanghai_time();
  Json items = insight_candidates("u1", lines_of("健康", "2026-12-01T00:00:00", 30, "h") + lines_of("健康", "2026-11-01T09:00:00", 10, "H"),
                                  at("2026-12-15T10:00:00"));
  ASSERT_GE(items.size(), 1u);  // a run of hourly lines also crosses the night
  EXPECT_EQ(items[0]["body"], "最近 30 天你记「健康」30 条，是之前 30 天（10 条）的 3 倍。");
  ASSERT_EQ(items[0]["sourceFragIds"].size(), kMaxInsightSources);
  // Neither window may crowd out the other: the recent one gets the first eight places although it
  // has 30 lines, and the ninth goes to the newest earlier line.
  EXPECT_EQ(items[0]["sourceFragIds"][8], "H9");
}

class InsightsTest : public mirelle::testing::StoreTest {
 protected:
  Insights insights{*tmp.db, clock};

  void add(const std::string& user, const std::string& text, const std::string& at) {
    Submission s;
    s.content = text;
    s.captured_at = at;
    fragments.process(fragments.submit(user, s).fragment["id"]);
  }
  // Three lines in the recent window and none before are enough for one claim about a new topic.
  // 10:00 UTC is 18:00 in Shanghai, so no claim about late hours joins it.
  void three_runs(const std::string& user) {
    for (const char* day : {"2026-12-10", "2026-12-11", "2026-12-12"}) add(user, "下班去跑步", std::string(day) + "T10:00:00.000Z");
  }
  static int status_of(const std::function<void()>& f) {
    try {
      f();
    } catch (const ApiError& e) {
      return e.status;
    }
    return 200;
  }
};

TEST_F(InsightsTest, OnlyWhenSwitchedOnAndNeverAgainOnceRejected) {
  three_runs("u1");
  three_runs("u2");
  // The feature is off until switched on: the three runs would already give an insight, but none
  // is shown.
  EXPECT_EQ(insights.read("u1"), Json({{"enabled", false}, {"items", Json::array()}}));
  Json on = insights.toggle("u1", true);
  ASSERT_EQ(on["items"].size(), 1u);
  std::string id = on["items"][0]["id"];
  EXPECT_EQ(on["items"][0]["sourceFragIds"].size(), 3u);
  std::string others = insights.toggle("u2", true)["items"][0]["id"];

  EXPECT_EQ(status_of([&] { insights.reject("u1", "i-nope"); }), 404);
  EXPECT_EQ(status_of([&] { insights.reject("u1", others); }), 404);  // u2's insight is not u1's to reject
  insights.reject("u1", id);
  insights.reject("u1", id);  // a repeat is fine
  EXPECT_TRUE(insights.read("u1")["items"].empty());
  // A rejection counts for one user only; u2 keeps the same kind of insight.
  EXPECT_EQ(insights.read("u2")["items"].size(), 1u);

  // More of the same later, and a switch off and on: the rejected comparison stays away.
  add("u1", "晨跑三公里", "2026-12-14T10:00:00.000Z");
  EXPECT_TRUE(insights.toggle("u1", false)["items"].empty());
  // This is the check that matters, since the list is empty while switched off in any case. The
  // rejection has to survive both the switch and the additional line.
  EXPECT_TRUE(insights.toggle("u1", true)["items"].empty());
}

}  // namespace
