#include "capture/page_keys.h"

#include <gtest/gtest.h>

#include <vector>

namespace mirelle::shell_test {
namespace {

TEST(PageKeys, EachPressCountsOnceThoughTheViewSendsItAroundAgain) {
  struct Key {
    std::uint32_t time;
    std::uint16_t keycode;
    bool counted;
  };
  const std::vector<Key> keys = {
      {100, 38, true},   // a
      {130, 56, true},   // b
      {100, 38, false},  // a again: the page left it unused and the view passed it on
      {160, 38, true},   // a pressed anew
      {160, 50, true},   // another key at the same millisecond
      {190, 50, true},   // autorepeat: same key, later time
      {190, 50, false},
  };
  PageKeys page;
  std::int64_t expected = 0;
  for (const Key& k : keys) {
    EXPECT_EQ(page.pass(k.time, k.keycode), k.counted) << k.time << "/" << k.keycode;
    expected += k.counted ? 1 : 0;
  }
  EXPECT_EQ(page.passed(), expected);

  page.restart();
  EXPECT_EQ(page.passed(), 0);
  EXPECT_TRUE(page.pass(100, 38));  // a new page has seen nothing
}

TEST(PageKeys, AKeyComingBackLongAfterItPassedIsNotCountedAgain) {
  // A page far behind the keyboard gives an unused Shift back after dozens of later keys.
  PageKeys page;
  ASSERT_TRUE(page.pass(1000, 50));
  for (std::uint32_t t = 1001; t <= 1200; ++t) ASSERT_TRUE(page.pass(t, 40));
  EXPECT_TRUE(page.seen(1000, 50));
  EXPECT_FALSE(page.pass(1000, 50));
  EXPECT_FALSE(page.pass(1170, 40));
  EXPECT_FALSE(page.seen(1201, 40));
  EXPECT_EQ(page.passed(), 201);
}

TEST(PageKeys, KeepsTheOrderAcrossTheServerClockWrapping) {
  PageKeys page;
  ASSERT_TRUE(page.pass(0xFFFFFFF0u, 50));
  ASSERT_TRUE(page.pass(0x00000010u, 40));  // after the wrap
  EXPECT_FALSE(page.pass(0xFFFFFFF0u, 50));
  EXPECT_TRUE(page.pass(0x00000020u, 50));
  EXPECT_EQ(page.passed(), 3);
}

}  // namespace
}  // namespace mirelle::shell_test
