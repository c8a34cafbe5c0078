// Chinese time expressions in a note ("明天下午三点", "周五", "下周一 9:30", "3月5号") resolved
// against the moment of capture, in the local time zone.
#pragma once
#include <optional>
#include <string>

#include "util/clock.h"

namespace mirelle::engine {

struct TimeMention {
  std::optional<std::string> at;  // "YYYY-MM-DD HH:MM" or "YYYY-MM-DD" (local)
  std::string confidence;         // "high" (day and hour), "medium" (one of them), "low" (vague)
  std::optional<std::string> what;  // the note without the time words
};

// nullopt when the note names no future moment.
std::optional<TimeMention> find_time(const std::string& text, Millis captured_at);

// 0-99 in Western digits or Chinese numerals at position i of s; advances i.
std::optional<int> read_number(const std::u32string& s, size_t& i);

}  // namespace mirelle::engine
