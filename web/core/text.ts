// Words for times and dates, the week key, the markdown-lite formatter and local search.
//
// Views may use everything here: clockTime, monthDay, dayLabel, dayOffset, relativeTime, weekKey,
// escapeHtml, inlineMarks, noteToHtml, noteToPlain, searchFragments, searchHits.

import { pinyinQuery, pinyinStretch, prepareLetters } from "./pinyin";
import { fragments } from "./collections";
import type { Fragment } from "./recordTypes";

const DAY_MS = 86_400_000;

const pad2 = (n: number) => String(n).padStart(2, "0");
const toDate = (t: string | number | Date) => (t instanceof Date ? t : new Date(t));

/** Local time as HH:MM. */
export function clockTime(timestamp: string): string {
  const d = toDate(timestamp);
  return `${pad2(d.getHours())}:${pad2(d.getMinutes())}`;
}

/** "3月5日" for a local date (a Date, or anything Date accepts). */
export function monthDay(date: Date | string | number): string {
  const d = toDate(date);
  return `${d.getMonth() + 1}月${d.getDate()}日`;
}

export function dayLabel(daysAgo: number): string {
  if (daysAgo === 0) return "今天";
  if (daysAgo === 1) return "昨天";
  if (daysAgo < 30) return `${daysAgo} 天前`;
  return `${Math.round(daysAgo / 30)} 个月前`;
}

const localMidnight = (d: Date) => new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime();

/** Whole local calendar days from the timestamp's day to today; negative for a later day. */
export function dayOffset(timestamp: string, now: Date | number = Date.now()): number {
  return Math.round((localMidnight(toDate(now)) - localMidnight(toDate(timestamp))) / DAY_MS);
}

export function relativeTime(timestamp: string, now: Date | number = Date.now()): string {
  const minutes = (toDate(now).getTime() - toDate(timestamp).getTime()) / 60_000;
  if (minutes < 1) return "刚刚";
  if (minutes < 60) return `${Math.round(minutes)} 分钟前`;
  if (minutes < 1440) return `${Math.round(minutes / 60)} 小时前`;
  const days = Math.round(minutes / 1440);
  if (days < 30) return `${days} 天前`;
  return `${Math.round(days / 30)} 个月前`;
}

/** "YYYY-Www": weeks counted from 1 January, turning over just after Saturday 00:00 local time. */
export function weekKey(timestamp: string): string {
  const d = toDate(timestamp);
  const year = d.getFullYear();
  const jan1 = new Date(year, 0, 1);
  const days = (d.getTime() - jan1.getTime()) / DAY_MS;
  const week = Math.ceil((days + jan1.getDay() + 1) / 7);
  return `${year}-W${pad2(week)}`;
}

export function escapeHtml(text: string): string {
  return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;");
}

export function inlineMarks(escaped: string): string {
  return escaped.replace(/\*\*([^*]+)\*\*/g, "<b>$1</b>").replace(/\*([^*]+)\*/g, "<i>$1</i>");
}

const LIST_ITEM = /^[-·]\s+/;
const HEADING = /^(#{1,4})\s+/;
const HEADING_TAG = ["", "h2", "h3", "h4", "h4"];

/** Markdown-lite to HTML; every line is escaped before any mark is recognised. */
export function noteToHtml(note: string): string {
  const out: string[] = [];
  let listOpen = false;
  for (const raw of note.split(/\r?\n/)) {
    const line = escapeHtml(raw.trimEnd());
    const item = LIST_ITEM.exec(line);
    if (item) {
      if (!listOpen) out.push("<ul>");
      listOpen = true;
      out.push(`<li>${inlineMarks(line.slice(item[0].length))}</li>`);
      continue;
    }
    if (listOpen) out.push("</ul>");
    listOpen = false;
    if (line.trim() === "") continue;
    const heading = HEADING.exec(line);
    if (heading) {
      const tag = HEADING_TAG[heading[1].length];
      out.push(`<${tag}>${inlineMarks(line.slice(heading[0].length))}</${tag}>`);
      continue;
    }
    out.push(`<p>${inlineMarks(line)}</p>`);
  }
  if (listOpen) out.push("</ul>");
  return out.join("");
}

/** Markdown-lite to one plain line. */
export function noteToPlain(note: string): string {
  return note
    .replace(/^#{1,6}\s*/gm, "")
    .replace(/\*\*([^*]+)\*\*/g, "$1")
    .replace(/\*([^*]+)\*/g, "$1")
    .replace(/^[-·]\s*/gm, "")
    .replace(/\s*\n\s*/g, " ")
    .trim();
}

/** A search hit: the fragment and the stretch of its text that matched, to highlight. */
export interface SearchHit {
  fragment: Fragment;
  stretch: string;
  via: "text" | "pinyin";
}

/**
 * Fragments holding the trimmed query (case-sensitive) in a searched field, in list order; then,
 * for a query of Latin letters, those whose Chinese text the query spells in pinyin (pinyin.ts).
 */
export function searchHits(query: string, list: readonly Fragment[] = fragments): SearchHit[] {
  const q = query.trim();
  if (!q) return [];
  const direct: SearchHit[] = [];
  const byPinyin: SearchHit[] = [];
  const letters = pinyinQuery(q);
  const prepared = letters ? prepareLetters(letters) : null;
  for (const f of list) {
    if (holdsText(f, q)) direct.push({ fragment: f, stretch: q, via: "text" });
    else if (prepared) {
      const stretch = pinyinStretch(f, prepared);
      if (stretch) byPinyin.push({ fragment: f, stretch, via: "pinyin" });
    }
  }
  return direct.concat(byPinyin);
}

/** The plain rule: the query occurs, case-sensitive, in content, a tag, summary, contextDesc or sourceApp. */
function holdsText(f: Fragment, q: string): boolean {
  return (
    (f.content ?? "").includes(q) ||
    (f.tags ?? []).some((t) => t.includes(q)) ||
    (f.summary ?? "").includes(q) ||
    (f.contextDesc ?? "").includes(q) ||
    (f.sourceApp ?? "").includes(q)
  );
}

/** The fragments of `searchHits`: direct hits first, then pinyin hits, each in list order. */
export function searchFragments(query: string, list: readonly Fragment[] = fragments): Fragment[] {
  return searchHits(query, list).map((hit) => hit.fragment);
}
