// The Entities view's rules: type labels, the time skeleton, the gap texts and merge questions.
import type { Entity, Fragment, HistoryGap, MergeCandidate } from "../../core/records";
import { localMonthDay } from "../../core/localDate";
import { clockTime, noteToPlain } from "../../core/text";

export const TYPE_LABELS: Record<string, string> = { person: "人物", project: "项目事务", item: "物品选型", concept: "概念想法" };

export const typeLabel = (type: string) => TYPE_LABELS[type] ?? "";

/** The fragments mentioning the entity, oldest first. */
export function skeletonOf(entityId: string, list: readonly Fragment[]): Fragment[] {
  return list
    .filter((f) => f.entityRefs.includes(entityId))
    .sort((a, b) => (a.capturedAt < b.capturedAt ? -1 : a.capturedAt > b.capturedAt ? 1 : 0));
}

/** "2026.03.05 · 09:05" in local time: with the day, so rows of one month read in order. */
export function skeletonWhen(capturedAt: string): string {
  const d = new Date(capturedAt);
  return `${d.getFullYear()}.${localMonthDay(d, ".")} · ${clockTime(capturedAt)}`;
}

export const skeletonText = (f: Pick<Fragment, "formatted" | "content">) => (f.formatted ? noteToPlain(f.formatted) : f.content);

/** The two lines of a gap box. */
export function gapLines(gap: HistoryGap): [string, string] {
  return [
    `${gap.start} 到 ${gap.end}，没有关于它的记录。`,
    `同期你记了别的 ${gap.userTotalRecords} 条——是放下了还是那阵没在记，只有你知道。`,
  ];
}

export interface MergeQuestion {
  key: string;
  entityId: string;
  candidate: MergeCandidate;
}

export function mergeQuestions(list: readonly Entity[]): MergeQuestion[] {
  return list.flatMap((e) => e.pendingMergeCandidates.map((candidate, i) => ({ key: `${e.id}:${i}`, entityId: e.id, candidate })));
}

/** "「first twelve characters of the content…」›" for a phase sentence's source. */
export function contentLinkText(content: string): string {
  const chars = Array.from(content);
  return `「${chars.slice(0, 12).join("")}${chars.length > 12 ? "…" : ""}」›`;
}
