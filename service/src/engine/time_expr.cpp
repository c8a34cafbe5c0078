/*
 * Finds a day and a clock time in a Chinese note and turns them into one local date text, a
 * confidence and the words left over. find_time decodes the note once; find_day and find_hour each
 * scan it from the left and stop at their first hit. The day is looked for first because its word
 * may imply a part of the day (明早, 今夜) that the hour scan needs. Spans are half-open character
 * positions in the decoded text, and what_without cuts them out again. Both scans read their
 * numbers through read_number.
 */
#include "engine/time_expr.h"

#include <cstdio>
#include <vector>

#include "util/text.h"

namespace mirelle::engine {

namespace {

struct Span {
  size_t begin, end;
};

// i may equal s.size(), which simply compares as unequal, but beyond that compare throws
// std::out_of_range; callers match one position before asking about the next.
bool at(const std::u32string& s, size_t i, const std::u32string& w) { return s.compare(i, w.size(), w) == 0; }

// -1 means no digit, since 0 is a real value here (零).
int cn_digit(char32_t c) {
  switch (c) {
    case U'零': case U'〇': return 0;
    case U'一': return 1;
    case U'二': case U'两': return 2;
    case U'三': return 3;
    case U'四': return 4;
    case U'五': return 5;
    case U'六': return 6;
    case U'七': return 7;
    case U'八': return 8;
    case U'九': return 9;
    default: return -1;
  }
}

// Monday 1 ... Sunday 7
int weekday_char(char32_t c) {
  // 0 means no weekday. 末 counts as Saturday, so 周末 gives 6.
  switch (c) {
    case U'一': return 1;
    case U'二': return 2;
    case U'三': return 3;
    case U'四': return 4;
    case U'五': return 5;
    case U'六': return 6;
    case U'日': case U'天': return 7;
    case U'末': return 6;
    default: return 0;
  }
}

struct DayHit {
  Span span;
  int offset_days;        // from the capture day
  int implied_period = 0; // 1 morning, 2 evening (今晚, 明早 ...)
  bool today_word = false;  // 今天/今日: says when something happened rather than that it is due
};

std::optional<DayHit> find_day(const std::u32string& s, const LocalDate& today) {
  int today_mon1 = (today.weekday + 6) % 7 + 1;  // Monday 1 ... Sunday 7
  // The leftmost hit wins; at one position the forms are tried in the order below.
  for (size_t i = 0; i < s.size(); ++i) {
    struct Rel { std::u32string w; int days; int period; };
    static const std::vector<Rel> rel = {
        {U"大后天", 3, 0}, {U"后天", 2, 0}, {U"明天", 1, 0}, {U"明日", 1, 0}, {U"明早", 1, 1}, {U"明晚", 1, 2},
        {U"今天", 0, 0},   {U"今日", 0, 0}, {U"今晚", 0, 2}, {U"今早", 0, 1}, {U"今夜", 0, 2}};
    for (const auto& r : rel)
      if (at(s, i, r.w)) return DayHit{{i, i + r.w.size()}, r.days, r.period, r.days == 0 && r.period == 0};

    // [下下|下|这|本]?(周|星期|礼拜)X
    size_t j = i;
    int weeks = -1;  // -1: no prefix (the coming such day)
    if (at(s, j, U"下下")) { weeks = 2; j += 2; }
    else if (at(s, j, U"下")) { weeks = 1; j += 1; }
    else if (at(s, j, U"这") || at(s, j, U"本")) { weeks = 0; j += 1; }
    size_t k = j;
    if (at(s, k, U"星期") || at(s, k, U"礼拜")) k += 2;
    else if (at(s, k, U"周")) k += 1;
    else k = std::u32string::npos;
    if (k != std::u32string::npos && k < s.size()) {
      int wd = weekday_char(s[k]);
      if (wd > 0) {
        // Captured on a Friday (5), 周三 gives (3 - 5 + 7) % 7 = 5 days ahead, and 下周五 gives 0 + 7 =
        // 7.
        int offset;
        if (weeks < 0) offset = (wd - today_mon1 + 7) % 7;  // the coming one; today when it is today
        else offset = (wd - today_mon1) + 7 * weeks;
        if (offset >= 0) return DayHit{{i, k + 1}, offset};
      }
    }

    // N天后
    size_t n = i;
    if (auto num = read_number(s, n); num && at(s, n, U"天") && (at(s, n + 1, U"后") || at(s, n + 1, U"以后") || at(s, n + 1, U"之后"))) {
      // n stands on 天 here, so 3天后 ends at n + 2 and 3天以后 at n + 3.
      size_t end = n + (at(s, n + 1, U"后") ? 2 : 3);
      return DayHit{{i, end}, *num};
    }

    // 下个月D号, 月底
    if (at(s, i, U"下个月")) {
      size_t d = i + 3;
      if (auto day = read_number(s, d); day && (at(s, d, U"号") || at(s, d, U"日")) && *day >= 1 && *day <= 31) {
        int mon = today.month + 1, year = today.year;
        if (mon > 12) { mon = 1; ++year; }
        Millis base = local_midnight(today.year, today.month, today.day);
        // Half a day is added before dividing so that a 23- or 25-hour day at a clock change does
        // not shift the count: 30 days less one hour are 719 hours, and (719 + 12) / 24 still
        // gives 30.
        return DayHit{{i, d + 1}, static_cast<int>((local_midnight(year, mon, *day) - base + 43200000) / 86400000)};
      }
    }
    if (at(s, i, U"月底")) {
      int mon = today.month + 1, year = today.year;
      if (mon > 12) { mon = 1; ++year; }
      Millis base = local_midnight(today.year, today.month, today.day);
      // The last day is the first of next month less one day, which needs no table of month
      // lengths.
      Millis last = add_local_days(local_midnight(year, mon, 1), -1);
      return DayHit{{i, i + 2}, static_cast<int>((last - base + 43200000) / 86400000)};
    }

    // M月D日/号, or D号
    size_t m = i;
    if (auto mon = read_number(s, m); mon && at(s, m, U"月")) {
      size_t d = m + 1;
      if (auto day = read_number(s, d); day && (at(s, d, U"日") || at(s, d, U"号")) && *mon >= 1 && *mon <= 12 && *day >= 1 &&
                                         *day <= 31) {
        int year = today.year;
        Millis base = local_midnight(today.year, today.month, today.day);
        Millis target = local_midnight(year, *mon, *day);
        // A date already past this year means next year's: on 10 December 3月5号 is next March,
        // while today's own date stays today.
        if (target < base) target = local_midnight(year + 1, *mon, *day);
        int offset = static_cast<int>((target - base + 43200000) / 86400000);
        return DayHit{{i, d + 1}, offset};
      }
    }
    // Without this test 125号, refused at its first digit as a three-digit number, would be read as
    // 25号 one step later.
    if (i == 0 || !(s[i - 1] >= U'0' && s[i - 1] <= U'9')) {
      size_t d = i;
      if (auto day = read_number(s, d); day && at(s, d, U"号") && *day >= 1 && *day <= 31 && !(i > 0 && s[i - 1] == U'月')) {
        Millis base = local_midnight(today.year, today.month, today.day);
        int mon = today.month, year = today.year;
        // On the 20th, 5号 is the 5th of next month and 20号 is today.
        if (*day < today.day) {
          if (++mon > 12) { mon = 1; ++year; }
        }
        Millis target = local_midnight(year, mon, *day);
        return DayHit{{i, d + 1}, static_cast<int>((target - base + 43200000) / 86400000)};
      }
    }
  }
  return std::nullopt;
}

struct HourHit {
  Span span;
  int hour = -1, minute = 0;
  // False when the hour is only a period word's default; find_time then gives it less weight.
  bool explicit_hour = false;
};

// implied_period comes from find_day and settles the half of the day for a number with no period
// word directly before it: in 今夜9点 it is 2, and 9 becomes 21. A period word at the same position
// overrides it.
std::optional<HourHit> find_hour(const std::u32string& s, int implied_period) {
  struct Period { std::u32string w; int kind; int default_hour; };  // kind: 0 am, 1 noon, 2 pm, 3 night
  static const std::vector<Period> periods = {
      {U"凌晨", 0, 6},  {U"早上", 0, 8}, {U"早晨", 0, 8}, {U"上午", 0, 9}, {U"中午", 1, 12},
      {U"下午", 2, 15}, {U"傍晚", 2, 18}, {U"晚上", 2, 20}, {U"夜里", 3, 22}, {U"今晚", 2, 20}, {U"明晚", 2, 20}};
  for (size_t i = 0; i < s.size(); ++i) {
    size_t j = i;
    int kind = implied_period == 1 ? 0 : implied_period == 2 ? 2 : -1, dflt = -1;
    bool period_here = false;
    for (const auto& p : periods)
      if (at(s, j, p.w)) {
        kind = p.kind;
        dflt = p.default_hour;
        j += p.w.size();
        period_here = true;
        break;
      }
    size_t k = j;
    std::optional<int> hour = read_number(s, k);
    int minute = 0;
    bool ok = false;
    if (hour && k < s.size() && (s[k] == U'点' || s[k] == U'时')) {
      ++k;
      ok = true;
      if (at(s, k, U"半")) { minute = 30; ++k; }
      else if (at(s, k, U"一刻")) { minute = 15; k += 2; }
      else if (at(s, k, U"三刻")) { minute = 45; k += 2; }
      else {
        size_t m = k;
        // Minutes are optional: m reads ahead on its own, and k follows only once the value proves
        // to be below 60.
        if (auto mm = read_number(s, m); mm && *mm < 60) {
          minute = *mm;
          k = at(s, m, U"分") ? m + 1 : m;
        }
      }
    } else if (hour && k < s.size() && (s[k] == U':' || s[k] == U'：')) {
      size_t m = k + 1;
      // The colon form needs exactly two characters of minutes, so 9:30 is a time and 9:5 is not.
      if (auto mm = read_number(s, m); mm && *mm < 60 && m - k - 1 == 2) {
        minute = *mm;
        k = m;
        ok = true;
      }
    }
    // The period word moves a twelve-hour reading onto the 24-hour clock: 下午3点 gives 15, 中午1点
    // gives 13, 凌晨12点 gives 0.
    if (ok && *hour <= 24) {
      int h = *hour;
      if ((kind == 2 || kind == 3) && h < 12) h += 12;
      if (kind == 1 && h < 6) h += 12;
      if (kind == 0 && h == 12) h = 0;
      // Without 上午/下午, one to six o'clock means the afternoon ("3点开会").
      if (kind < 0 && h >= 1 && h <= 6) h += 12;
      if (h == 24) h = 0;
      return HourHit{{i, k}, h, minute, true};
    }
    // A period word with no clock time after it still ends the scan, with its default hour: 下午
    // alone gives 15:00, not explicit.
    if (period_here) return HourHit{{i, j}, dflt, 0, false};
  }
  return std::nullopt;
}

// Takes the first entry of the list that occurs, not the first in the text; span is left untouched
// when none does.
bool is_vague(const std::u32string& s, Span& span) {
  static const std::vector<std::u32string> vague = {U"改天", U"有空", U"回头", U"过几天", U"找时间", U"以后再", U"抽空"};
  for (const auto& v : vague) {
    auto p = s.find(v);
    if (p != std::u32string::npos) {
      span = {p, p + v.size()};
      return true;
    }
  }
  return false;
}

bool is_edge_punct(char32_t c) {
  static const std::u32string p = U" \t\n，。！？、；：,.!?;:~～…（）()「」\"'";
  return p.find(c) != std::u32string::npos;
}

std::optional<std::string> what_without(const std::u32string& s, std::vector<Span> spans) {
  std::u32string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // Spans may overlap, as 今晚 is both the day hit and the hour hit, so each character is tested
    // instead of erasing ranges in turn.
    bool cut = false;
    for (const auto& sp : spans)
      if (i >= sp.begin && i < sp.end) cut = true;
    if (!cut) out += s[i];
  }
  size_t b = 0, e = out.size();
  while (b < e && is_edge_punct(out[b])) ++b;
  while (e > b && is_edge_punct(out[e - 1])) --e;
  out = out.substr(b, e - b);
  // At most one lead is dropped, and a lead that is the whole text stays. 明天下午三点记得开会 loses 明天 and
  // 下午三点, then 记得, which leaves 开会.
  for (const std::u32string lead : {U"提醒我", U"记得", U"要"})
    if (out.compare(0, lead.size(), lead) == 0 && out.size() > lead.size()) {
      out = out.substr(lead.size());
      break;
    }
  if (out.empty()) return std::nullopt;
  return utf8_encode(out.substr(0, 60));
}

}  // namespace

