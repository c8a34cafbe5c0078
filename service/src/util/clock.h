// Time as the service writes it: UTC ISO 8601 with milliseconds and a trailing Z (24 characters),
// plus the local calendar the week keys and digests are cut by.
#pragma once
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace mirelle {

using Millis = int64_t;

// The clock is injectable so rules that depend on "now" can be tested.
struct Clock {
  virtual ~Clock() = default;
  virtual Millis now() const;
};
const Clock& system_clock();

std::string iso_from_millis(Millis ms);
// A broken-down time of that calendar day and wall time, the rest zero (for timegm and mktime).
std::tm calendar_time(int year, int month, int day, int hour, int minute, int second);
std::optional<Millis> millis_from_iso(const std::string& text);

// Local calendar helpers (the machine's time zone).
struct LocalDate {
  int year, month, day, weekday;  // weekday: Sunday 0 ... Saturday 6
};
LocalDate local_date(Millis ms);
std::string date_text(const LocalDate& d);            // YYYY-MM-DD
Millis local_midnight(int year, int month, int day);  // 00:00 local of that day
Millis add_local_days(Millis ms, int days);           // same local wall time, `days` later

}  // namespace mirelle
