// Records as the service sends them, the nine in-memory collections and the change notifications.
//
// Views may use: the record types; read the collections (`fragments`, `topics`, `folders`,
// `entities`, `entityHistories`, `digest`, `insights`, `ledger`, `memos`) when they draw;
// `subscribeFragments`; the event names HYDRATED_EVENT / SYNC_STATE_EVENT / SYNC_NOW_EVENT /
// CAPTURE_EVENT / OPEN_OUTBOX_EVENT; `isPlaceholder`; `topicDisplayName`; `appendMemo` / `removeMemo`,
// `applyFragmentFields`, `applyDigestAnswer`, `setDigestSubscribed` and `removeInsight` for the
// local edits views are allowed (memo created/done, correction answered, and what the service
// recorded of a digest answer, a delivery change or an insight rejection).
// React views should prefer the hooks in react.ts. Views never write a collection any other way.

export interface DeepAnalysis {
  title: string;
  nature: string;
  style: string;
  memoSuppressed: boolean;
}

export interface Fragment {
  id: string;
  clientId?: string | null;
  content: string;
  contentHash: string;
  mediaType: string;
  capturedAt: string;
  ingestedAt: string;
  channel: string;
  sourceApp?: string | null;
  isTruncated: boolean;
  originalLength?: number | null;
  state: string;
  summary?: string | null;
  formatted?: string | null;
  title?: string | null;
  category?: string | null;
  categoryRaw?: string | null;
  tags: string[];
  entityRefs: string[];
  contextDesc?: string | null;
  mergeGroupId?: string | null;
  processLocation: string;
  modelVersion?: string | null;
  promptVersion?: string | null;
  aiGenerated: boolean;
  deep?: DeepAnalysis | null;
}

export interface BriefSentence {
  text: string;
  fragIds: string[];
}

export interface BriefGroup {
  name: string;
  fragIds: string[];
}

export interface TopicBrief {
  sentences: BriefSentence[];
  groups?: BriefGroup[] | null;
  groupsSource?: string | null;
}

export type TopicEventType = "born" | "merged" | "split" | "died" | "renamed";

export interface TopicEvent {
  type: TopicEventType | string;
  at: string;
  prevName?: string | null;
  newName?: string | null;
  movedCount?: number | null;
  relatedTopicIds: string[];
  undoable?: boolean | null;
}

export interface Topic {
  id: string;
  name: string;
  displayName?: string | null;
  nameUserEdited?: boolean | null;
  memberCount: number;
  peakCount?: number | null;
  lastActiveAt: string;
  mountedFolderId?: string | null;
  namingBasis: string[];
  brief?: TopicBrief | null;
  events: TopicEvent[];
}

export interface Folder {
  id: string;
  depth: number;
  parentId?: string | null;
  displayName: string;
  usageScore: number;
  orderIndex: number;
  recursiveCount: number;
  topicNames?: string[] | null;
}

export interface MergeCandidate {
  name: string;
  fragCount: number;
  [extra: string]: unknown;
}

export interface Entity {
  id: string;
  displayName: string;
  type: "person" | "project" | "item" | "concept" | string;
  mentionCount: number;
  lastMentionAt: string;
  aliases: string[];
  pendingMergeCandidates: MergeCandidate[];
}

export interface HistoryGap {
  start: string;
  end: string;
  userTotalRecords: number;
}

export interface OverviewSentence {
  text: string;
  sourceFragIds: string[];
}

export interface HistoryPhase {
  title: string;
  start: string;
  end: string;
  overviewSentences: OverviewSentence[];
}

export interface EntityHistory {
  gaps: HistoryGap[];
  phases: HistoryPhase[];
  generatedAt: string;
  modelVersion: string;
  nextRefreshWhen: string;
}

export interface MoodCoord {
  v: number;
  a: number;
  confidence: number;
}

export interface DigestEntry {
  /** Names the entry in a response; a service without responses leaves it out. */
  id?: string | null;
  title: string;
  body: string;
  sourceFragIds: string[];
  responseOptions: string[];
  consumed: boolean;
  currentResponse?: string | null;
}