// i moves only on success, so a caller can try another reading from the same place after a
// nullopt.
std::optional<int> read_number(const std::u32string& s, size_t& i) {
  size_t j = i;
  if (j < s.size() && s[j] >= U'0' && s[j] <= U'9') {
    int v = 0;
    while (j < s.size() && s[j] >= U'0' && s[j] <= U'9' && j - i < 2) v = v * 10 + static_cast<int>(s[j++] - U'0');
    if (j < s.size() && s[j] >= U'0' && s[j] <= U'9') return std::nullopt;  // three digits or more: not a day or hour
    i = j;
    return v;
  }
  // 十, 十二, 二十, 二十三, 三
  int tens = 0, ones = -1;
  if (j < s.size() && s[j] == U'十') {
    tens = 1;
    ++j;
  } else if (j < s.size() && cn_digit(s[j]) >= 0) {
    // For 二十三, ones first holds 2, hands it to tens on meeting 十, and then takes 3, giving 23. It
    // stays -1 when no unit follows, as in 二十.
    ones = cn_digit(s[j++]);
    if (j < s.size() && s[j] == U'十') {
      tens = ones;
      ones = -1;
      ++j;
    }
  } else {
    return std::nullopt;
  }
  if (tens > 0 && j < s.size() && cn_digit(s[j]) > 0) ones = cn_digit(s[j++]);
  i = j;
  return tens * 10 + (ones < 0 ? 0 : ones);
}

