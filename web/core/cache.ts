// The local copy of the nine collections, one JSON record per account.
//
// Views use nothing here directly; the sync engine saves, the Main page boot loads.

import { getAccountLabel } from "./credentials";
import { firePageEvent, nowIso, readKey, writeKey } from "./env";
import { copyFields, digest, entities, entityHistories, folders, fragments, insights, isPlaceholder, ledger, memos, replaceList, topics } from "./collections";
import { notifyCollections } from "./notifications";
import type { Digest, Entity, EntityHistory, Folder, Fragment, Insight, Ledger, Memo, Topic } from "./recordTypes";
import { PageEvent } from "./events";

export const CACHE_PREFIX = "zorv.cache.v1";
/** Fragments kept by the reduced record written when the full one does not fit. */
export const REDUCED_FRAGMENTS = 800;

export interface CacheRecord {
  savedAt: string;
  fragments: Fragment[];
  topics?: Topic[];
  folders?: Folder[];
  entities?: Entity[];
  entityHistories?: Record<string, EntityHistory>;
  digest?: Partial<Digest>;
  insights?: Insight[];
  ledger?: Partial<Ledger>;
  memos?: Memo[];
}

/** Computed anew each time, so every account has its own copy. */
export function cacheKey(): string {
  return `${CACHE_PREFIX}:${getAccountLabel()}`;
}

export function buildCacheRecord(savedAt: string): CacheRecord {
  return {
    savedAt,
    fragments: fragments.filter((f) => !isPlaceholder(f.id)),
    topics,
    folders,
    entities,
    entityHistories,
    digest,
    insights,
    ledger,
    memos,
  };
}

export function reducedCacheRecord(full: CacheRecord): CacheRecord {
  return {
    savedAt: full.savedAt,
    fragments: full.fragments.slice(0, REDUCED_FRAGMENTS),
    topics: full.topics,
    folders: full.folders,
    entities: [],
    entityHistories: {},
    digest: full.digest,
    insights: [],
    ledger: full.ledger,
    memos: full.memos,
  };
}

export function saveCache(): void {
  const key = cacheKey();
  const full = buildCacheRecord(nowIso());
  if (writeKey(key, JSON.stringify(full))) return;
  writeKey(key, JSON.stringify(reducedCacheRecord(full)));
}

function isValidRecord(value: unknown): value is CacheRecord {
  if (!value || typeof value !== "object" || Array.isArray(value)) return false;
  const record = value as Partial<CacheRecord>;
  return typeof record.savedAt === "string" && Array.isArray(record.fragments);
}

const listOr = <T>(value: T[] | undefined): T[] => (Array.isArray(value) ? value : []);

export function loadCache(): boolean {
  const text = readKey(cacheKey());
  if (text === null) return false;
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return false;
  }
  if (!isValidRecord(parsed)) return false;
  replaceList(fragments, parsed.fragments);
  replaceList(topics, listOr(parsed.topics));
  replaceList(folders, listOr(parsed.folders));
  replaceList(entities, listOr(parsed.entities));
  replaceList(insights, listOr(parsed.insights));
  replaceList(memos, listOr(parsed.memos));
  for (const id of Object.keys(entityHistories)) delete entityHistories[id];
  if (parsed.entityHistories && typeof parsed.entityHistories === "object") Object.assign(entityHistories, parsed.entityHistories);
  if (parsed.digest && typeof parsed.digest === "object") copyFields(digest, parsed.digest);
  if (parsed.ledger && typeof parsed.ledger === "object") copyFields(ledger, parsed.ledger);
  announceHydrated();
  return true;
}

/** Fires `zorv:hydrated` and wakes the hooks. */
export function announceHydrated(): void {
  firePageEvent(PageEvent.hydrated);
  notifyCollections();
}
