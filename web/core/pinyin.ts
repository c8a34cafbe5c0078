// Pinyin readings of the searched fields, kept per fragment, and the pinyin match of a query.
//
// A query of Latin letters (spaces allowed) matches a run of Chinese characters when it spells
// them syllable by syllable, each as a full reading or its initial, the last one possibly cut
// short: `wangfang`, `wang fang`, `wf` and `wangf` all find 王芳. Every reading of a polyphonic
// character counts (重庆 is `chongqing` as well as `zhongqing`).
//
// The dictionary is large, so it is loaded the first time a search view opens (searchReady,
// whenSearchReady, useSearchReady in react.ts), not at start; until then no text has readings.
//
// Views may use: useSearchReady (react.ts) before calling `searchFragments` / `searchHits` in text.ts.

import { env } from "./env";
import { fragments } from "./collections";
import { createSignal } from "./signal";
import { subscribeCollections } from "./notifications";
import type { Fragment } from "./recordTypes";

interface CharReadings {
  /** Toneless readings, ü written v. */
  fulls: string[];
  /** First letters and the two-letter initials zh, ch, sh, none equal to a full reading. */
  heads: string[];
  /** Bit (letter − a) set for every letter a reading starts with: a quick first test. */
  firsts: number;
}

/** One searched text: its characters and, for each Chinese one, its readings. */
export interface FieldReadings {
  chars: string[];
  readings: (CharReadings | null)[];
  /** Per character, the `firsts` bits of its readings (0 for a character without any). */
  firsts: Uint32Array;
}

const letterBit = (code: number) => 1 << (code - 97);

const HAN = /\p{Script=Han}/u;
/** Joins the searched texts of a fragment; being no Chinese character, it breaks every run. */
const SEPARATOR = "\n";
const SYLLABLE = /^[a-z]+$/;
const byChar = new Map<string, CharReadings | null>();

type Dictionary = typeof import("pinyin-pro").pinyin;
let dictionary: Dictionary | null = null;
let loading: Promise<void> | null = null;

/** Loads the reading dictionary once; later calls answer the same promise. */
export function loadDictionary(): Promise<void> {
  loading ??= import("pinyin-pro").then(
    (module) => {
      dictionary = module.pinyin;
    },
    (failure: unknown) => {
      loading = null; // tried again next time
      throw failure;
    },
  );
  return loading;
}

function readingsOfChar(ch: string): CharReadings | null {
  let known = byChar.get(ch);
  if (known !== undefined) return known;
  if (!dictionary) return null;
  known = null;
  if (HAN.test(ch)) {
    const fulls = [...new Set(dictionary(ch, { multiple: true, type: "array", toneType: "none", v: true }))].filter((r) =>
      SYLLABLE.test(r),
    );
    if (fulls.length > 0) {
      const heads = new Set<string>();
      for (const r of fulls) {
        heads.add(r[0]);
        if (/^[zcs]h/.test(r)) heads.add(r.slice(0, 2));
      }
      for (const r of fulls) heads.delete(r);
      known = { fulls, heads: [...heads], firsts: fulls.reduce((bits, r) => bits | letterBit(r.charCodeAt(0)), 0) };
    }
  }
  byChar.set(ch, known);
  return known;
}