std::optional<TimeMention> find_time(const std::string& text, Millis captured_at) {
  std::u32string s = utf8_decode(text);
  LocalDate today = local_date(captured_at);
  auto day = find_day(s, today);
  auto hour = find_hour(s, day ? day->implied_period : 0);
  Span vague_span{0, 0};
  bool vague = is_vague(s, vague_span);

  if (!day && !hour) {
    if (!vague) return std::nullopt;
    return TimeMention{std::nullopt, "low", what_without(s, {vague_span})};
  }
  // "今天" alone says when something happened, not that something is due.
  if (day && day->today_word && (!hour || !hour->explicit_hour)) return std::nullopt;
  // A period word with neither a day nor a number, as in 晚上跑步, is not taken as a time.
  if (!day && hour && !hour->explicit_hour) return std::nullopt;

  std::vector<Span> spans;
  int offset = day ? day->offset_days : 0;
  if (day) {
    // "周五前" is a deadline on Friday; the 前 belongs to the time words, not to what is due.
    for (const std::u32string tail : {U"之前", U"以前", U"前"})
      if (at(s, day->span.end, tail)) {
        day->span.end += tail.size();
        break;
      }
    spans.push_back(day->span);
  }
  if (hour) spans.push_back(hour->span);
  Millis midnight = local_midnight(today.year, today.month, today.day);
  // One hour past midnight is used so that a sum falling up to an hour short at a clock change
  // still lands on the due date.
  LocalDate due = local_date(add_local_days(midnight, offset) + 3600 * 1000);
  if (!day && hour) {
    // An hour alone means the next time the clock shows it.
    Millis when = midnight + (hour->hour * 60 + hour->minute) * 60000LL;
    // Captured at 16:00, 3点 reads as 15:00 and has passed, so tomorrow is meant; a time equal to
    // the capture moment moves on as well.
    if (when <= captured_at) due = local_date(add_local_days(midnight, 1) + 3600 * 1000);
  }
  char buf[32];
  if (hour && hour->hour >= 0)
    std::snprintf(buf, sizeof buf, "%s %02d:%02d", date_text(due).c_str(), hour->hour, hour->minute);
  else
    std::snprintf(buf, sizeof buf, "%s", date_text(due).c_str());
  // 明天下午 gets 15:00 from the default but only "medium"; a vague word anywhere in the note lowers
  // even a full date and time to "low".
  std::string confidence = (day && hour && hour->explicit_hour) ? "high" : "medium";
  if (vague) confidence = "low";
  return TimeMention{std::string(buf), confidence, what_without(s, spans)};
}

}  // namespace mirelle::engine
