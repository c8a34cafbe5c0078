#pragma once
// The native log: one line per entry, "[YYYY-MM-DD HH:MM:SS] message", UTC.

#include <cstdint>
#include <string>
#include <string_view>

#include "diag/env.h"

namespace mirelle {

// Seconds since the epoch as "YYYY-MM-DD HH:MM:SS"; negative seconds count as 0.
std::string format_timestamp(std::int64_t seconds);

// The full line, line feed included.
std::string log_line(std::int64_t seconds, std::string_view message);

// Appends one line to the log file `env` points at. Opens and closes the file for every line
// and swallows every failure.
void append_log(const Env& env, std::int64_t seconds, std::string_view message);

// append_log with the process environment and the system clock.
void app_log(std::string_view message);

}  // namespace mirelle
