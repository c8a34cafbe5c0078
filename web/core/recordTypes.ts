// Records as the service sends them, and the account answers that are not kept in collections.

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
