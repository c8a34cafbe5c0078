// The search field's placeholder types and erases three phrases in turn.
export const PLACEHOLDER_PHRASES = ["只记得一句大概…", "那句话是哪天存的？", "搜个关键词试试…"];

export interface Typewriter {
  phrase: number;
  shown: number;
  direction: 1 | -1;
}

export const TYPEWRITER_START: Typewriter = { phrase: 0, shown: 0, direction: 1 };

/** One step: the new state and how long to wait before the next step, in ms. */
export function typewriterStep(s: Typewriter, phrases: readonly string[] = PLACEHOLDER_PHRASES): { next: Typewriter; delay: number } {
  const shown = s.shown + s.direction;
  const length = Array.from(phrases[s.phrase]).length;
  if (s.direction === 1 && shown >= length) return { next: { ...s, shown: length, direction: -1 }, delay: 1800 };
  if (s.direction === -1 && shown <= 0)
    return { next: { phrase: (s.phrase + 1) % phrases.length, shown: 0, direction: 1 }, delay: 500 };
  return { next: { ...s, shown }, delay: s.direction === 1 ? 50 : 22 };
}

export function placeholderText(s: Typewriter, phrases: readonly string[] = PLACEHOLDER_PHRASES): string {
  return Array.from(phrases[s.phrase]).slice(0, s.shown).join("");
}
