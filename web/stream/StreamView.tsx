// The time stream: quick capture, the Outbox's delivery line, the reminder ask, memos and one Day
// board per calendar day.
import { useEffect, useMemo, useRef, useState } from "react";
import { fragments as sharedFragments, memos, subscribeFragments, type Fragment, type OutboxStatus } from "../core/records";
import { useCollections } from "../core/react";
import { dayOffset } from "../core/text";
import { allowAsk } from "../core/poller";
import { env } from "../core/env";
import { firstScreenDays } from "./firstScreen";
import { nextShownAsk, visibleAsk } from "./askGate";
import { DayBoard } from "./DayBoard";
import { QuickCapture } from "./QuickCapture";
import { StatusLine } from "./StatusLine";
import { AskSlot } from "./AskBanner";
import { MemoList } from "./MemoList";
import { useToday } from "./useToday";
import { useReducedMotionAtMount } from "../theme/reducedMotion";
import { OlderLines, useOlderStream } from "./OlderLines";
import "./stream.css";

export interface StreamViewProps {
  /** Opens the Fragment detail sheet for this fragment id. */
  onOpenFragment: (id: string) => void;
}

export function groupByDay(list: readonly Fragment[], now: Date = new Date()): [number, Fragment[]][] {
  const days = new Map<number, Fragment[]>();
  for (const f of list) {
    const offset = dayOffset(f.capturedAt, now);
    let day = days.get(offset);
    if (!day) days.set(offset, (day = []));
    day.push(f);
  }
  return [...days].sort((a, b) => a[0] - b[0]);
}

export function StreamView({ onOpenFragment }: StreamViewProps) {
  const reducedMotion = useReducedMotionAtMount();
  const [snapshot, setSnapshot] = useState<Fragment[]>(() => sharedFragments.slice());
  const [status, setStatus] = useState<OutboxStatus>({ kind: "ok" });
  const [shownAsk, setShownAsk] = useState<string | null>(null);
  const seenIds = useRef<Set<string>>(null as unknown as Set<string>);
  if (!seenIds.current) seenIds.current = new Set(snapshot.map((f) => f.id));
  const landingIds = useRef(new Set<string>()).current;
  const shownAskRef = useRef<string | null>(null);

  // Memos and entities are read straight from the collections; redraw when any of them changes.
  const version = useCollections();

  useEffect(
    () =>
      subscribeFragments((next, list) => {
        for (const f of list) {
          if (f.id.startsWith("local-") && !seenIds.current.has(f.id)) landingIds.add(f.id);
          seenIds.current.add(f.id);
        }
        shownAskRef.current = nextShownAsk(next, shownAskRef.current, allowAsk);
        setShownAsk(shownAskRef.current);
        setStatus(next);
        setSnapshot(list);
      }),
    [landingIds],
  );

  const [pastFirstFrame, setPastFirstFrame] = useState(false);
  useEffect(() => {
    let live = true;
    env.afterNextFrame(() => live && setPastFirstFrame(true));
    return () => {
      live = false;
    };
  }, []);

  const today = useToday();
  // Pages read from the service continue the list below the held lines, the same day boards and all.
  const older = useOlderStream();
  const shownLines = useMemo(() => withOlder(snapshot, older.lines), [snapshot, older.lines]);
  const previousDays = useRef(new Map<number, Fragment[]>());
  const allDays = useMemo(() => {
    const days = steadyDays(groupByDay(shownLines, today), previousDays.current);
    previousDays.current = new Map(days);
    return days;
  }, [shownLines, today]);
  const days = pastFirstFrame ? allDays : allDays.slice(0, firstScreenDays(allDays));
  const ask = visibleAsk(status, shownAsk);

  return (
    <div className="zorv-stream">
      <QuickCapture />
      <StatusLine status={status} />
      <AskSlot ask={ask ?? null} />
      <MemoList memos={memos} reducedMotion={reducedMotion} />
      <div className="zorv-stream__days">
        {days.map(([offset, list], position) => (
          <DayBoard
            key={offset}
            offset={offset}
            today={today}
            position={position}
            fragments={list}
            landingIds={landingIds}
            reducedMotion={reducedMotion}
            version={version}
            onOpenFragment={onOpenFragment}
          />
        ))}
      </div>
      <OlderLines shown={pastFirstFrame && snapshot.some((f) => !f.id.startsWith("local-"))} />
    </div>
  );
}

/** Each day's list as before when it holds the same records, so its board need not draw again. */
export function steadyDays(days: [number, Fragment[]][], before: ReadonlyMap<number, Fragment[]>): [number, Fragment[]][] {
  return days.map(([offset, list]) => {
    const old = before.get(offset);
    return old && old.length === list.length && old.every((f, i) => f === list[i]) ? [offset, old] : [offset, list];
  });
}

/** The held lines, then the older ones not among them. */
export function withOlder(held: readonly Fragment[], older: readonly Fragment[]): Fragment[] {
  if (older.length === 0) return held as Fragment[];
  const ids = new Set(held.map((f) => f.id));
  return held.concat(older.filter((f) => !ids.has(f.id)));
}
