// The local edits views are allowed on the collections: what the service recorded of a memo, a
// correction, a digest answer, a delivery change or an insight rejection, shown without waiting
// for the next pull. Views never write a collection any other way.

import { copyFields, digest, insights, memos } from "./collections";
import { notifyCollections, notifyFragments } from "./notifications";
import type { Fragment, Memo } from "./recordTypes";

/** A memo the service returned. */
export function appendMemo(memo: Memo): void {
  memos.push(memo);
  notifyCollections();
}

/** A memo finished by the user (send `deleteMemo` afterwards). */
export function removeMemo(id: string): void {
  const at = memos.findIndex((m) => m.id === id);
  if (at >= 0) memos.splice(at, 1);
  notifyCollections();
}

/** An answer the service recorded for an entry of the current digest. */
export function applyDigestAnswer(entryId: string, response: string): void {
  const entry = digest.entries.find((e) => e.id === entryId);
  if (!entry) return;
  entry.consumed = true;
  entry.currentResponse = response;
  notifyCollections();
}

/** The weekly digest stopped or started on the service. */
export function setDigestSubscribed(subscribed: boolean): void {
  digest.subscribed = subscribed;
  notifyCollections();
}

/** An insight the service recorded as rejected. */
export function removeInsight(id: string): void {
  const at = insights.findIndex((i) => i.id === id);
  if (at >= 0) insights.splice(at, 1);
  notifyCollections();
}

/** The fields of a returned fragment (e.g. a correction's answer) copied over the shown record. */
export function applyFragmentFields(target: Fragment, returned: Partial<Fragment>): void {
  copyFields(target, returned);
  notifyFragments({ kind: "ok" });
}
