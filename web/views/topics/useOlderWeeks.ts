// A topic's weeks further back than the held lines reach: the list of its weeks from the service,
// and the members of a week the held lines do not cover, read from the service when chosen.
// Nothing read here enters the collections.
import { useEffect, useState } from "react";
import { topicWeekMembers, topicWeeks } from "../../core/archive";
import { isPlaceholder, type Fragment } from "../../core/records";
import { weekKey } from "../../core/text";

/** The week of the oldest line held, or null when none is held. */
export function oldestHeldWeek(list: readonly Fragment[]): string | null {
  let oldest: string | null = null;
  for (const f of list) if (!isPlaceholder(f.id) && (oldest === null || f.capturedAt < oldest)) oldest = f.capturedAt;
  return oldest === null ? null : weekKey(oldest);
}

/** Whether the held lines hold every line of `week`: it lies after the oldest held line's week. */
export function weekHeld(week: string, oldestWeek: string | null): boolean {
  return oldestWeek !== null && week > oldestWeek;
}

/** The local week list, continued by the service's weeks older than its last one. */
export function continuedWeeks(local: readonly string[], service: readonly string[] | null): string[] {
  if (!service || local.length === 0) return local.slice();
  const last = local[local.length - 1];
  return local.concat(service.filter((w) => w < last).sort().reverse());
}

export function useServiceWeeks(topicId: string | null): string[] | null {
  const [weeks, setWeeks] = useState<{ id: string; weeks: string[] } | null>(null);
  useEffect(() => {
    if (!topicId) return;
    let live = true;
    topicWeeks(topicId).then(
      (list) => live && setWeeks({ id: topicId, weeks: list.map((w) => w.week) }),
      () => {}, // offline or refused: the held weeks are all there is to show
    );
    return () => {
      live = false;
    };
  }, [topicId]);
  return weeks && weeks.id === topicId ? weeks.weeks : null;
}

export type WeekMembers = { kind: "held" } | { kind: "loading" } | { kind: "read"; lines: Fragment[] } | { kind: "offline" };

export function useWeekMembers(topicId: string | null, week: string, held: boolean): WeekMembers {
  const [state, setState] = useState<{ key: string; value: WeekMembers } | null>(null);
  const key = `${topicId}|${week}`;
  useEffect(() => {
    if (!topicId || held) return;
    let live = true;
    setState({ key, value: { kind: "loading" } });
    topicWeekMembers(topicId, week).then(
      (lines) => live && setState({ key, value: { kind: "read", lines } }),
      () => live && setState({ key, value: { kind: "offline" } }),
    );
    return () => {
      live = false;
    };
  }, [topicId, week, held, key]);
  if (held || !topicId) return { kind: "held" };
  return state && state.key === key ? state.value : { kind: "loading" };
}
