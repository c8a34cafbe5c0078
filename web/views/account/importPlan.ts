// The import's pure rules: what the picked files add up to, the words of the preview, and how
// the lines are cut into batches the service takes (at most 500 lines and well under its 1 MiB).
import type { ImportLine, ImportMemo, ImportPreview } from "../../core/importRecords";

export const MAX_BATCH_LINES = 500;
export const MAX_BATCH_BYTES = 800_000;

export type FileResult = { name: string; preview: ImportPreview } | { name: string; error: string };

/** The preview as far as the chosen author goes (the whole file when it names no authors). */
export function previewFor(preview: ImportPreview, author: string | undefined): ImportPreview {
  if (!preview.authors || preview.authors.length < 2 || author === undefined) return preview;
  const lines = preview.lines.filter((l) => l.author === author);
  let earliest: string | null = null, latest: string | null = null;
  for (const l of lines) {
    const day = localDay(l.capturedAt);
    if (!earliest || day < earliest) earliest = day;
    if (!latest || day > latest) latest = day;
  }
  return {
    ...preview, lines, count: lines.length, existing: lines.filter((l) => l.existing).length,
    archived: lines.filter((l) => l.archived).length, earliest, latest,
  };
}

function localDay(iso: string): string {
  const d = new Date(iso);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
}

/** Each file's preview narrowed to the author chosen for it (by position in the results). */
export function chosenResults(results: readonly FileResult[], authors: Readonly<Record<number, string>>): FileResult[] {
  return results.map((r, i) => ("preview" in r ? { name: r.name, preview: previewFor(r.preview, authors[i] ?? r.preview.authors?.[0]?.name) } : r));
}

export interface ImportTotals {
  count: number;
  existing: number;
  archived: number;
  earliest: string | null;
}

export function totalsOf(results: readonly FileResult[]): ImportTotals {
  const t: ImportTotals = { count: 0, existing: 0, archived: 0, earliest: null };
  for (const r of results) {
    if (!("preview" in r)) continue;
    t.count += r.preview.count;
    t.existing += r.preview.existing;
    t.archived += r.preview.archived;
    const e = r.preview.earliest;
    if (e && (!t.earliest || e < t.earliest)) t.earliest = e;
  }
  return t;
}

const grouped = (n: number) => n.toLocaleString("en-US");

/** "找到 1,284 条，最早 2021-03-02，其中 12 条已经在了" */
export function previewLine(t: ImportTotals): string {
  let text = `找到 ${grouped(t.count)} 条`;
  if (t.earliest) text += `，最早 ${t.earliest}`;
  if (t.existing > 0) text += `，其中 ${grouped(t.existing)} 条已经在了`;
  return text;
}

/** The lines still to send: none the account holds, and archived ones only when wanted. */
export function linesToSend(results: readonly FileResult[], includeArchived: boolean): ImportLine[] {
  const out: ImportLine[] = [];
  const seen = new Set<string>();
  for (const r of results) {
    if (!("preview" in r)) continue;
    for (const l of r.preview.lines) {
      if (l.existing || (l.archived && !includeArchived) || seen.has(l.clientId)) continue;
      seen.add(l.clientId);
      out.push(l);
    }
  }
  return out;
}

export function memosToSend(results: readonly FileResult[], sent: readonly ImportLine[]): ImportMemo[] {
  const ids = new Set(sent.map((l) => l.clientId));
  const out: ImportMemo[] = [];
  for (const r of results) {
    if (!("preview" in r)) continue;
    for (const m of r.preview.memos) if (!m.clientId || ids.has(m.clientId)) out.push(m);
  }
  return out;
}

/** What one line weighs in a request body, as the service counts it (UTF-8 bytes of its JSON). */
function weight(line: ImportLine): number {
  return new TextEncoder().encode(JSON.stringify(wireLine(line))).length + 1;
}

/** A line as the batch request carries it: the preview's own marks stay behind. */
export function wireLine(l: ImportLine): ImportLine {
  const { existing: _e, archived: _a, ...rest } = l;
  return rest;
}

export function batchesOf(lines: readonly ImportLine[], maxLines = MAX_BATCH_LINES, maxBytes = MAX_BATCH_BYTES): ImportLine[][] {
  const batches: ImportLine[][] = [];
  let cur: ImportLine[] = [];
  let bytes = 0;
  for (const line of lines) {
    const w = weight(line);
    if (cur.length > 0 && (cur.length >= maxLines || bytes + w > maxBytes)) {
      batches.push(cur);
      cur = [];
      bytes = 0;
    }
    cur.push(wireLine(line));
    bytes += w;
  }
  if (cur.length > 0) batches.push(cur);
  return batches;
}

/** The accept list of the file picker. */
export const IMPORT_ACCEPT = ".md,.markdown,.txt,.zip,.json,.html,.htm,.db,.sqlite,.sqlite3";
