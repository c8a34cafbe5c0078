// Reading a few records out of the JSON text of a long list without parsing the rest.
//
// A finished capture needs one record of a list of up to 2000. Parsing the whole answer each time
// made thousands of short-lived strings per capture, more with every fragment the list gained, and
// the web process kept more memory with them. Here only the wanted records are parsed.

const QUOTE = 34;
const BACKSLASH = 92;
const COMMA = 44;
const COLON = 58;
const OPEN_BRACKET = 91;
const CLOSE_BRACKET = 93;
const OPEN_BRACE = 123;
const CLOSE_BRACE = 125;

const isSpace = (code: number) => code === 32 || code === 10 || code === 13 || code === 9;

function skipSpace(text: string, at: number): number {
  while (at < text.length && isSpace(text.charCodeAt(at))) at++;
  return at;
}

/** Index of the quote closing the string opened at `open`, or -1. */
function stringEnd(text: string, open: number): number {
  let at = open;
  for (;;) {
    at = text.indexOf('"', at + 1);
    if (at < 0) return -1;
    let backslashes = 0;
    while (text.charCodeAt(at - 1 - backslashes) === BACKSLASH) backslashes++;
    if (backslashes % 2 === 0) return at;
  }
}

/**
 * The records of a JSON array of records whose top-level `id` is one of `ids`, parsed one by one.
 * Null when the text is not laid out as expected (not an array, an id written with escapes, a
 * wanted id missing): the caller then parses the whole text, so the answer is the same either way.
 */
export function pickRecords<T extends { id: string }>(text: string, ids: readonly string[]): Map<string, T> | null {
  const wanted = ids.map((id) => JSON.stringify(id));
  const picked = new Map<string, T>();
  let at = skipSpace(text, 0);
  if (text.charCodeAt(at) !== OPEN_BRACKET) return null;
  at++;
  let depth = 0;
  let start = -1;
  let match = -1;
  for (; at < text.length; at++) {
    const code = text.charCodeAt(at);
    if (code === QUOTE) {
      const end = stringEnd(text, at);
      if (end < 0) return null;
      if (depth === 1 && text.startsWith('"id"', at)) {
        const colon = skipSpace(text, end + 1);
        if (text.charCodeAt(colon) === COLON) {
          const value = skipSpace(text, colon + 1);
          const found = wanted.findIndex((needle) => text.startsWith(needle, value));
          if (found >= 0) {
            const after = skipSpace(text, value + wanted[found].length);
            const next = text.charCodeAt(after);
            if (next === COMMA || next === CLOSE_BRACE) match = found;
          }
        }
      }
      at = end;
    } else if (code === OPEN_BRACE || code === OPEN_BRACKET) {
      if (depth === 0) {
        start = at;
        match = -1;
      }
      depth++;
    } else if (code === CLOSE_BRACE || code === CLOSE_BRACKET) {
      if (depth === 0) break;
      depth--;
      if (depth === 0 && match >= 0) {
        const record = JSON.parse(text.slice(start, at + 1)) as T;
        if (record && record.id === ids[match]) picked.set(record.id, record);
      }
    }
  }
  if (depth !== 0 || text.charCodeAt(at) !== CLOSE_BRACKET || skipSpace(text, at + 1) !== text.length) return null;
  return ids.every((id) => picked.has(id)) ? picked : null;
}
