/*
 * Converts between UTC milliseconds, ISO 8601 text and the local calendar. The local functions
 * first ask the zone helpers about the zone set on the current thread; on nullopt they fall back
 * to the machine's zone through localtime_r and mktime. With a thread zone, a local time is held
 * as a wall time counted as if it were UTC, so gmtime_r and timegm do the calendar arithmetic
 * without applying an offset.
 */
#include "util/clock.h"

#include "util/zone.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace mirelle {

Millis Clock::now() const {
  using namespace std::chrono;
  // A name before :: is looked up among types and namespaces, so this is the chrono clock and not
  // the function system_clock.
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

const Clock& system_clock() {
  static const Clock clock;
  return clock;
}

std::string iso_from_millis(Millis ms) {
  // Rounds down for times before 1970 too, so the rest stays within 0 to 999: -1 gives second -1
  // and rest 999, that is 23:59:59.999.
  time_t secs = static_cast<time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
  int rest = static_cast<int>(ms - static_cast<Millis>(secs) * 1000);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, rest);
  return buf;
}

// Accepts YYYY-MM-DDTHH:MM[:SS[.fff]] followed by Z or ±HH:MM.
std::tm calendar_time(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  return tm;
}

std::optional<Millis> millis_from_iso(const std::string& s) {
  int y, mo, d, h, mi;
  char t;
  int used = 0;
  if (std::sscanf(s.c_str(), "%4d-%2d-%2d%c%2d:%2d%n", &y, &mo, &d, &t, &h, &mi, &used) != 6) return std::nullopt;
  if ((t != 'T' && t != 't' && t != ' ') || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59) return std::nullopt;
  size_t i = static_cast<size_t>(used);
  int sec = 0;
  Millis frac = 0;
  if (i < s.size() && s[i] == ':') {
    if (i + 3 > s.size() || !isdigit(static_cast<unsigned char>(s[i + 1])) || !isdigit(static_cast<unsigned char>(s[i + 2])))
      return std::nullopt;
    sec = (s[i + 1] - '0') * 10 + (s[i + 2] - '0');
    if (sec > 60) return std::nullopt;
    i += 3;
    if (i < s.size() && s[i] == '.') {
      ++i;
      int digits = 0;
      while (i < s.size() && isdigit(static_cast<unsigned char>(s[i]))) {
        // Digits after the third are read but dropped: .123456 gives 123.
        if (digits < 3) frac = frac * 10 + (s[i] - '0');
        ++digits;
        ++i;
      }
      if (digits == 0) return std::nullopt;
      // Pads a short fraction to milliseconds: .5 reads as 5 and becomes 500.
      for (int k = digits; k < 3; ++k) frac *= 10;
    }
  }
  int offset_min = 0;
  if (i < s.size() && (s[i] == 'Z' || s[i] == 'z')) {
    ++i;
  } else if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    int oh, om;
    // The size check makes the offset the last six characters, sign included, so nothing may
    // follow it.
    if (std::sscanf(s.c_str() + i + 1, "%2d:%2d", &oh, &om) != 2 || s.size() != i + 6) return std::nullopt;
    offset_min = (oh * 60 + om) * (s[i] == '+' ? 1 : -1);
    i += 6;
  } else {
    return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  std::tm tm = calendar_time(y, mo, d, h, mi, sec);
  time_t secs = timegm(&tm);
  // timegm carries an impossible day into the next month, so converting back and comparing finds
  // it. This happens before the offset is applied, while the fields are still the ones written.
  std::tm check{};
  gmtime_r(&secs, &check);
  if (check.tm_mday != d || check.tm_mon != mo - 1) return std::nullopt;  // 31 February and friends
  // Local time is ahead of UTC by the offset, so it is subtracted: 08:00+08:00 becomes 00:00Z.
  return (static_cast<Millis>(secs) - offset_min * 60) * 1000 + frac;
}

// The civil date of a wall time given as if it were UTC.
static LocalDate wall_date(Millis wall) {
  // Division truncates toward zero, so a negative remainder takes one second more off: -1 falls on
  // 31 December 1969.
  time_t secs = static_cast<time_t>(wall / 1000 - (wall % 1000 < 0 ? 1 : 0));
  std::tm tm{};
  gmtime_r(&secs, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_wday};
}

static Millis wall_midnight(int year, int month, int day) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;  // timegm carries days beyond the month over, as mktime does
  return static_cast<Millis>(timegm(&tm)) * 1000;
}

LocalDate local_date(Millis ms) {
  if (auto offset = zone_offset_at(ms)) return wall_date(ms + *offset);
  time_t secs = static_cast<time_t>(ms / 1000);
  std::tm tm{};
  localtime_r(&secs, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_wday};
}

std::string date_text(const LocalDate& d) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
  return buf;
}

Millis local_midnight(int year, int month, int day) {
  if (auto utc = zone_utc_of_wall(wall_midnight(year, month, day))) return *utc;
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_isdst = -1;
  return static_cast<Millis>(mktime(&tm)) * 1000;
}

Millis add_local_days(Millis ms, int days) {
  if (auto offset = zone_offset_at(ms)) {
    Millis wall = ms + *offset;
    // The second modulo keeps the time of day positive before 1970: -1 becomes 86399999.
    Millis into_day = ((wall % 86400000) + 86400000) % 86400000;
    LocalDate d = wall_date(wall);
    // Moves the calendar day and not a multiple of 24 hours, so the wall time survives a change of
    // offset on the way. The day may leave its month, as timegm carries it over.
    return zone_utc_of_wall(wall_midnight(d.year, d.month, d.day + days) + into_day).value_or(ms + days * 86400000LL);
  }
  time_t secs = static_cast<time_t>(ms / 1000);
  std::tm tm{};
  localtime_r(&secs, &tm);
  tm.tm_mday += days;
  // Lets mktime work out whether daylight saving applies on the new day instead of keeping the old
  // day's flag.
  tm.tm_isdst = -1;
  return static_cast<Millis>(mktime(&tm)) * 1000 + ms % 1000;
}

}  // namespace mirelle
