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
// and swallows every failure. The file is the user's alone (0600, also one an older version left
// readable): it names the applications focus went back to. Past `keep_bytes` it is moved to
// "mirelle-app.log.1" (replacing the one before), so it holds days, not the whole history.
inline constexpr std::uint64_t kLogKeepBytes = 1 << 20;
void append_log(const Env& env, std::int64_t seconds, std::string_view message, std::uint64_t keep_bytes = kLogKeepBytes);

// append_log with the process environment and the system clock.
void app_log(std::string_view message);

}  // namespace mirelle
