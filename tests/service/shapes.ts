// The record shapes the client relies on (web/core/recordTypes.ts): every field the client reads, with
// its type; fields the client treats as optional may be absent or null, but when present they
// must have their type too. Fields the client does not know are allowed.
import { expect } from "vitest";

type Leaf = "string" | "number" | "boolean" | "timestamp" | "date" | "strings" | "counts" | "object";
type Field = Leaf | `${Leaf}?` | Shape | [Shape] | Maybe;
export interface Shape {
  readonly [key: string]: Field;
}

/** A nested record or list of records the client treats as optional. */
class Maybe {
  constructor(readonly inner: Shape | [Shape]) {}
}
export const maybe = (inner: Shape | [Shape]): Maybe => new Maybe(inner);

const TIMESTAMP = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/;
const DATE = /^\d{4}-\d{2}-\d{2}$/;

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const show = (v: unknown): string => (v === undefined ? "missing" : JSON.stringify(v)?.slice(0, 80) ?? String(v));

function leafFault(v: unknown, leaf: Leaf): string | null {
  switch (leaf) {
    case "string":
      return typeof v === "string" ? null : "a string";
    case "number":
      return typeof v === "number" && Number.isFinite(v) ? null : "a finite number";
    case "boolean":
      return typeof v === "boolean" ? null : "true or false";
    case "timestamp":
      return typeof v === "string" && TIMESTAMP.test(v) && !Number.isNaN(Date.parse(v)) ? null : "a UTC timestamp with milliseconds";
    case "date":
      return typeof v === "string" && DATE.test(v) && !Number.isNaN(Date.parse(v)) ? null : "a date YYYY-MM-DD";
    case "strings":
      return Array.isArray(v) && v.every((s) => typeof s === "string") ? null : "a list of strings";
    case "counts":
      return isRecord(v) && Object.values(v).every((n) => typeof n === "number" && Number.isFinite(n)) ? null : "a map of numbers";
    case "object":
      return isRecord(v) ? null : "an object";
  }
}

/** Every way `value` differs from `shape`, one line each ("where.field: expected …, got …"). */
export function shapeFaults(value: unknown, shape: Shape | [Shape], where = "record"): string[] {
  if (Array.isArray(shape)) {
    if (!Array.isArray(value)) return [`${where}: expected a list, got ${show(value)}`];
    return value.flatMap((item, i) => shapeFaults(item, shape[0], `${where}[${i}]`));
  }
  if (!isRecord(value)) return [`${where}: expected a record, got ${show(value)}`];
  return Object.entries(shape).flatMap(([key, field]) => {
    const v = value[key];
    const at = `${where}.${key}`;
    if (field instanceof Maybe) return v === undefined || v === null ? [] : shapeFaults(v, field.inner, at);
    if (typeof field === "object") return shapeFaults(v, field, at);
    const optional = field.endsWith("?");
    if (optional && (v === undefined || v === null)) return [];
    const expected = leafFault(v, (optional ? field.slice(0, -1) : field) as Leaf);
    return expected ? [`${at}: expected ${expected}, got ${show(v)}`] : [];
  });
}

export function expectShape(value: unknown, shape: Shape | [Shape], where = "record"): void {
  expect(shapeFaults(value, shape, where), `${where} has the shape the client reads`).toEqual([]);
}

/** A list of records that must hold at least one, each with the shape: an empty list proves nothing. */
export function expectShapes(list: unknown, shape: Shape, where: string): void {
  expect(Array.isArray(list) && list.length > 0, `${where} is a list with at least one record`).toBe(true);
  expectShape(list, [shape], where);
}

export const FRAGMENT: Shape = {
  id: "string", content: "string", contentHash: "string", mediaType: "string", capturedAt: "timestamp",
  ingestedAt: "timestamp", channel: "string", isTruncated: "boolean", state: "string", tags: "strings",
  entityRefs: "strings", processLocation: "string", aiGenerated: "boolean",
  clientId: "string?", sourceApp: "string?", originalLength: "number?", summary: "string?", formatted: "string?",
  title: "string?", category: "string?", categoryRaw: "string?", contextDesc: "string?", mergeGroupId: "string?",
  modelVersion: "string?", promptVersion: "string?",
  deep: maybe({ title: "string", nature: "string", style: "string", memoSuppressed: "boolean" }),
};
export const BRIEF: Shape = {
  sentences: [{ text: "string", fragIds: "strings" }],
  groups: maybe([{ name: "string", fragIds: "strings" }]), groupsSource: "string?",
};
export const TOPIC: Shape = {
  id: "string", name: "string", memberCount: "number", lastActiveAt: "timestamp", namingBasis: "strings",
  displayName: "string?", nameUserEdited: "boolean?", peakCount: "number?", mountedFolderId: "string?",
  brief: maybe(BRIEF),
  events: [{
    type: "string", at: "timestamp", relatedTopicIds: "strings",
    prevName: "string?", newName: "string?", movedCount: "number?", undoable: "boolean?",
  }],
};
export const FOLDER: Shape = {
  id: "string", depth: "number", displayName: "string", usageScore: "number", orderIndex: "number", recursiveCount: "number",
  parentId: "string?", topicNames: "strings?",
};
export const ENTITY: Shape = {
  id: "string", displayName: "string", type: "string", mentionCount: "number", lastMentionAt: "timestamp",
  aliases: "strings", pendingMergeCandidates: [{ name: "string", fragCount: "number" }],
};
export const HISTORY: Shape = {
  gaps: [{ start: "date", end: "date", userTotalRecords: "number" }],
  phases: [{ title: "string", start: "date", end: "date", overviewSentences: [{ text: "string", sourceFragIds: "strings" }] }],
  generatedAt: "timestamp", modelVersion: "string", nextRefreshWhen: "string",
};
export const DIGEST: Shape = {
  id: "string", periodStart: "date", periodEnd: "date",
  statsSummary: { total: "number", byCategory: "counts", freshCount: "number" },
  moodCoord: maybe({ v: "number", a: "number", confidence: "number" }),
  unsubscribeActionId: "string", subscribed: "boolean?",
  entries: [{
    title: "string", body: "string", sourceFragIds: "strings", responseOptions: "strings", consumed: "boolean",
    id: "string?", currentResponse: "string?",
  }],
};
export const INSIGHT: Shape = { id: "string", body: "string", sourceFragIds: "strings", compareWindow: { start: "date", end: "date" } };
export const LEDGER: Shape = { period: "string", byTask: [{ task: "string", cost: "number" }], limit: "number", throttled: "boolean", lastBatchLog: "string" };
export const MEMO: Shape = { id: "string", what: "string", fragmentId: "string?", at: "string?" };
export const REMINDER: Shape = { fragmentId: "string", confidence: "string", at: "string?", what: "string?" };
export const ACCOUNT: Shape = {
  userId: "string", createdAt: "timestamp", fragmentCount: "number", hasPassword: "boolean",
  idents: [{ kind: "string", value: "string", masked: "string" }],
};
export const SESSION: Shape = { id: "string", current: "boolean", lastSeenAt: "timestamp", deviceName: "string?" };
