// The Topics view's rules: growth level and hint, members and weeks, the brief shown, the labels
// of topic events and the topic document. Pure, so each rule is tested by a table.
import type { Fragment, Memo, Topic, TopicBrief, TopicEvent } from "../../core/records";
import { topicDisplayName } from "../../core/records";
import { monthDay, relativeTime, weekKey } from "../../core/text";
import { newestFirst } from "../folders/folderTree";
import { localMonthDay } from "../../core/localDate";

export const LEVELS = [
  { name: "芽", max: 5 },
  { name: "苗", max: 15 },
  { name: "木", max: 40 },
  { name: "林", max: 120 },
  { name: "森", max: Infinity },
] as const;

export interface Growth {
  level: number;
  name: string;
  /** 0…1 within the level. */
  progress: number;
  hint: string;
}

/** The count a level rests on; the peak keeps a topic from dropping a level when members leave. */
export function growthCount(topic: Pick<Topic, "peakCount" | "memberCount">): number {
  return topic.peakCount ?? topic.memberCount ?? 0;
}

export function growthOf(n: number): Growth {
  const level = Math.min(4, LEVELS.findIndex((row) => row.max >= n));
  const name = LEVELS[level].name;
  if (level === 4) return { level, name, progress: 1, hint: "已长成森 · 毕业归档将在后续版本启用" };
  const { max } = LEVELS[level];
  const floor = level === 0 ? 0 : LEVELS[level - 1].max;
  const progress = Math.min(1, Math.max(0, (n - floor) / (max - floor)));
  const r = Math.max(1, max + 1 - n);
  let hint = `距『${LEVELS[level + 1].name}』还差 ${r} 条`;
  if (level === 3) hint += " · 长成森后，历史存量会自动归档成文档";
  return { level, name, progress, hint };
}

/** Fill of each of the five bar segments in whole percent. */
export function segmentFills(growth: Pick<Growth, "level" | "progress">): number[] {
  return LEVELS.map((_, i) => (i < growth.level ? 100 : i === growth.level ? Math.round(growth.progress * 100) : 0));
}

export function membersOf(topic: Pick<Topic, "name">, list: readonly Fragment[]): Fragment[] {
  return list.filter((f) => f.category === topic.name).sort(newestFirst);
}

/** The current week and the weeks of the members, newest first, at most twelve. */
export function weekList(members: readonly Fragment[], now: Date): string[] {
  const keys = new Set([weekKey(now.toISOString()), ...members.map((f) => weekKey(f.capturedAt))]);
  return [...keys].sort().reverse().slice(0, 12);
}

const mmdd = (capturedAt: string, sep: string) => localMonthDay(capturedAt, sep);

export function weekLabel(week: string, currentWeek: string, weekMembers: readonly Fragment[]): string {
  if (week === currentWeek) return "本周";
  if (weekMembers.length === 0) return week;
  // Ordered by moment, not by the label, so a week across New Year reads 12.30 – 01.02.
  const days = weekMembers.map((f) => f.capturedAt).sort().map((at) => mmdd(at, "."));
  return `${days[0]} – ${days[days.length - 1]}`;
}

export interface PastBrief {
  week: string;
  brief: TopicBrief | null;
  pending: boolean;
}

/** The brief for the selected week, and whether a past week's brief is still being written. */
export function briefShown(
  topic: Pick<Topic, "brief">,
  week: string,
  currentWeek: string,
  past: PastBrief | null,
): { brief: TopicBrief | null; inGeneration: boolean } {
  if (week === currentWeek) return { brief: topic.brief ?? null, inGeneration: false };
  const fetched = past && past.week === week ? past : null;
  return { brief: fetched?.brief ?? null, inGeneration: !fetched || fetched.pending };
}

/** What the brief area says when there is no brief card to draw. */
export function briefPlaceholder(weekCount: number, inGeneration: boolean, label: string): string {
  if (weekCount === 0) return "这周这摊事没动静。";
  if (inGeneration) return "那一周的简报正在生成，稍等片刻再看。";
  if (weekCount < 3) return `这周攒了 ${weekCount} 条，满 3 条就会长出这周的简报。`;
  return `${label}的简报还没生成，稍等片刻再看。`;
}

