#include "engine/time_expr.h"

#include "engine/week.h"
#include "test_support.h"

using namespace mirelle;
using namespace mirelle::engine;

namespace {

struct Case {
  const char* text;
  const char* at;  // nullptr: no moment
  const char* confidence;  // nullptr: no reminder at all
  const char* what;
};

class TimeExprTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override { mirelle::testing::use_shanghai_time(); }
};

// Captured on Tuesday 2026-12-15 10:00 local.
TEST_P(TimeExprTest, ResolvesAgainstTheCaptureMoment) {
  const Case& c = GetParam();
  auto t = find_time(c.text, mirelle::testing::FakeClock().now());
  if (!c.confidence) {
    EXPECT_FALSE(t.has_value()) << c.text;
    return;
  }
  ASSERT_TRUE(t.has_value()) << c.text;
  EXPECT_EQ(t->confidence, c.confidence) << c.text;
  if (c.at) {
    EXPECT_EQ(t->at.value_or("-"), c.at) << c.text;
  } else {
    EXPECT_FALSE(t->at.has_value()) << c.text;
  }
  if (c.what) {
    EXPECT_EQ(t->what.value_or("-"), c.what) << c.text;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Chinese, TimeExprTest,
    ::testing::Values(
        Case{"明天下午三点开会", "2026-12-16 15:00", "high", "开会"},
        Case{"周五交报告", "2026-12-18", "medium", "交报告"},
        Case{"地铁上想到：周五前把报告发给王老师", "2026-12-18", "medium", "地铁上想到：把报告发给王老师"},
        Case{"下周一 9:30 面试", "2026-12-21 09:30", "high", "面试"},
        Case{"周二", "2026-12-15", "medium", nullptr},                   // today is Tuesday
        Case{"下下周三复查", "2026-12-30", "medium", "复查"},
        Case{"后天晚上八点半看电影", "2026-12-17 20:30", "high", "看电影"},
        Case{"今晚十点给妈妈打电话", "2026-12-15 22:00", "high", "给妈妈打电话"},
        Case{"提醒我下午4点取快递", "2026-12-15 16:00", "medium", "取快递"},
        Case{"早上7点跑步", "2026-12-16 07:00", "medium", "跑步"},       // 07:00 today has passed
        Case{"三天后交稿", "2026-12-18", "medium", "交稿"},
        Case{"3点开会", "2026-12-15 15:00", "medium", "开会"},
        Case{"明天凌晨5点赶飞机", "2026-12-16 05:00", "high", "赶飞机"},
        Case{"下个月3号续费", "2027-01-03", "medium", "续费"},
        Case{"月底交房租", "2026-12-31", "medium", "交房租"},
        Case{"3月5号还信用卡", "2027-03-05", "medium", "还信用卡"},
        Case{"20号交房租", "2026-12-20", "medium", "交房租"},
        Case{"10号体检", "2027-01-10", "medium", "体检"},
        Case{"改天一起吃饭", nullptr, "low", "一起吃饭"},
        Case{"今天天气不错", nullptr, nullptr, nullptr},
        Case{"读完了第12章", nullptr, nullptr, nullptr},
        Case{"买了300块钱的书", nullptr, nullptr, nullptr}),
    [](const ::testing::TestParamInfo<Case>& info) { return "case" + std::to_string(info.index); });

TEST(ReadNumber, WesternAndChineseNumerals) {
  struct N {
    const char32_t* s;
    int value;
    size_t used;
  } cases[] = {{U"3点", 3, 1}, {U"12点", 12, 2}, {U"三点", 3, 1}, {U"十点", 10, 1}, {U"十二点", 12, 2},
               {U"二十号", 20, 2}, {U"二十三号", 23, 3}, {U"两点", 2, 1}};
  for (const auto& c : cases) {
    std::u32string s = c.s;
    size_t i = 0;
    auto v = read_number(s, i);
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(*v, c.value);
    EXPECT_EQ(i, c.used);
  }
  std::u32string long_number = U"300块";
  size_t i = 0;
  EXPECT_FALSE(read_number(long_number, i).has_value());
}

TEST(WeekKey, FollowsTheClientsRule) {
  mirelle::testing::use_shanghai_time();
  auto local = [](int y, int m, int d, int h, int mi, int s, int ms) {
    return local_midnight(y, m, d) + ((h * 60 + mi) * 60 + s) * 1000LL + ms;
  };
  // 1 January 2024 was a Monday.
  EXPECT_EQ(week_key(local(2024, 1, 1, 0, 0, 0, 0)), "2024-W01");
  EXPECT_EQ(week_key(local(2024, 1, 6, 0, 0, 0, 0)), "2024-W01");  // Saturday 00:00:00.000 still the week before
  EXPECT_EQ(week_key(local(2024, 1, 6, 0, 0, 1, 0)), "2024-W02");
  EXPECT_EQ(week_key(local(2026, 12, 15, 10, 0, 0, 0)), "2026-W51");
  EXPECT_EQ(week_key(local(2022, 12, 31, 12, 0, 0, 0)), "2022-W54");  // 2022 began on a Saturday
}

}  // namespace