/** Readings of one text, or null when it holds no Chinese character. */
export function fieldReadings(text: string): FieldReadings | null {
  const chars = Array.from(text);
  const readings = chars.map(readingsOfChar);
  if (readings.every((r) => r === null)) return null;
  return { chars, readings, firsts: Uint32Array.from(readings, (r) => r?.firsts ?? 0) };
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

/** A query's letters with the bit of each, computed once per search rather than once per field. */
export interface PreparedLetters {
  letters: string;
  bits: number[];
}

export function prepareLetters(letters: string): PreparedLetters {
  return { letters, bits: Array.from(letters, (ch) => letterBit(ch.charCodeAt(0))) };
}

// Fails already seen for (character, query position) in the current match, marked with the
// match's generation: keeps polyphonic branching linear without allocating per field.
let failedAt = new Uint32Array(1024);
let generation = 0;

/** The run of characters [start, end) the letters spell, or null. */
export function matchReadings(field: FieldReadings, query: string | PreparedLetters): [number, number] | null {
  const { letters, bits } = typeof query === "string" ? prepareLetters(query) : query;
  const { readings, firsts } = field;
  const n = readings.length;
  const width = letters.length + 1;
  if (failedAt.length < n * width) failedAt = new Uint32Array(n * width * 2);
  if (++generation === 0xffffffff) {
    failedAt.fill(0);
    generation = 1;
  }

  const extend = (j: number, p: number): number => {
    if (j >= n || (firsts[j] & bits[p]) === 0) return -1;
    const key = j * width + p;
    if (failedAt[key] === generation) return -1;
    const r = readings[j]!;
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
    failedAt[key] = generation;
    return -1;
  };

  const first = bits[0];
  for (let start = 0; start < n; start++) {
    if ((firsts[start] & first) === 0) continue;
    const end = extend(start, 0);
    if (end >= 0) return [start, end];
  }
  return null;
}

// Readings per fragment, renewed when a searched text changes.

interface Entry {
  sources: string[];
  /** All searched texts end to end, a character without readings between two, so no run spans two. */
  joined: FieldReadings | null;
}

const byFragment = new Map<string, Entry>();

/** Whether the entry was built from the fragment's present texts (no allocation: runs per keystroke). */
function isCurrent(entry: Entry, f: Fragment): boolean {
  const s = entry.sources;
  const tags = f.tags ?? [];
  if (s.length !== tags.length + 4 || s[0] !== (f.content ?? "")) return false;
  for (let i = 0; i < tags.length; i++) if (s[1 + i] !== tags[i]) return false;
  const k = tags.length + 1;
  return s[k] === (f.summary ?? "") && s[k + 1] === (f.contextDesc ?? "") && s[k + 2] === (f.sourceApp ?? "");
}

function entryOf(f: Fragment): Entry {
  const entry = byFragment.get(f.id);
  if (entry && isCurrent(entry, f)) return entry;
  const sources = searchedTexts(f);
  const joined = fieldReadings(sources.join(SEPARATOR));
  const fresh = { sources, joined };
  byFragment.set(f.id, fresh);
  return fresh;
}

/** The readings of a fragment's searched texts, joined (null when none holds Chinese). */
export function readingsOf(f: Fragment): FieldReadings | null {
  return entryOf(f).joined;
}

/** The stretch of the fragment's texts (the first in search order) that the letters spell, or null. */
export function pinyinStretch(f: Fragment, query: PreparedLetters): string | null {
  const joined = entryOf(f).joined;
  const run = joined && matchReadings(joined, query);
  return run ? joined.chars.slice(run[0], run[1]).join("") : null;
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

/** Keeps the readings of `fragments` ready as the collections change. */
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

// Search readiness: the dictionary loaded and the readings kept up to date from then on.

let ready = false;
let preparing: Promise<void> | null = null;
let stopUpkeep: (() => void) | null = null;
const readyChanged = createSignal();

export function searchReady(): boolean {
  return ready;
}

export function subscribeSearchReady(listener: () => void): () => void {
  return readyChanged.subscribe(listener);
}

/** Starts loading what the search needs (once); resolves when searches find pinyin hits. */
export function whenSearchReady(): Promise<void> {
  // Without the dictionary (its code could not be fetched) searches go on with direct hits only.
  preparing ??= loadDictionary().catch(() => undefined).then(() => {
    stopUpkeep = installSearchReadings();
    ready = true;
    readyChanged.notify();
  });
  return preparing;
}

/** Forgets every reading (tests and benchmarks). */
export function resetReadings(): void {
  byFragment.clear();
  byChar.clear();
}

/** Forgets the readings and that the search was made ready; the dictionary stays loaded (tests). */
export function resetSearch(): void {
  stopUpkeep?.();
  stopUpkeep = null;
  ready = false;
  preparing = null;
  resetReadings();
}
