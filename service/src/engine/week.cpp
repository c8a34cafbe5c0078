/*
 * Places a moment in its local week, either as a year-and-number key counted from 1 January or as
 * the midnight that opens its Monday.
 */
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

}  // namespace mirelle::engine
