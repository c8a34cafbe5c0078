// The arithmetic of guessing and sending limits, apart from where their state is kept.
//   A failure streak counts consecutive wrong guesses at one target. Quiet time never resets it;
//   only a success does. Every `every` failures lock the target for `short_lock`; from the
//   `hard_limit`th on, each failure locks it for a wait that doubles, up to `hard_max`.
//   A throttle is a budget of events per window. The request that finds the budget spent is
//   refused and starts a wait that doubles with every spent budget (strikes), up to `max_block`;
//   strikes are forgiven after `forgive` without a new one.
#pragma once
#include <cstdint>

#include "util/clock.h"

namespace mirelle::auth {

struct StreakPolicy {
  int64_t every = 0;  // 0: no short locks
  Millis short_lock = 0;
  int64_t hard_limit = 100;
  Millis hard_base = 15 * 60 * 1000;
  Millis hard_max = 24LL * 3600 * 1000;
};

struct Streak {
  int64_t count = 0;
  Millis locked_until = 0;
};

Streak after_failure(Streak s, Millis now, const StreakPolicy& p);

struct ThrottlePolicy {
  int64_t budget = 5;
  Millis window = 10 * 60 * 1000;
  Millis first_block = 10 * 60 * 1000;
  Millis max_block = 3600 * 1000;
  Millis forgive = 24LL * 3600 * 1000;
};

struct Throttle {
  int64_t count = 0;
  Millis window_start = 0;
  Millis blocked_until = 0;
  int64_t strikes = 0;
  Millis last_block = 0;
};

struct ThrottleVerdict {
  Throttle next;
  bool allowed = false;
  Millis retry_after = 0;  // when refused
};

// Whether one more event may happen now; when it may, `next` has it counted.
ThrottleVerdict throttle_event(Throttle t, Millis now, const ThrottlePolicy& p);
// Whether an event could happen now, without counting one (for counting only failures later).
ThrottleVerdict throttle_gate(Throttle t, Millis now, const ThrottlePolicy& p);
// Counts an event that was let through by the gate.
Throttle throttle_count(Throttle t, Millis now, const ThrottlePolicy& p);

}  // namespace mirelle::auth
