// The week key the client groups fragments by (same rule, same local time zone), and the
// Monday-to-Sunday weeks the digest is cut by.
#pragma once
#include <string>

#include "util/clock.h"

namespace mirelle::engine {

std::string week_key(Millis ms);
Millis week_start_monday(Millis ms);  // 00:00 local of the Monday of ms's week

}  // namespace mirelle::engine
