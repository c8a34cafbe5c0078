// Times a client sends, checked before they are stored: a real calendar date, a real time of day
// and offset, and a year that a note can have (1970 to next year), so a stored value is always
// one that every reader can take apart again.
#pragma once
#include <optional>
#include <string>

namespace mirelle {

inline constexpr int kFirstYear = 1970;

// A moment such as capturedAt: date, "T" or a blank, hours and minutes, optional seconds and
// fraction, then "Z" or an offset of at most 14 hours. Answers why it is not one, or nullopt.
std::optional<std::string> moment_problem(const std::string& text, int last_year);
// A memo's day: a date, optionally followed by a time of day (and an offset) as above.
std::optional<std::string> memo_day_problem(const std::string& text, int last_year);

}  // namespace mirelle
