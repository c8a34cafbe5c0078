import type { Memo } from "../core/records";

/** A memo is due from its day on, judged against today's date in UTC. */
export function isMemoDue(memo: Pick<Memo, "at">, now: Date = new Date()): boolean {
  return !!memo.at && memo.at <= now.toISOString().slice(0, 10);
}
