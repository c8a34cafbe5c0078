import { localDateText } from "../core/localDate";
import type { Memo } from "../core/records";

/** A memo is due from its day on, judged against the user's own today. */
export function isMemoDue(memo: Pick<Memo, "at">, now: Date = new Date()): boolean {
  return !!memo.at && memo.at <= localDateText(now);
}
