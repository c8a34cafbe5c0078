/*
 * Turns a date or time written without a zone into a moment and refuses days the calendar lacks.
 * parse_written_time strips quotes, tries the text as a zoned ISO time, and passes what is left
 * through local_moment. That asks for the account's zone first and falls back to the machine's
 * through mktime.
 */
#include "import/local_time.h"

#include <cstdio>
#include <ctime>

#include "util/text.h"
#include "util/zone.h"

namespace mirelle::import {

std::optional<Millis> local_moment(int year, int month, int day, int hour, int minute, int second) {
  if (year < 1970 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 ||
      minute < 0 || minute > 59 || second < 0 || second > 60)
    return std::nullopt;
  std::tm tm = calendar_time(year, month, day, hour, minute, second);
  // The account's zone when the request named one, else the machine's.
  std::tm wall_tm = tm;
  // timegm rolls an impossible date over instead of failing: 31 February 2023 comes back as 3
  // March, so a changed day or month exposes it.
  time_t wall = timegm(&wall_tm);
  if (wall_tm.tm_mday != day || wall_tm.tm_mon != month - 1) return std::nullopt;
  if (auto utc = zone_utc_of_wall(static_cast<Millis>(wall) * 1000)) return *utc;
  tm.tm_isdst = -1;
  time_t secs = mktime(&tm);
  if (secs == static_cast<time_t>(-1) || tm.tm_mday != day || tm.tm_mon != month - 1) return std::nullopt;
  return static_cast<Millis>(secs) * 1000;
}

std::optional<Millis> parse_written_time(const std::string& raw, bool* date_only) {
  std::string s = trim(raw);
  if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front()) s = s.substr(1, s.size() - 2);
  if (auto zoned = millis_from_iso(s)) {
    if (date_only) *date_only = false;
    return zoned;
  }
  int y, mo, d, h = 0, mi = 0, sec = 0, used = 0;
  // %n is not counted in the result. Demanding ten characters keeps out "2024-3-5", which sscanf
  // alone would accept.
  if (std::sscanf(s.c_str(), "%4d-%2d-%2d%n", &y, &mo, &d, &used) != 3 || used != 10) return std::nullopt;
  if (s.size() == 10) {
    if (date_only) *date_only = true;
    return local_moment(y, mo, d);
  }
  if (s[10] != ' ' && s[10] != 'T') return std::nullopt;
  int rest = 0;
  // The length check refuses trailing text such as "10:20:30 pm".
  if (std::sscanf(s.c_str() + 11, "%2d:%2d:%2d%n", &h, &mi, &sec, &rest) == 3 && 11 + rest == static_cast<int>(s.size())) {
  } else if (sec = 0, std::sscanf(s.c_str() + 11, "%2d:%2d%n", &h, &mi, &rest) == 2 && 11 + rest == static_cast<int>(s.size())) {
  } else {
    return std::nullopt;
  }
  if (date_only) *date_only = false;
  return local_moment(y, mo, d, h, mi, sec);
}

}  // namespace mirelle::import