export interface Digest {
  id: string;
  periodStart: string;
  periodEnd: string;
  statsSummary: { total: number; byCategory: Record<string, number>; freshCount: number };
  moodCoord?: MoodCoord | null;
  unsubscribeActionId: string;
  /** False once the user stopped the weekly digest; absent from a service that cannot stop it. */
  subscribed?: boolean | null;
  entries: DigestEntry[];
}

export interface Insight {
  id: string;
  body: string;
  sourceFragIds: string[];
  compareWindow: { start: string; end: string };
}

export interface Memo {
  id: string;
  fragmentId?: string | null;
  at?: string | null;
  what: string;
}

export interface LedgerTask {
  task: string;
  cost: number;
}

export interface Ledger {
  period: string;
  byTask: LedgerTask[];
  limit: number;
  throttled: boolean;
  lastBatchLog: string;
}

export interface Reminder {
  fragmentId: string;
  at?: string | null;
  what?: string | null;
  confidence: string;
}

// Account answers (not kept in collections).

export interface Identity {
  kind: "phone" | "email";
  value: string;
  masked: string;
}

export interface Account {
  userId: string;
  createdAt: string;
  fragmentCount: number;
  hasPassword: boolean;
  idents: Identity[];
}

export interface LoginSession {
  id: string;
  deviceName?: string | null;
  current: boolean;
  lastSeenAt: string;
}

export interface ExportFile {
  filename: string;
  content: string;
}

// The nine collections. Long-lived: replaced in place, never swapped.

export const fragments: Fragment[] = [];
export const topics: Topic[] = [];
export const folders: Folder[] = [];
export const entities: Entity[] = [];
export const entityHistories: Record<string, EntityHistory> = {};
export const digest: Digest = emptyDigest();
export const insights: Insight[] = [];
export const ledger: Ledger = emptyLedger();
export const memos: Memo[] = [];

export function emptyDigest(): Digest {
  return {
    id: "",
    periodStart: "",
    periodEnd: "",
    statsSummary: { total: 0, byCategory: {}, freshCount: 0 },
    moodCoord: { v: 0.5, a: 0.5, confidence: 0 },
    unsubscribeActionId: "",
    entries: [],
  };
}

export function emptyLedger(): Ledger {
  return { period: "", byTask: [], limit: 1, throttled: false, lastBatchLog: "" };
}

/** Empties a list and refills it with `items`, keeping the container. */
export function replaceList<T>(list: T[], items: readonly T[]): void {
  list.length = 0;
  for (const item of items) list.push(item);
}

/** Copies the fields `source` carries over `target`; fields it lacks keep their value. */
export function copyFields<T extends object>(target: T, source: Partial<T> | null | undefined): void {
  if (!source || typeof source !== "object") return;
  for (const [key, value] of Object.entries(source)) {
    if (value !== undefined) (target as Record<string, unknown>)[key] = value;
  }
}

/** Restores every collection to its initial value (tests, and nothing else). */
export function resetCollections(): void {
  for (const list of [fragments, topics, folders, entities, insights, memos] as unknown[][]) list.length = 0;
  for (const key of Object.keys(entityHistories)) delete entityHistories[key];
  for (const key of Object.keys(digest)) delete (digest as unknown as Record<string, unknown>)[key];
  Object.assign(digest, emptyDigest());
  for (const key of Object.keys(ledger)) delete (ledger as unknown as Record<string, unknown>)[key];
  Object.assign(ledger, emptyLedger());
  currentAskValue = null;
  lastStatus = { kind: "ok", ask: null };
  subscribers.length = 0;
}

export const PLACEHOLDER_PREFIX = "local-";

export function isPlaceholder(id: string): boolean {
  return id.startsWith(PLACEHOLDER_PREFIX);
}

/** A topic shows its displayName when that is not empty, otherwise its name. */
export function topicDisplayName(topic: Pick<Topic, "name" | "displayName">): string {
  return topic.displayName ? topic.displayName : topic.name;
}

/** Local edit: a memo the service returned. */
export function appendMemo(memo: Memo): void {
  memos.push(memo);
  notifyCollections();
}

/** Local edit: a memo finished by the user (send `deleteMemo` afterwards). */
export function removeMemo(id: string): void {
  const at = memos.findIndex((m) => m.id === id);
  if (at >= 0) memos.splice(at, 1);
  notifyCollections();
}

