/*
 * Checks client times in two steps: a pattern fixes the shape and cuts out the digits, then
 * check() tests what they mean. Both entry points share the pattern and return a message, or
 * nullopt when the text holds; a moment needs time and zone, a memo's day may go without.
 */
#include "api/client_time.h"

#include <regex>

namespace mirelle {

namespace {

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : days[m - 1];
}

// A part left out counts as 0, which passes the time checks; the pattern allows at most four
// digits, so stoi cannot overflow.
int number(const std::ssub_match& m) { return m.matched ? std::stoi(m.str()) : 0; }

// Groups: 1 year, 2 month, 3 day, 4 hour, 5 minute, 6 second, 7 zone, 8 offset hours, 9 offset minutes.
std::optional<std::string> check(const std::smatch& m, bool need_time, int last_year) {
  int y = number(m[1]), mo = number(m[2]), d = number(m[3]);
  if (y < kFirstYear || y > last_year)
    return "年份应在 " + std::to_string(kFirstYear) + " 到 " + std::to_string(last_year) + " 之间";
  // The month is tested first because days_in indexes its table with it.
  if (mo < 1 || mo > 12 || d < 1 || d > days_in(y, mo)) return "不是日历上有的日期";
  if (need_time && !m[4].matched) return "缺少时间";
  if (number(m[4]) > 23 || number(m[5]) > 59 || number(m[6]) > 59) return "不是有效的时刻";
  if (m[8].matched) {
    int oh = number(m[8]), om = number(m[9]);
    if (om > 59 || oh * 60 + om > 14 * 60) return "时区偏移不对";
  }
  return std::nullopt;
}

const std::string kTime = R"((?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:\.\d{1,9})?)?(Z|z|[+-](\d{2}):(\d{2}))?)?)";

}  // namespace

std::optional<std::string> moment_problem(const std::string& text, int last_year) {
  static const std::regex form(R"(^(\d{4})-(\d{2})-(\d{2}))" + kTime + "$");
  std::smatch m;
  if (text.size() > 40 || !std::regex_match(text, m, form)) return "时间的写法不对";
  // The zone sits inside the time group, so a bare date is already turned away here.
  if (!m[7].matched) return "缺少时区（Z 或 +08:00）";
  return check(m, true, last_year);
}

std::optional<std::string> memo_day_problem(const std::string& text, int last_year) {
  static const std::regex form(R"(^(\d{4})-(\d{2})-(\d{2}))" + kTime + "$");
  std::smatch m;
  if (text.size() > 40 || !std::regex_match(text, m, form)) return "日期的写法不对";
  return check(m, false, last_year);
}

}  // namespace mirelle
