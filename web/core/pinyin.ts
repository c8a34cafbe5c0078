// Pinyin readings of the searched fields, kept per fragment, and the pinyin match of a query.
//
// A query of Latin letters (spaces allowed) matches a run of Chinese characters when it spells
// them syllable by syllable, each as a full reading or its initial, the last one possibly cut
// short: `wangfang`, `wang fang`, `wf` and `wangf` all find 王芳. Every reading of a polyphonic
// character counts (重庆 is `chongqing` as well as `zhongqing`).
//
// Views may use: nothing here directly; `searchFragments` / `searchHits` in text.ts use it.

import { pinyin } from "pinyin-pro";
import { env } from "./env";
import { fragments, subscribeCollections, type Fragment } from "./records";

interface CharReadings {
  /** Toneless readings, ü written v. */
  fulls: string[];
  /** First letters and the two-letter initials zh, ch, sh, none equal to a full reading. */
  heads: string[];
  /** Every letter a reading can start with, for a quick first test. */
  firsts: string;
}

/** One searched text: its characters and, for each Chinese one, its readings. */
export interface FieldReadings {
  chars: string[];
  readings: (CharReadings | null)[];
}

const HAN = /\p{Script=Han}/u;
const SYLLABLE = /^[a-z]+$/;
const byChar = new Map<string, CharReadings | null>();

function readingsOfChar(ch: string): CharReadings | null {
  let known = byChar.get(ch);
  if (known !== undefined) return known;
  known = null;
  if (HAN.test(ch)) {
    const fulls = [...new Set(pinyin(ch, { multiple: true, type: "array", toneType: "none", v: true }))].filter((r) =>
      SYLLABLE.test(r),
    );
    if (fulls.length > 0) {
      const heads = new Set<string>();
      for (const r of fulls) {
        heads.add(r[0]);
        if (/^[zcs]h/.test(r)) heads.add(r.slice(0, 2));
      }
      for (const r of fulls) heads.delete(r);
      known = { fulls, heads: [...heads], firsts: [...new Set(fulls.map((r) => r[0]))].join("") };
    }
  }
  byChar.set(ch, known);
  return known;
}

/** Readings of one text, or null when it holds no Chinese character. */
export function fieldReadings(text: string): FieldReadings | null {
  const chars = Array.from(text);
  const readings = chars.map(readingsOfChar);
  return readings.some((r) => r !== null) ? { chars, readings } : null;
}

/** The texts a search looks into, in the order hits are reported: content, tags, summary, contextDesc, sourceApp. */
export function searchedTexts(f: Fragment): string[] {
  return [f.content ?? "", ...(f.tags ?? []), f.summary ?? "", f.contextDesc ?? "", f.sourceApp ?? ""];
}

/**
 * The letters a query spells for the pinyin rule, lower case without spaces; null when the query
 * is not Latin letters and spaces, or is a single letter (which would hit nearly every long line).
 */
export function pinyinQuery(query: string): string | null {
  const q = query.trim();
  if (!/^[A-Za-z ]+$/.test(q)) return null;
  const letters = q.replace(/ /g, "").toLowerCase();
  return letters.length >= 2 ? letters : null;
}

/** The run of characters [start, end) the letters spell, or null. */
export function matchReadings(field: FieldReadings, letters: string): [number, number] | null {
  const { readings } = field;
  const n = readings.length;
  // Fails already seen for (character, query position): keeps polyphonic branching linear.
  let failed: Set<number> | null = null;

  const extend = (j: number, p: number): number => {
    const r = j < n ? readings[j] : null;
    if (!r || !r.firsts.includes(letters[p])) return -1;
    const key = j * (letters.length + 1) + p;
    if (failed?.has(key)) return -1;
    const rest = letters.length - p;
    for (const piece of r.fulls) {
      if (letters.startsWith(piece, p)) {
        if (piece.length === rest) return j + 1;
        const end = extend(j + 1, p + piece.length);
        if (end >= 0) return end;
      } else if (piece.length > rest && piece.startsWith(letters.slice(p))) {
        return j + 1; // the last syllable, typed only in part
      }
    }
    for (const piece of r.heads) {
      if (!letters.startsWith(piece, p)) continue;
      if (piece.length === rest) return j + 1;
      const end = extend(j + 1, p + piece.length);
      if (end >= 0) return end;
    }
    (failed ??= new Set()).add(key);
    return -1;
  };

  for (let start = 0; start < n; start++) {
    const end = extend(start, 0);
    if (end >= 0) return [start, end];
  }
  return null;
}

// Readings per fragment, renewed when a searched text changes.

interface Entry {
  sources: string[];
  fields: (FieldReadings | null)[];
}

const byFragment = new Map<string, Entry>();

const sameTexts = (a: string[], b: string[]) => a.length === b.length && a.every((t, i) => t === b[i]);

/** The readings of each searched text of a fragment (null where a text has no Chinese). */
export function readingsOf(f: Fragment): (FieldReadings | null)[] {
  const sources = searchedTexts(f);
  const entry = byFragment.get(f.id);
  if (entry && sameTexts(entry.sources, sources)) return entry.fields;
  const fields = sources.map(fieldReadings);
  byFragment.set(f.id, { sources, fields });
  return fields;
}

/** Builds what is missing or stale for the list and forgets fragments that left it. */
export function warmReadings(list: readonly Fragment[] = fragments): void {
  const ids = new Set<string>();
  for (const f of list) {
    ids.add(f.id);
    readingsOf(f);
  }
  for (const id of byFragment.keys()) if (!ids.has(id)) byFragment.delete(id);
}

export const WARM_DELAY_MS = 250;

/** Keeps the readings of `fragments` ready as the collections change (Main page, once). */
export function installSearchReadings(): () => void {
  let timer: unknown;
  const schedule = () => {
    if (timer !== undefined) return;
    timer = env.setTimeout(() => {
      timer = undefined;
      warmReadings();
    }, WARM_DELAY_MS);
  };
  const off = subscribeCollections(schedule);
  schedule();
  return () => {
    off();
    if (timer !== undefined) env.clearTimeout(timer);
  };
}

/** Forgets every reading (tests and benchmarks). */
export function resetReadings(): void {
  byFragment.clear();
  byChar.clear();
}
