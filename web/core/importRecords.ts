// What the service reads out of one import file, and what a batch of imported lines carries.

export interface ImportLine {
  clientId: string;
  content: string;
  capturedAt: string;
  tags: string[];
  category?: string;
  sourceApp?: string;
  /** The source had it archived (memos, Mirelle's JSON). */
  archived?: boolean;
  /** The account already holds it: importing it again adds nothing. */
  existing?: boolean;
  /** Full length of a line that travels shortened. */
  originalLength?: number;
  /** The source named only the day; the same words that day are the same line. */
  dayOnly?: boolean;
  /** Who wrote it, in a source several people write into (a memos server). */
  author?: string;
}

export interface ImportMemo {
  what: string;
  at: string | null;
  /** The line the reminder was made from. */
  clientId?: string;
}

export interface ImportPreview {
  file: string;
  kind: string;
  count: number;
  existing: number;
  archived: number;
  /** Local days, YYYY-MM-DD. */
  earliest: string | null;
  latest: string | null;
  lines: ImportLine[];
  memos: ImportMemo[];
  /** Present when the file holds several people's lines, the one with most first. */
  authors?: { name: string; count: number }[];
}

export interface ImportBatchAnswer {
  added: number;
  existing: number;
}
