// The week key the client groups fragments by (same rule, same local time zone), and the
// Monday-to-Sunday weeks the digest is cut by.
#pragma once
#include <optional>
#include <string>

#include "util/clock.h"

namespace mirelle::engine {

std::string week_key(Millis ms);
Millis week_start_monday(Millis ms);  // 00:00 local of the Monday of ms's week

// A span of time that holds every moment whose week_key is `week` ("YYYY-Www") with days to spare
// on each side, so that compared as stored text (whatever offset the time carries) every such line
// falls inside; nullopt when `week` is not written so. Readers still check each line's week_key.
struct TimeSpan {
  Millis from, to;  // from <= t < to
};
std::optional<TimeSpan> week_window(const std::string& week);

}  // namespace mirelle::engine
