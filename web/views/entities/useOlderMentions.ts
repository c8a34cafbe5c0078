// An entity's mentions older than the held lines, read from the service page by page (oldest
// first) when the held lines hold fewer than the entity's mention count. Nothing read here enters
// the collections.
import { useCallback, useEffect, useState } from "react";
import { entityMentionsPage } from "../../core/archive";
import type { Entity, Fragment } from "../../core/records";

export interface OlderMentions {
  /** Mentions before the held ones, oldest first. */
  lines: Fragment[];
  /** More lie between the last of `lines` and the held ones. */
  more: boolean;
  loading: boolean;
  offline: boolean;
  readMore(): void;
}

/** The mentions of a page that come before the held skeleton, and whether the page reached it. */
export function beforeHeld(page: readonly Fragment[], held: readonly Fragment[]): { lines: Fragment[]; reached: boolean } {
  const first = held[0];
  const ids = new Set(held.map((f) => f.id));
  const lines = page.filter((f) => !ids.has(f.id) && (!first || f.capturedAt < first.capturedAt || (f.capturedAt === first.capturedAt && f.id < first.id)));
  return { lines, reached: lines.length < page.length };
}

export function useOlderMentions(entity: Entity, held: readonly Fragment[]): OlderMentions {
  const missing = entity.mentionCount > held.length;
  const [state, setState] = useState<{ id: string; lines: Fragment[]; more: boolean; loading: boolean; offline: boolean }>({
    id: entity.id, lines: [], more: missing, loading: false, offline: false,
  });
  const current = state.id === entity.id ? state : { id: entity.id, lines: [], more: missing, loading: false, offline: false };
  const heldKey = held.length === 0 ? "" : held[0].id;

  const read = useCallback(
    (after: Fragment | null, sofar: Fragment[]) => {
      let live = true;
      setState({ id: entity.id, lines: sofar, more: true, loading: true, offline: false });
      entityMentionsPage(entity.id, after).then(
        ({ lines, complete }) => {
          if (!live) return;
          const { lines: older, reached } = beforeHeld(lines, held);
          setState({ id: entity.id, lines: sofar.concat(older), more: !reached && !complete, loading: false, offline: false });
        },
        () => live && setState({ id: entity.id, lines: sofar, more: true, loading: false, offline: true }),
      );
      return () => {
        live = false;
      };
    },
    // held changes identity on every draw; its first line is what the pages are cut against.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [entity.id, heldKey],
  );

  useEffect(() => {
    if (!missing) return;
    return read(null, []);
  }, [missing, read]);

  return {
    ...current,
    more: missing && current.more,
    readMore: () => {
      if (current.loading) return;
      read(current.lines.at(-1) ?? null, current.lines);
    },
  };
}
