// A submission the service takes long to answer says so after a few seconds, instead of leaving
// the user with silence until the transport's timer gives up.
import { useEffect, useReducer, useSyncExternalStore } from "react";
import { env } from "../../core/env";
import { outboxOverview, outboxVersion, subscribeOutbox } from "../../core/outbox";

export const SLOW_SEND_MS = 5000;

export function isSlow(since: number | null, now: number, after = SLOW_SEND_MS): boolean {
  return since !== null && now - since >= after;
}

/** True while the submission under way has waited SLOW_SEND_MS or more. */
export function useSendingSlowly(): boolean {
  useSyncExternalStore(subscribeOutbox, outboxVersion);
  const [, tick] = useReducer((n: number) => n + 1, 0);
  const since = outboxOverview().sendingSince;
  const slow = isSlow(since, env.now());
  useEffect(() => {
    if (since === null || slow) return;
    const timer = env.setTimeout(tick, Math.max(0, since + SLOW_SEND_MS - env.now()));
    return () => env.clearTimeout(timer);
  }, [since, slow]);
  return slow;
}