/** Local edit: an answer the service recorded for an entry of the current digest. */
export function applyDigestAnswer(entryId: string, response: string): void {
  const entry = digest.entries.find((e) => e.id === entryId);
  if (!entry) return;
  entry.consumed = true;
  entry.currentResponse = response;
  notifyCollections();
}

/** Local edit: the weekly digest stopped or started on the service. */
export function setDigestSubscribed(subscribed: boolean): void {
  digest.subscribed = subscribed;
  notifyCollections();
}

/** Local edit: an insight the service recorded as rejected. */
export function removeInsight(id: string): void {
  const at = insights.findIndex((i) => i.id === id);
  if (at >= 0) insights.splice(at, 1);
  notifyCollections();
}

/** Local edit: the fields of a returned fragment (e.g. a correction's answer) copied over the shown record. */
export function applyFragmentFields(target: Fragment, returned: Partial<Fragment>): void {
  copyFields(target, returned);
  notifyFragments({ kind: "ok" });
}

// Notifications.

export const HYDRATED_EVENT = "zorv:hydrated";
export const SYNC_STATE_EVENT = "zorv:sync-state";
export const SYNC_NOW_EVENT = "zorv:sync-now";
export const CAPTURE_EVENT = "zorv:capture";
/** In-page event (no detail) that opens the Outbox view: the stream's status line, the Settings view's sync row. */
export const OPEN_OUTBOX_EVENT = "zorv:open-outbox";

/** The reminder ask now offered (chosen by the poller). */
export interface ReminderAsk {
  fragmentId: string;
  at?: string | null;
  what: string;
}

/**
 * What the fragment subscription delivers. `unsaved` is this client's own addition: while some of
 * the current account's captures live only in this page's memory because the store refused them,
 * every status carries that count, so the warning stays up beside whatever else the status says
 * until they are delivered or stored (they are submitted like any other).
 */
export type OutboxStatus = (
  | { kind: "ok"; ask?: ReminderAsk | null }
  | { kind: "no-auth"; pending: number }
  | { kind: "sync-fail"; pending: number }
) & { unsaved?: number };

export type FragmentSubscriber = (status: OutboxStatus, snapshot: Fragment[]) => void;

const subscribers: FragmentSubscriber[] = [];
let currentAskValue: ReminderAsk | null = null;
let lastStatus: OutboxStatus = { kind: "ok", ask: null };
let unsavedCount: () => number = () => 0;

export function currentAsk(): ReminderAsk | null {
  return currentAskValue;
}

/** Owned by the poller. */
export function setCurrentAsk(ask: ReminderAsk | null): void {
  currentAskValue = ask;
}

/** Owned by the Outbox: how many current-account captures exist only in memory. */
export function setUnsavedCounter(counter: () => number): void {
  unsavedCount = counter;
}

export function subscribeFragments(callback: FragmentSubscriber): () => void {
  const entry: FragmentSubscriber = (s, f) => callback(s, f);
  subscribers.push(entry);
  return () => {
    const at = subscribers.indexOf(entry);
    if (at >= 0) subscribers.splice(at, 1);
  };
}

export function notifyFragments(status: OutboxStatus): void {
  let delivered: OutboxStatus = status;
  if (status.kind === "ok" && !("ask" in status)) delivered = { ...status, ask: currentAskValue };
  const { unsaved: _stale, ...plain } = delivered;
  const unsaved = unsavedCount();
  delivered = unsaved > 0 ? { ...plain, unsaved } : plain;
  lastStatus = delivered;
  for (const callback of subscribers.slice()) callback(delivered, fragments.slice());
  notifyCollections();
}

/** The last status delivered by `notifyFragments`. */
export function lastOutboxStatus(): OutboxStatus {
  return lastStatus;
}

// A counter that moves on every change of any collection, for hooks that re-draw on it.
let version = 0;
const versionListeners = new Set<() => void>();

export function collectionsVersion(): number {
  return version;
}

export function subscribeCollections(listener: () => void): () => void {
  versionListeners.add(listener);
  return () => versionListeners.delete(listener);
}

/** Announces that some collection changed (fragment notifications, hydration, local edits). */
export function notifyCollections(): void {
  version++;
  for (const listener of [...versionListeners]) listener();
}
