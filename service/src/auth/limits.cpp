/*
 * Computes the next state of failure streaks and throttles from the old state, the time and a
 * policy. It stores nothing: callers keep the returned state and act on its lock times.
 */
#include "auth/limits.h"

#include <algorithm>

namespace mirelle::auth {

namespace {
Millis doubled(Millis base, int64_t times, Millis cap) {
  Millis wait = base;
  // Stopping at the cap keeps a large count from overflowing. With 15 minutes and a 24-hour cap, 3
  // doublings give 2 hours and 7 or more give 24.
  for (int64_t i = 0; i < times && wait < cap; ++i) wait *= 2;
  return std::min(wait, cap);
}

Throttle refreshed(Throttle t, Millis now, const ThrottlePolicy& p) {
  if (now - t.window_start >= p.window) {
    t.count = 0;
    t.window_start = now;
  }
  if (t.strikes > 0 && now - t.last_block >= p.forgive) t.strikes = 0;
  return t;
}
}  // namespace

Streak after_failure(Streak s, Millis now, const StreakPolicy& p) {
  s.count += 1;
  if (s.count >= p.hard_limit)
    s.locked_until = now + doubled(p.hard_base, s.count - p.hard_limit, p.hard_max);
  else if (p.every > 0 && s.count % p.every == 0)
    s.locked_until = now + p.short_lock;
  return s;
}

ThrottleVerdict throttle_gate(Throttle t, Millis now, const ThrottlePolicy& p) {
  if (t.blocked_until > now) return {t, false, t.blocked_until - now};
  t = refreshed(t, now, p);
  if (t.count >= p.budget) {
    Millis wait = doubled(p.first_block, t.strikes, p.max_block);
    t.blocked_until = now + wait;
    t.strikes += 1;
    t.last_block = now;
    t.count = 0;
    // The next window opens when the block ends, with a fresh budget. Until then now -
    // window_start is negative, so refreshed leaves it alone.
    t.window_start = t.blocked_until;
    return {t, false, wait};
  }
  return {t, true, 0};
}

Throttle throttle_count(Throttle t, Millis now, const ThrottlePolicy& p) {
  t = refreshed(t, now, p);
  t.count += 1;
  return t;
}

ThrottleVerdict throttle_event(Throttle t, Millis now, const ThrottlePolicy& p) {
  auto v = throttle_gate(t, now, p);
  if (v.allowed) v.next = throttle_count(v.next, now, p);
  return v;
}

}  // namespace mirelle::auth
