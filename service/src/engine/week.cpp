#include "engine/week.h"

#include <cmath>
#include <cstdio>

namespace mirelle::engine {

std::string week_key(Millis ms) {
  LocalDate d = local_date(ms);
  Millis jan1 = local_midnight(d.year, 1, 1);
  int jan1_weekday = local_date(jan1).weekday;
  double x = static_cast<double>(ms - jan1) / 86400000.0;
  int w = static_cast<int>(std::ceil((x + jan1_weekday + 1) / 7.0));
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-W%02d", d.year, w);
  return buf;
}

Millis week_start_monday(Millis ms) {
  LocalDate d = local_date(ms);
  // Sunday is 0, so it goes back six days and Monday none.
  int back = (d.weekday + 6) % 7;
  Millis midnight = local_midnight(d.year, d.month, d.day);
  return add_local_days(midnight, -back);
}

std::optional<TimeSpan> week_window(const std::string& week) {
  auto digit = [&](size_t i) { return week[i] >= '0' && week[i] <= '9'; };
  if (week.size() != 8 || week[4] != '-' || week[5] != 'W') return std::nullopt;
  for (size_t i : {0, 1, 2, 3, 6, 7})
    if (!digit(i)) return std::nullopt;
  int year = std::stoi(week.substr(0, 4)), w = std::stoi(week.substr(6));
  Millis jan1 = local_midnight(year, 1, 1);
  // Week w holds days (7(w-2), 7w] after 1 January at most; two days more on each side cover stored
  // times that carry an offset or a blank for the "T".
  return TimeSpan{add_local_days(jan1, (w - 2) * 7 - 2), add_local_days(jan1, (w + 1) * 7 + 2)};
}

}  // namespace mirelle::engine
