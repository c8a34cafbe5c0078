// The service's search rule against the client's: direct text as typed, pinyin by full readings,
// initials and a last syllable cut short; and the index narrowing never losing a match.
#include <gtest/gtest.h>

#include "search/pinyin.h"
#include "search/search_text.h"

namespace mirelle::search {
namespace {

struct Case {
  const char* text;
  const char* query;
  bool hit;
};

TEST(SearchRule, MatchesAsTheClientDoes) {
  const Case cases[] = {
      {"周末去大理看洱海", "大理", true},       {"周末去大理看洱海", "洱", true},
      {"周末去大理看洱海", "dali", true},       {"周末去大理看洱海", "dl", true},
      {"周末去大理看洱海", "da li", true},      {"周末去大理看洱海", "dal", true},
      {"周末去大理看洱海", "erh", true},        {"周末去大理看洱海", "zmq", true},
      {"王芳", "wangfang", true},              {"王芳", "wf", true},
      {"王芳", "wangf", true},                 {"王芳", "wfang", true},
      {"重庆的火锅", "chongqing", true},       {"重庆的火锅", "zhongqing", true},
      {"张三", "zh", true},                    {"买了 iPhone15", "iPhone15", true},
      {"买了 iPhone15", "iphone", false},      {"买了 iPhone15", "15", true},
      {"周末去大理看洱海", "d", false},         {"周末去大理看洱海", "angli", false},
      {"周末去大理看洱海", "lida", false},      {"Rust 笔记", "RUST", false},
  };
  for (const auto& c : cases) EXPECT_EQ(matches({c.text}, c.query), c.hit) << c.text << " / " << c.query;
}

TEST(SearchRule, RunsDoNotSpanTwoTexts) {
  EXPECT_FALSE(matches({"大", "理"}, "dali"));
  EXPECT_TRUE(matches({"大理", "别的"}, "dali"));
}

// Whatever matches, the document (or its grams) holds one of the query's needles.
TEST(SearchIndexText, NeedlesAlwaysReachAMatch) {
  const Case cases[] = {
      {"周末去大理看洱海", "dali", true}, {"周末去大理看洱海", "dl", true},   {"王芳来了", "wfang", true},
      {"重庆的火锅", "chongqing", true}, {"蓝鲸观察", "ljgc", true},         {"张三", "zh", true},
      {"猫", "猫", true},                {"3月的房租", "3月", true},          {"王老师开会", "wangls", true},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(matches({c.text}, c.query)) << c.query;
    std::string doc = index_document({c.text});
    std::string grams = index_grams(doc);
    Needles n = needles_for(c.query);
    bool found = false;
    for (const auto& s : n.long_ones) found |= doc.find(s) != std::string::npos;
    for (const auto& s : n.short_ones) found |= grams.find(" " + s + " ") != std::string::npos;
    EXPECT_TRUE(found) << c.text << " / " << c.query;
  }
}

TEST(SearchIndexText, SplitsNeedlesByLength) {
  Needles n = needles_for(" 洱海 ");
  EXPECT_EQ(n.short_ones, std::vector<std::string>{"洱海"});
  EXPECT_TRUE(n.long_ones.empty());
  n = needles_for("iPhone15");
  EXPECT_EQ(n.long_ones, std::vector<std::string>{"iPhone15"});
}

}  // namespace
}  // namespace mirelle::search
