// The time zone local dates are read in. By default the machine's; a request or a piece of work
// done for one account may set that account's zone for the current thread (a service that others
// sign in to learns it from the client), and the local calendar helpers of clock.h follow it.
#pragma once
#include <optional>
#include <string>

#include "util/clock.h"

namespace mirelle {

// An IANA zone name the zone database knows ("Asia/Shanghai", "America/New_York"); anything
// else (paths, unknown names, offsets typed by hand) is refused.
bool valid_zone_name(const std::string& name);

// Sets the zone of this thread's local dates; empty (or an invalid name) means the machine's.
void set_thread_zone(const std::string& name);
const std::string& thread_zone();

// Sets a zone for a scope and puts the previous one back.
class ZoneScope {
 public:
  explicit ZoneScope(const std::string& name) : previous_(thread_zone()) { set_thread_zone(name); }
  ~ZoneScope() { set_thread_zone(previous_); }
  ZoneScope(const ZoneScope&) = delete;
  ZoneScope& operator=(const ZoneScope&) = delete;

 private:
  std::string previous_;
};

// With a zone set on this thread: its offset from UTC at an instant, and the UTC instant of a
// local wall time (given as if it were UTC). nullopt when the machine's zone applies.
std::optional<Millis> zone_offset_at(Millis utc);
std::optional<Millis> zone_utc_of_wall(Millis wall);

}  // namespace mirelle