export function filterByGroup(weekMembers: readonly Fragment[], brief: TopicBrief | null, group: string | null): readonly Fragment[] {
  const chosen = group === null ? undefined : brief?.groups?.find((g) => g.name === group);
  if (!chosen) return weekMembers;
  const ids = new Set(chosen.fragIds);
  return weekMembers.filter((f) => ids.has(f.id));
}

/** The memos hanging on the topic: those whose fragment is one of its members. */
export function openItems(topic: Pick<Topic, "name">, memoList: readonly Memo[], list: readonly Fragment[]): Memo[] {
  const ids = new Set(list.filter((f) => f.category === topic.name).map((f) => f.id));
  return memoList.filter((m) => !!m.fragmentId && ids.has(m.fragmentId));
}

/** "「first twelve characters…」›" of the title, or of the content when there is no title. */
export function sourceLinkText(f: Pick<Fragment, "title" | "content">): string {
  const base = f.title || f.content;
  return `「${Array.from(base).slice(0, 12).join("")}${Array.from(f.content).length > 12 ? "…" : ""}」›`;
}

export const EVENT_LABELS: Record<string, string> = { born: "诞生", merged: "并入", split: "分出", died: "消亡", renamed: "改名" };

/** The words after an event's label, or "" when there are none. */
export function eventDetail(event: TopicEvent, topic: Pick<Topic, "name" | "displayName">): string {
  if (event.type === "renamed" && event.prevName !== undefined)
    return `「${event.prevName ?? topic.name}」→「${event.newName ?? ""}」`;
  if (event.type === "merged" && event.movedCount != null) return `并入了 ${event.movedCount} 条碎片`;
  if (event.type !== "renamed" && event.type !== "merged" && event.relatedTopicIds.length === 0)
    return `「${topicDisplayName(topic)}」`;
  return "";
}

export function eventLine(event: TopicEvent, topic: Pick<Topic, "name" | "displayName">, now: Date): string[] {
  return [EVENT_LABELS[event.type] ?? event.type, eventDetail(event, topic), relativeTime(event.at, now)].filter(Boolean);
}

const firstChars = (text: string, n: number) => Array.from(text).slice(0, n).join("");

/** The title is worth writing only when it says something the content does not start with. */
function titleAdds(title: string | null | undefined, content: string): boolean {
  const t = (title ?? "").trim().replace(/(…|\.\.\.)$/, "");
  return t !== "" && !content.trim().startsWith(t);
}

function recordLine(f: Fragment): string {
  return `- [${mmdd(f.capturedAt, "/")}] ${titleAdds(f.title, f.content) ? `${f.title}：` : ""}${f.content}`;
}

/** The topic as a Markdown document: the brief shown for the week, then its records. */
export function topicDocument(
  topic: Pick<Topic, "name" | "displayName">,
  brief: TopicBrief | null,
  list: readonly Fragment[],
  today: Date,
): string {
  const byId = new Map(list.map((f) => [f.id, f] as const));
  const known = (ids: readonly string[]) => ids.map((id) => byId.get(id)).filter((f): f is Fragment => !!f);
  const lines = [`# ${topicDisplayName(topic)}`, "", `> Mirelle · 主题导出 · ${monthDay(today)}`, ""];
  if (brief && brief.sentences.length > 0) {
    lines.push("## 简报", "");
    for (const s of brief.sentences) {
      const sources = known(s.fragIds).map((f) => f.title || firstChars(f.content, 12));
      lines.push(`- ${s.text}（出处：${sources.join("、")}）`);
    }
    lines.push("");
  }
  // Groups order the records, they do not filter them: each member is written once, in the first
  // group that names it, and the members no group names follow under a section of their own.
  const written = new Set<string>();
  for (const g of brief?.groups ?? []) {
    const records = known(g.fragIds).filter((f) => !written.has(f.id));
    if (records.length === 0) continue;
    for (const f of records) written.add(f.id);
    lines.push(`## ${g.name}`, "", ...records.map(recordLine), "");
  }
  const rest = membersOf(topic, list).filter((f) => !written.has(f.id));
  if (rest.length > 0 || written.size === 0) lines.push(written.size === 0 ? "## 全部记录" : "## 其余记录", "", ...rest.map(recordLine), "");
  return lines.join("\n");
}
