/*
 * Runs the text analysis on short Chinese notes and checks categories, tags, entities, titles,
 * summaries, similarity, context phrases and mood. The tests call the engine's functions directly
 * and need no database. Expectations mix exact strings with bounds such as a largest tag count or
 * a similarity threshold. One test covers the timestamp parser, whose result the context test also
 * uses.
 */
#include "engine/analyse.h"

#include <algorithm>

#include "test_support.h"
#include "util/text.h"

using namespace mirelle::engine;

namespace {

bool has_entity(const std::vector<EntityMention>& list, const std::string& name, const std::string& type) {
  return std::any_of(list.begin(), list.end(), [&](const auto& e) { return e.name == name && e.type == type; });
}

TEST(Analyse, CategoryFromTheKeywordTable) {
  struct C {
    const char* text;
    const char* category;
  } cases[] = {{"下午和客户开会过方案", "工作"}, {"晚上去健身房跑步", "健康"}, {"这个月房租和信用卡账单", "财务"},
               {"给女儿买生日礼物，家里人一起吃饭", "家庭"}, {"订了去成都的机票和酒店", "出行"}};
  // value_or keeps a missing category from throwing; it shows up as "-" in the failure message.
  for (const auto& c : cases) EXPECT_EQ(analyse(c.text, 0).category.value_or("-"), c.category) << c.text;
  auto none = analyse("嗯嗯", 0);
  EXPECT_FALSE(none.category.has_value());
  // category_raw is filled even when no category was found.
  EXPECT_TRUE(none.category_raw.has_value());
}

TEST(Analyse, TagsComeFromSegmentedWordsWithoutStopWords) {
  auto tags = find_tags("周末整理书架，把旧书整理好，顺便读完《活着》");
  ASSERT_FALSE(tags.empty());
  // 整理 occurs twice in the sentence, which puts it ahead of words that occur once.
  EXPECT_EQ(tags.front(), "整理");  // most frequent first
  for (const auto& t : tags) {
    EXPECT_NE(t, "周末");
    // This would be a wrong cut across 顺便 and 读完.
    EXPECT_NE(t, "顺便读");
  }
  EXPECT_LE(tags.size(), 3u);
}

TEST(Analyse, TagsAreContentWordsAndNamesNotFunctionOrMeasureWords) {
  struct Case {
    const char* text;
    std::vector<std::string> kept, dropped;
  } cases[] = {
      {"把报告交给王老师，王老师周五要", {"王老师", "报告"}, {"交给", "老师"}},
      {"晚上跑了五公里，跑步好累", {"跑步"}, {"公里", "五公里"}},
      {"马上去超市买牛奶", {"超市", "牛奶"}, {"马上"}},
      {"读完《三体》，三体真好看", {"三体"}, {}},
  };
  for (const auto& c : cases) {
    auto a = analyse(c.text, 0);
    // Looks for whole tags in any order, so a longer name may be kept while the shorter word
    // inside it must be absent.
    for (const auto& k : c.kept) EXPECT_NE(std::find(a.tags.begin(), a.tags.end(), k), a.tags.end()) << c.text << " keeps " << k;
    for (const auto& d : c.dropped) EXPECT_EQ(std::find(a.tags.begin(), a.tags.end(), d), a.tags.end()) << c.text << " drops " << d;
  }
}

TEST(Analyse, FoldKeyJoinsSpellingsThatDifferInCaseWidthOrSpacing) {
  EXPECT_EQ(fold_key("Side Project"), fold_key("side-project"));
  // Full-width letters and digits fold to their plain lower-case forms.
  EXPECT_EQ(fold_key("ＧＰＴ４"), fold_key("gpt4"));
  // Folding must not go so far that two names differing only in the surname become one.
  EXPECT_NE(fold_key("王老师"), fold_key("李老师"));
}

TEST(Analyse, EntitiesByTheDocumentedRules) {
  // One sentence holds a case for each rule: a name after 和, a title in 《》, a surname with 老师, 老
  // with a surname, a phrase in 「」 and a Latin name before 项目.
  auto e = find_entities("和张伟聊《三体》，顺便问王老师，再约老李看「长期主义」，Apollo项目要跟进");
  EXPECT_TRUE(has_entity(e, "张伟", "person"));
  EXPECT_TRUE(has_entity(e, "三体", "item"));
  EXPECT_TRUE(has_entity(e, "王老师", "person"));
  EXPECT_TRUE(has_entity(e, "老李", "person"));
  EXPECT_TRUE(has_entity(e, "长期主义", "concept"));
  EXPECT_TRUE(has_entity(e, "Apollo项目", "project"));
  // The surname and the first character of 老师 must not be taken for a two-character name.
  EXPECT_FALSE(has_entity(e, "王老", "person"));

  auto three = find_entities("明天跟王小明吃饭");
  EXPECT_TRUE(has_entity(three, "王小明", "person"));
  // 和 also stands before ordinary nouns, and those must not become people.
  EXPECT_TRUE(find_entities("和同事讨论项目进度").empty());
}

TEST(Analyse, TitleSummaryAndFormatted) {
  EXPECT_EQ(make_title("买牛奶，还有鸡蛋"), "买牛奶");
  // Eighteen characters are cut to fifteen plus the ellipsis.
  EXPECT_EQ(make_title("一二三四五六七八九十一二三四五六七八"), "一二三四五六七八九十一二三四五…");
  EXPECT_EQ(make_summary("  短句子。 "), "短句子");
  std::string longer =
      "今天的评审会开了三个小时，大家对新版首页的意见分歧很大。产品希望先上线再迭代，设计坚持要把细节打磨好。最后决定下周三再评一次！";
  auto a = analyse(longer, 0);
  ASSERT_TRUE(a.formatted.has_value());
  // rfind with position 0 tests whether the text starts with the heading mark.
  EXPECT_EQ(a.formatted->rfind("# ", 0), 0u);
  EXPECT_NE(a.formatted->find("\n- 产品希望先上线再迭代，设计坚持要把细节打磨好。"), std::string::npos);
  // Counts characters; size() would count three bytes for each Chinese one.
  EXPECT_LE(mirelle::char_count(a.summary), 40u);
  EXPECT_FALSE(analyse("短短一句", 0).formatted.has_value());
  // The note's own asterisks must not become marks.
  auto starred = make_formatted("第一句有*星号*和更多的字来凑够长度的一句话，确实很长很长很长很长很长很长。第二句也要足够长才能触发整理格式的规则吧，再多写几个字。", "t");
  ASSERT_TRUE(starred.has_value());
  EXPECT_EQ(starred->find('*'), std::string::npos);
}

TEST(Analyse, RepeatedCapturesAreSimilar) {
  EXPECT_GE(similarity("明天买牛奶", "明天买牛奶！"), kSameMeaning);
  EXPECT_GE(similarity("记得给妈妈打电话问问体检结果", "记得给妈妈打电话，问体检结果"), kSameMeaning);
  EXPECT_LT(similarity("明天买牛奶", "后天去跑步"), kSameMeaning);
  // One digit is the whole difference, yet numbered notes must stay apart.
  EXPECT_LT(similarity("用户 0 客户端 0 第 1 条", "用户 0 客户端 0 第 2 条"), kSameMeaning);
  // With only punctuation on both sides the score is exactly zero, not a match of two empty texts.
  EXPECT_EQ(similarity("！！", "。。"), 0.0);
}

TEST(Analyse, ContextInWords) {
  // The expected phrases name a local weekday and time of day, so the zone is set before anything
  // is described.
  mirelle::testing::use_shanghai_time();
  mirelle::Millis tuesday_evening = *mirelle::millis_from_iso("2026-12-15T12:30:00.000Z");  // 20:30 local
  EXPECT_EQ(describe_context("hotkey", std::nullopt, tuesday_evening), "周二晚上用快捷键记下");
  EXPECT_EQ(describe_context("share", std::string("微信"), tuesday_evening), "周二晚上在 微信 里分享进来");
  // An unknown source loses the "how" part but keeps the day and time.
  EXPECT_EQ(describe_context("fax", std::nullopt, tuesday_evening), "周二晚上记下");
}

TEST(Clock, ReadsTheTimestampFormsAndRefusesImpossibleDays) {
  using mirelle::millis_from_iso;
  EXPECT_EQ(mirelle::iso_from_millis(*millis_from_iso("2026-12-15T10:00:00+08:00")), "2026-12-15T02:00:00.000Z");
  // The fourth fraction digit is cut off, not rounded.
  EXPECT_EQ(mirelle::iso_from_millis(*millis_from_iso("2026-12-15T02:00:00.1234Z")), "2026-12-15T02:00:00.123Z");
  EXPECT_EQ(mirelle::iso_from_millis(*millis_from_iso("2026-12-15T02:00Z")), "2026-12-15T02:00:00.000Z");
  for (const char* bad : {"2026-02-31T00:00:00Z", "2026-12-15", "2026-12-15T02:00:00", "yesterday", "2026-13-01T00:00:00Z",
                          "2026-12-15T02:00:00Zjunk"})
    EXPECT_FALSE(millis_from_iso(bad).has_value()) << bad;
}

TEST(Analyse, MoodLeansWithTheWords) {
  EXPECT_GT(mood_of("今天好开心，项目顺利上线").v, 0.7);
  EXPECT_LT(mood_of("好累，压力好大，很焦虑").v, 0.3);
  // Weight 0 says that no mood word was counted, which a middle value of v alone would not show.
  EXPECT_EQ(mood_of("买牛奶").weight, 0);
  EXPECT_LT(mood_of("今天不开心").v, 0.3);               // a negation turns the word around
  EXPECT_GT(mood_of("这周没有压力").v, 0.7);
  EXPECT_EQ(mood_of("积累经验，麻烦你看一下").weight, 0);  // no mood inside 积累 or 麻烦
}

}  // namespace
