// The PostgreSQL form of text that holds U+0000: one to one, and plain text passes unchanged.
#include <gtest/gtest.h>

#include <string>

#include "store/pg_text.h"

using namespace mirelle::store;
using namespace std::string_literals;

namespace {

const std::string kMark = "\xEF\xBF\xBF";

TEST(PgText, RoundTripsEveryAwkwardText) {
  const std::string cases[] = {
      "",
      "买牛奶和面包",
      "买牛奶\0和面包"s,
      "\0"s,
      "\0\0"s,
      "a\0"s,
      kMark,
      kMark + "0",
      kMark + kMark,
      "\0"s + kMark + "0" + "\0"s,
      "尾" + kMark,
  };
  for (const auto& text : cases) {
    std::string stored = pg_text_out(text);
    EXPECT_EQ(stored.find('\0'), std::string::npos) << "a zero byte reached the server";
    EXPECT_EQ(pg_text_in(stored), text);
  }
}

TEST(PgText, PlainTextIsStoredAsItIs) {
  EXPECT_EQ(pg_text_out("明天下午三点开会"), "明天下午三点开会");
  EXPECT_EQ(pg_text_in("明天下午三点开会"), "明天下午三点开会");
}

TEST(PgText, DifferentTextsStayDifferent) {
  EXPECT_NE(pg_text_out("a\0"s), pg_text_out("a" + kMark + "0"));
  EXPECT_NE(pg_text_out("\0"s), pg_text_out(kMark));
}

TEST(PgText, ALoneMarkReadBackIsKept) {
  EXPECT_EQ(pg_text_in("x" + kMark + "y"), "x" + kMark + "y");
  EXPECT_EQ(pg_text_in("x" + kMark), "x" + kMark);
}

}  // namespace
