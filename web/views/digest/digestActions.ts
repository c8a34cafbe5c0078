// What the digest screen sends: an answer to an entry and stopping or restarting the weekly
// digest. A 404 means the service cannot record it; the screen then keeps the answer to itself.
import {
  failureMessage, isNotFound, respondToDigestEntry, setDigestDelivery, unsubscribeDigest,
} from "../../core/api";
import { applyDigestAnswer, digest, setDigestSubscribed, type DigestEntry } from "../../core/records";

/** "recorded", "local" (nothing to record it with) or the failure's message. */
export type Outcome = { kind: "recorded" } | { kind: "local" } | { kind: "failed"; message: string };

async function outcomeOf(request: Promise<unknown>, onRecorded: () => void): Promise<Outcome> {
  try {
    await request;
  } catch (failure) {
    return isNotFound(failure) ? { kind: "local" } : { kind: "failed", message: failureMessage(failure) };
  }
  onRecorded();
  return { kind: "recorded" };
}

export function sendAnswer(entry: DigestEntry, response: string): Promise<Outcome> {
  const digestId = digest.id;
  const entryId = entry.id;
  if (!digestId || !entryId) return Promise.resolve({ kind: "local" });
  return outcomeOf(respondToDigestEntry(digestId, entryId, response), () => applyDigestAnswer(entryId, response));
}

export function stopWeekly(): Promise<Outcome> {
  const request = digest.unsubscribeActionId ? unsubscribeDigest(digest.unsubscribeActionId) : setDigestDelivery(false);
  return outcomeOf(request, () => setDigestSubscribed(false));
}

export function restartWeekly(): Promise<Outcome> {
  return outcomeOf(setDigestDelivery(true), () => setDigestSubscribed(true));
}

/** "{MM.DD} – {MM.DD}", or null without both dates. */
export function periodLabel(start: string, end: string): string | null {
  if (!start || !end) return null;
  const md = (date: string) => date.slice(5, 10).replace("-", ".");
  return `${md(start)} – ${md(end)}`;
}
