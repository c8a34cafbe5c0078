// The download name of an export. It comes from the service, so it is cleaned before the browser
// sees it: no folders, no control or direction-changing characters, no hidden (dot) name, a
// bounded length, and a fixed name when nothing usable is left.

export type ExportFormat = "markdown" | "json";

export const MAX_EXPORT_NAME = 120;
const MAX_EXTENSION = 12;

export function fallbackExportName(format: ExportFormat): string {
  return format === "json" ? "mirelle-export.json" : "mirelle-export.md";
}

// C0, DEL, C1 and the bidirectional embeddings, overrides and isolates.
const UNSAFE_CHARS = /[\u0000-\u001f\u007f-\u009f\u202a-\u202e\u2066-\u2069]/g;

export function cleanExportName(name: unknown, format: ExportFormat): string {
  const text = typeof name === "string" ? name : "";
  const last = text.split(/[/\\]/).pop() ?? "";
  let clean = last.replace(UNSAFE_CHARS, "").trim().replace(/^[.\s]+/, "");
  const chars = Array.from(clean);
  if (chars.length > MAX_EXPORT_NAME) {
    const dot = clean.lastIndexOf(".");
    const ext = dot > 0 ? Array.from(clean.slice(dot)) : [];
    const keep = ext.length > 0 && ext.length <= MAX_EXTENSION ? ext : [];
    const stem = keep.length ? Array.from(clean.slice(0, dot)) : chars;
    clean = stem.slice(0, MAX_EXPORT_NAME - keep.length).join("").trimEnd() + keep.join("");
  }
  return clean || fallbackExportName(format);
}
