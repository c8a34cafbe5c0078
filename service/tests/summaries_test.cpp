// Texts that sum lines up (a topic's brief, a digest entry, an entity's phases) and the insight
// windows an account covers.
#include "derived/insights.h"
#include "derived/summaries.h"
#include "test_support.h"

using namespace mirelle;

namespace {

SummaryLine line(const char* id, const char* summary, int day, std::vector<std::string> threads = {},
                 std::vector<std::string> people = {}, std::optional<std::string> open = std::nullopt,
                 std::vector<std::string> tags = {}) {
  return {id, summary, static_cast<Millis>(day) * 86400000, std::move(tags), std::move(people), std::move(threads), std::move(open)};
}

TEST(Summaries, AWeeksBriefSaysWhatHappenedWithSources) {
  struct Case {
    const char* what;
    std::vector<SummaryLine> lines;
    std::vector<std::pair<std::string, std::vector<std::string>>> sentences;
  } cases[] = {
      {"one line, one sentence", {line("a", "交房租", 1)}, {{"这一周记下 1 条：交房租。", {"a"}}}},
      {"by thread, with people, from first to last, and what is open",
       {line("a", "和赵磊定装修预算", 1, {"装修"}, {"赵磊"}), line("b", "装修开工，水电先改", 2, {"装修"}),
        line("c", "物业合同续签", 3, {"物业合同"}), line("d", "周五验收水电", 4, {"装修"}, {"赵磊"}, "验收水电（12月20日）")},
       {{"这一周记了 4 条：「装修」3 条、「物业合同」1 条。", {"a", "b", "c", "d"}},
        {"一起出现的人：赵磊 2 次。", {"a", "d"}},
        {"「装修」从「和赵磊定装修预算」到「周五验收水电」。", {"a", "d"}},
        {"还没了结：验收水电（12月20日）。", {"d"}}}},
      {"no threads: the words most lines share",
       {line("a", "游泳一千米", 3, {}, {}, std::nullopt, {"游泳"}), line("b", "游泳换气顺了", 1, {}, {}, std::nullopt, {"游泳", "换气"}),
        line("c", "拉伸二十分钟", 2, {}, {}, std::nullopt, {"拉伸"})},
       {{"这一周记了 3 条：「游泳」2 条，其余 1 条。", {"b", "c", "a"}}, {"这周从「游泳换气顺了」到「游泳一千米」。", {"b", "a"}}}},
      {"people are told as people, not as the words the lines are about",
       {line("a", "乐乐学游泳", 1, {}, {"乐乐"}, std::nullopt, {"乐乐", "游泳"}), line("b", "乐乐的仓鼠到了", 2, {}, {"乐乐"}, std::nullopt, {"乐乐", "仓鼠"})},
       {{"这一周记了 2 条。", {"a", "b"}}, {"一起出现的人：乐乐 2 次。", {"a", "b"}}, {"这周从「乐乐学游泳」到「乐乐的仓鼠到了」。", {"a", "b"}}}},
  };
  for (const auto& c : cases) {
    auto got = week_brief(c.lines);
    ASSERT_EQ(got.size(), c.sentences.size()) << c.what;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].text, c.sentences[i].first) << c.what;
      EXPECT_EQ(got[i].ids, c.sentences[i].second) << c.what;
    }
  }
}

TEST(Summaries, DigestBodyAndPhaseStorySumUpInsteadOfRepeating) {
  std::vector<SummaryLine> lines = {line("a", "和赵磊定装修预算", 1, {"装修"}, {"赵磊"}), line("b", "装修开工，水电先改", 2, {"装修"}),
                                    line("c", "周五验收水电", 4, {"装修"}, {"赵磊", "孙婷"}, "验收水电（12月20日）")};
  EXPECT_EQ(digest_body(lines), "3 条：「装修」3 条；和赵磊 2 次、孙婷一起；从「和赵磊定装修预算」到「周五验收水电」；还没了结：验收水电（12月20日）。");
  auto story = phase_story(lines, "装修");
  ASSERT_EQ(story.size(), 3u);
  EXPECT_EQ(story[0].text, "这一段记了 3 条，和赵磊 2 次、孙婷有关。");
  EXPECT_EQ(story[0].ids, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(story[1].text, "起头是「和赵磊定装修预算」。");
  EXPECT_EQ(story[2].text, "走到「周五验收水电」。");
  EXPECT_EQ(story[2].ids, std::vector<std::string>{"c"});
  // A long line is quoted short.
  auto one = phase_story({line("x", "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十", 1)}, "装修");
  EXPECT_EQ(one[0].text, "一二三四五六七八九十一二三四五六七八九十一二三…。");
}

TEST(InsightWindows, OnlyWindowsTheAccountCovers) {
  mirelle::testing::use_shanghai_time();
  Millis now = *millis_from_iso("2026-12-15T02:00:00.000Z");
  std::vector<PastLine> lines;
  for (int d = 1; d <= 3; ++d) lines.push_back({"r" + std::to_string(d), "健康", now - d * 86400000LL});
  struct Case {
    int account_days;  // how long before now the account's days begin
    const char* body;  // the rise it may tell, or "" for none
  } cases[] = {
      {90, "最近 30 天你记了 3 条「健康」，之前 30 天一条也没有。"},
      {40, "最近 14 天你记了 3 条「健康」，之前 14 天一条也没有。"},
      {15, "最近 7 天你记了 3 条「健康」，之前 7 天一条也没有。"},
      {10, ""},
  };
  for (const auto& c : cases) {
    auto items = insight_candidates("u1", lines, now, now - c.account_days * 86400000LL);
    if (!*c.body) {
      EXPECT_TRUE(items.empty()) << c.account_days;
      continue;
    }
    ASSERT_FALSE(items.empty()) << c.account_days;
    EXPECT_EQ(items[0]["body"], c.body);
    // The earlier window starts on a day the account had.
    EXPECT_GE(*millis_from_iso(items[0]["compareWindow"]["start"].get<std::string>() + "T00:00:00+08:00"),
              now - c.account_days * 86400000LL - 86400000LL);
  }
}

}  // namespace
