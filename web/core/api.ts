// The Service API client: one shared transport and one operation per endpoint.
//
// Views may use: ApiError and every operation below (they show an ApiError's message unchanged),
// APP_VERSION / BUILT_AT, isNewestClient, and the credential readers re-exported from
// credentials.ts. Views never call fetch themselves.

import { joinUrl } from "./config";
import { clearCredentials, clientDeviceName, getDeviceId, getToken, storeCredentials } from "./credentials";
import { env } from "./env";
import type { ImportBatchAnswer, ImportLine, ImportMemo, ImportPreview } from "./importRecords";
import { pickRecords } from "./pickRecords";
import type {
  Account, Digest, DigestEntry, Entity, EntityHistory, ExportFile, Folder, Fragment, Insight, Ledger, LoginSession, Memo,
  Reminder, Topic, TopicBrief,
} from "./recordTypes";

export { getToken, getAccountLabel, getDeviceId, clientDeviceName } from "./credentials";

export const TIMEOUT_MESSAGE = "连接超时，请检查网络后重试";
/** A request that got no answer at all: no network, a refused or broken connection. */
export const NETWORK_MESSAGE = "网络不通";
/** An answer that could not be read (not JSON). */
export const UNREADABLE_MESSAGE = "服务器的回答读不懂，请稍后再试";
/** Any other failure of the platform underneath, whose own words are English. */
export const PLATFORM_MESSAGE = "出了点意外，请稍后再试";
export const PULL_TIMEOUT_MS = 8000;
export const SUBMIT_TIMEOUT_MS = 60000;

export class ApiError extends Error {
  readonly status?: number;
  readonly needVerify: boolean;

  constructor(message: string, status?: number, needVerify = false) {
    super(message);
    this.name = "ApiError";
    this.status = status;
    this.needVerify = needVerify;
  }
}

const CHINESE = /\p{Script=Han}/u;

/**
 * A failure of the platform (fetch, the JSON parser) in the interface's language. The service's own
 * texts arrive as ApiErrors and are never touched; a platform's words are English and mean nothing
 * to the user here.
 */
export function platformFailure(failure: unknown): ApiError {
  if (failure instanceof ApiError) return failure;
  if (failure instanceof TypeError) return new ApiError(NETWORK_MESSAGE);
  if (failure instanceof SyntaxError) return new ApiError(UNREADABLE_MESSAGE);
  const message = failure instanceof Error ? failure.message : "";
  return new ApiError(message && CHINESE.test(message) ? message : PLATFORM_MESSAGE);
}

/** The words a failure carries, as it gives them; `fallback` when it carries none. */
export function failureText(failure: unknown, fallback = ""): string {
  const text =
    failure instanceof Error
      ? failure.message
      : failure && typeof failure === "object" && "message" in failure
        ? String((failure as { message: unknown }).message)
        : String(failure);
  return text || fallback;
}

/**
 * The message of any failure in the interface's words (a platform's English becomes ours); one
 * without words of its own gives `fallback`, or the failure as text.
 */
export function failureMessage(failure: unknown, fallback?: string): string {
  if (failure instanceof Error && !(failure instanceof ApiError) && failure.message && !CHINESE.test(failure.message))
    return platformFailure(failure).message;
  return failureText(failure) || (fallback ?? String(failure));
}

function errorText(body: unknown, status: number): string {
  const error = body && typeof body === "object" ? (body as { error?: unknown }).error : undefined;
  return typeof error === "string" && error !== "" ? error : `HTTP ${status}`;
}

/** One path segment; identifiers come from the network, so they are percent-encoded. */
export function seg(value: string): string {
  return encodeURIComponent(value);
}

function headers(withContentType = true): Record<string, string> {
  const h: Record<string, string> = {};
  if (withContentType) h["content-type"] = "application/json";
  const token = getToken();
  if (token) h.authorization = "Bearer " + token;
  const zone = timeZone();
  if (zone) h["x-timezone"] = zone;
  return h;
}

/** The zone the service reads this user's days, weeks and reminders in. */
function timeZone(): string {
  try {
    return Intl.DateTimeFormat().resolvedOptions().timeZone ?? "";
  } catch {
    return "";
  }
}

function url(path: string): string {
  return joinUrl(env.serviceUrl(), path);
}

/** The shared transport, answers parsed as JSON; a failed status raises its ApiError. */
export async function apiRequest<T = unknown>(method: string, path: string, body?: unknown, timeoutMs?: number): Promise<T> {
  const { response, text } = await exchange(method, path, body, timeoutMs);
  const parsed: unknown = parseAnswer(text);
  if (!response.ok) throw answerError(response, parsed);
  return parsed as T;
}

/** JSON of an answer, whatever its status; a body that is not JSON fails without a status. */
function parseAnswer(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    throw new ApiError(UNREADABLE_MESSAGE);
  }
}

/** The transport for an answer read as text: a failed status still raises its ApiError. */
async function requestText(method: string, path: string, timeoutMs?: number): Promise<string> {
  const { response, text } = await exchange(method, path, undefined, timeoutMs);
  if (!response.ok) throw answerError(response, parseAnswer(text));
  return text;
}

function answerError(response: Response, parsed: unknown): ApiError {
  const needVerify = Boolean(parsed && typeof parsed === "object" && (parsed as { needVerify?: unknown }).needVerify === true);
  return new ApiError(errorText(parsed, response.status), response.status, needVerify);
}

/** The timer (when given) covers only the wait for status and headers; reading the body is not under it. */
async function exchange(method: string, path: string, body: unknown, timeoutMs: number | undefined) {
  const controller = new AbortController();
  let timedOut = false;
  const timer = timeoutMs === undefined ? undefined : env.setTimeout(() => {
    timedOut = true;
    controller.abort();
  }, timeoutMs);
  let response: Response;
  try {
    response = await env.fetch(url(path), {
      method,
      headers: headers(),
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: controller.signal,
    });
  } catch (failure) {
    if (timedOut) throw new ApiError(TIMEOUT_MESSAGE);
    throw platformFailure(failure);
  } finally {
    if (timer !== undefined) env.clearTimeout(timer);
  }
  return { response, text: await response.text() };
}

// Rows 1-10: reads.

const FRAGMENTS_PATH = "/api/fragments?limit=2000";
export const fetchFragments = () => apiRequest<Fragment[]>("GET", FRAGMENTS_PATH, undefined, PULL_TIMEOUT_MS);

/** The same read as `fetchFragments`, keeping only the records of `ids` (the poller needs a few of up to 2000). */
export async function fetchFragmentsById(ids: readonly string[]): Promise<Map<string, Fragment>> {
  const text = await requestText("GET", FRAGMENTS_PATH, PULL_TIMEOUT_MS);
  const picked = pickRecords<Fragment>(text, ids);
  if (picked) return picked;
  const list = JSON.parse(text) as Fragment[];
  return new Map(list.map((f) => [f.id, f]));
}
export const fetchTopics = () => apiRequest<Topic[]>("GET", "/api/topics", undefined, PULL_TIMEOUT_MS);
export const fetchFolders = () => apiRequest<Folder[]>("GET", "/api/folders", undefined, PULL_TIMEOUT_MS);
export const fetchEntities = () => apiRequest<Entity[]>("GET", "/api/entities", undefined, PULL_TIMEOUT_MS);
export const fetchDigests = () => apiRequest<Digest[]>("GET", "/api/digests", undefined, PULL_TIMEOUT_MS);
export const fetchInsights = () =>
  apiRequest<{ enabled: boolean; items?: Insight[] | null }>("GET", "/api/insights", undefined, PULL_TIMEOUT_MS);
export const fetchUsage = () => apiRequest<Ledger>("GET", "/api/usage", undefined, PULL_TIMEOUT_MS);
export const fetchMemos = () => apiRequest<Memo[]>("GET", "/api/memos", undefined, PULL_TIMEOUT_MS);
export const fetchEntityHistory = (entityId: string) =>
  apiRequest<EntityHistory>("GET", `/api/entities/${seg(entityId)}/history`, undefined, PULL_TIMEOUT_MS);

export interface PendingAnswer {
  fragments: Array<Pick<Fragment, "id"> & Partial<Fragment>>;
  reminders: Reminder[];
}

export const fetchPending = () => apiRequest<PendingAnswer>("GET", "/api/fragments/pending", undefined, PULL_TIMEOUT_MS);

// Row 11: the capture submission, with its own failure rule.

export type SubmitResult =
  | { ok: true; fragment: Fragment; reminder: Reminder | null; duplicate: boolean }
  | { ok: false; reason: "auth" | "rejected" | "network"; error: string };

/** Classifies an answer to the submission; `body` is null when it could not be read or parsed. */
export function classifySubmission(status: number, body: unknown): SubmitResult {
  const record = body && typeof body === "object" ? (body as Record<string, unknown>) : null;
  if (status >= 200 && status <= 299 && record && record.fragment && typeof record.fragment === "object") {
    return {
      ok: true,
      fragment: record.fragment as Fragment,
      reminder: (record.reminder as Reminder | undefined) ?? null,
      duplicate: record.duplicate === true,
    };
  }
  const error = errorText(record, status);
  if (status === 401) return { ok: false, reason: "auth", error };
  if (status >= 400 && status <= 499 && status !== 408 && status !== 429) return { ok: false, reason: "rejected", error };
  return { ok: false, reason: "network", error };
}

/** Never raises. The timer covers the whole exchange, body included. */
export async function submitCapture(
  content: string,
  clientId: string,
  capturedAt: string,
  channel = "hotkey",
  sourceApp?: string,
): Promise<SubmitResult> {
  const token = getToken();
  if (!token) return { ok: false, reason: "auth", error: "未登录" };
  const controller = new AbortController();
  let timedOut = false;
  const timer = env.setTimeout(() => {
    timedOut = true;
    controller.abort();
  }, SUBMIT_TIMEOUT_MS);
  try {
    let response: Response;
    try {
      response = await env.fetch(url("/api/fragments"), {
        method: "POST",
        headers: { ...headers(), authorization: "Bearer " + token },
        body: JSON.stringify(sourceApp ? { content, channel, clientId, capturedAt, sourceApp } : { content, channel, clientId, capturedAt }),
        signal: controller.signal,
      });
    } catch (failure) {
      return { ok: false, reason: "network", error: timedOut ? TIMEOUT_MESSAGE : platformFailure(failure).message };
    }
    let body: unknown = null;
    try {
      body = JSON.parse(await response.text());
    } catch {
      // A timer that fires while the body is read counts as a timeout, not as a broken answer.
      if (timedOut) return { ok: false, reason: "network", error: TIMEOUT_MESSAGE };
      body = null;
    }
    return classifySubmission(response.status, body);
  } finally {
    env.clearTimeout(timer);
  }
}

// Rows 12-21: fragment, memo, folder, insight and topic actions.

export type Correction =
  | { field: "category"; oldValue: string; newValue: string }
  | { field: "tag-add"; newValue: string }
  | { field: "tag-remove"; oldValue: string }
  | { field: "entity-remove"; oldValue: string }
  | { field: "summary"; newValue: string }
  | { field: "reminder-accept"; note: string }
  | { field: "reminder-reject"; note: string };

export const correctFragment = (fragmentId: string, correction: Correction) =>
  apiRequest<{ fragment: Fragment }>("POST", `/api/fragments/${seg(fragmentId)}/corrections`, correction);

/** Yields none on any failure. */
export async function createMemo(fragmentId: string, at: string | null | undefined, what: string): Promise<Memo | null> {
  try {
    return await apiRequest<Memo>("POST", "/api/memos", { fragmentId, at: at ?? null, what });
  } catch {
    return null;
  }
}

/** Any failure is swallowed. */
export async function deleteMemo(memoId: string): Promise<void> {
  try {
    await apiRequest("DELETE", `/api/memos/${seg(memoId)}`);
  } catch {
    // The memo comes back with the next pull that still lists it.
  }
}

/** How the service answered a claim to announce a memo at one due moment. */
export type AnnounceClaim = "first" | "taken" | "gone" | "unreachable";
const MEMO_GONE = "找不到这条备忘";
const CLAIM_TIMEOUT_MS = 8000;

/**
 * Whether this device is the first of the account to announce the memo at `due`. "gone": the
 * service no longer has the memo; "unreachable": no answer to go by (offline, signed out, a
 * failure, a service without claims).
 */
export async function claimAnnouncement(memoId: string, due: string, device: string): Promise<AnnounceClaim> {
  if (!getToken()) return "unreachable";
  try {
    const answer = await apiRequest<{ first?: unknown }>("POST", `/api/memos/${seg(memoId)}/announce`, { due, device }, CLAIM_TIMEOUT_MS);
    if (typeof answer?.first !== "boolean") return "unreachable";
    return answer.first ? "first" : "taken";
  } catch (failure) {
    return isNotFound(failure) && failure instanceof ApiError && failure.message === MEMO_GONE ? "gone" : "unreachable";
  }
}

/** Fire and forget; sends nothing while signed out. */
export function pingFolderUsage(folderId: string, kind: "view" | "open" = "view"): void {
  if (!getToken()) return;
  env
    .fetch(url(`/api/folders/${seg(folderId)}/usage`), { method: "POST", headers: headers(), body: JSON.stringify({ kind }) })
    .catch(() => {});
}

export const toggleInsights = (enabled: boolean) =>
  apiRequest<{ items?: Insight[] | null }>("POST", "/api/insights/toggle", { enabled });

// Beyond the endpoint table: answers to the digest's entries, weekly delivery on or off, and
// insight rejections. A service without these answers 404 (see isNotFound); the views then keep
// what they did before: the answer or the rejection stays on screen only.

/** Records one of the entry's `responseOptions`; the answer is the entry as it now stands. */
export const respondToDigestEntry = (digestId: string, entryId: string, response: string) =>
  apiRequest<{ entry: DigestEntry }>(
    "POST",
    `/api/digests/${seg(digestId)}/entries/${seg(entryId)}/response`,
    { response },
  );
/** "不再每周寄给我": stops the weekly digest with the digest's `unsubscribeActionId`. */
export const unsubscribeDigest = (actionId: string) =>
  apiRequest<{ enabled: boolean }>("POST", "/api/digests/unsubscribe", { actionId });
/** Whether the weekly digest is delivered. */
export const fetchDigestDelivery = () => apiRequest<{ enabled: boolean }>("GET", "/api/digests/delivery");
/** Turns the weekly digest on or off; digests already made stay readable either way. */
export const setDigestDelivery = (enabled: boolean) =>
  apiRequest<{ enabled: boolean }>("POST", "/api/digests/delivery", { enabled });
/** 送达时刻 as the account keeps it: day 0 = Sunday; both null before one was chosen. */
export interface ServiceDeliveryTime {
  day: number | null;
  time: string | null;
}
export const fetchDeliveryTime = () => apiRequest<ServiceDeliveryTime>("GET", "/api/digests/delivery-time");
export const saveDeliveryTime = (day: number, time: string) =>
  apiRequest<ServiceDeliveryTime>("POST", "/api/digests/delivery-time", { day, time });
/** "不准确": the service never produces this insight again. */
export const rejectInsight = (insightId: string) =>
  apiRequest<unknown>("POST", `/api/insights/${seg(insightId)}/reject`, {});

/** A 404: the service does not know the request (an older service) or the item it names. */
export function isNotFound(failure: unknown): boolean {
  return failure instanceof ApiError && failure.status === 404;
}

export const renameTopic = (topicId: string, name: string) =>
  apiRequest<unknown>("POST", `/api/topics/${seg(topicId)}/rename`, { name });
export const mergeTopic = (topicId: string, intoId: string) =>
  apiRequest<unknown>("POST", `/api/topics/${seg(topicId)}/merge`, { intoId });
export const undoTopicEvent = (topicId: string, eventIndex: number) =>
  apiRequest<unknown>("POST", `/api/topics/${seg(topicId)}/undo`, { eventIndex });
export const fetchTopicBrief = (topicId: string, week: string) =>
  apiRequest<{ brief: TopicBrief; pending: boolean }>(
    "GET",
    `/api/topics/${seg(topicId)}/brief?week=${encodeURIComponent(week)}`,
  );

// Beyond the full pull: lines older than the 2000 it reads, fetched on demand and never cached.

export const ARCHIVE_TIMEOUT_MS = 8000;
/** A line's place in the list order: the cursor of the pages before or after it. */
export const cursorOf = (f: Pick<Fragment, "capturedAt" | "id">) => encodeURIComponent(`${f.capturedAt}|${f.id}`);
export const fetchOlderFragments = (before: Pick<Fragment, "capturedAt" | "id">, limit = 200) =>
  apiRequest<Fragment[]>("GET", `/api/fragments?before=${cursorOf(before)}&limit=${limit}`, undefined, ARCHIVE_TIMEOUT_MS);
export const searchAllFragments = (query: string, limit = 50) =>
  apiRequest<Fragment[]>("GET", `/api/fragments/search?q=${encodeURIComponent(query)}&limit=${limit}`, undefined, ARCHIVE_TIMEOUT_MS);
export interface TopicWeek {
  week: string;
  count: number;
  first: string;
  last: string;
}
export const fetchTopicWeeks = (topicId: string) =>
  apiRequest<TopicWeek[]>("GET", `/api/topics/${seg(topicId)}/weeks`, undefined, ARCHIVE_TIMEOUT_MS);
export const fetchTopicMembers = (topicId: string, week: string) =>
  apiRequest<Fragment[]>("GET", `/api/topics/${seg(topicId)}/members?week=${encodeURIComponent(week)}`, undefined, ARCHIVE_TIMEOUT_MS);
export const fetchEntityMentions = (entityId: string, after: Pick<Fragment, "capturedAt" | "id"> | null, limit = 200) =>
  apiRequest<Fragment[]>(
    "GET",
    `/api/entities/${seg(entityId)}/mentions?limit=${limit}${after ? `&after=${cursorOf(after)}` : ""}`,
    undefined,
    ARCHIVE_TIMEOUT_MS,
  );

/**
 * The running client's release constants. `builtAt` of /api/app-version equal to BUILT_AT means
 * this client is the newest (the local service answers this same stamp by default).
 */
export const APP_VERSION: string = __APP_VERSION__;
export const BUILT_AT: string = __BUILT_AT__;

/** Yields none on any failure. */
export async function fetchAppVersion(): Promise<{ builtAt: string } | null> {
  try {
    return await apiRequest<{ builtAt: string }>("GET", "/api/app-version");
  } catch {
    return null;
  }
}

/** An equal `builtAt` means the running client is the newest. */
export function isNewestClient(answer: { builtAt: string } | null): boolean {
  return !answer || answer.builtAt === BUILT_AT;
}

// Rows 22-36: login and account.

export type IdentKind = "phone" | "email";
export type CodePurpose = "login" | "verify" | "bind";
export interface CaptchaResult {
  ticket: string;
  randstr: string;
}

export const requestCode = (kind: IdentKind, target: string, purpose: CodePurpose, captcha?: CaptchaResult | null) =>
  apiRequest<unknown>(
    "POST",
    "/api/auth/code",
    captcha ? { kind, target, purpose, ticket: captcha.ticket, randstr: captcha.randstr } : { kind, target, purpose },
    15000,
  );

let captchaAnswer: Promise<{ appId: string | null }> | undefined;

/** Memoised for the life of the page; a failure becomes `appId` none, which stays too. */
export function captchaConfig(): Promise<{ appId: string | null }> {
  captchaAnswer ??= apiRequest<{ appId?: string | null }>("GET", "/api/auth/captcha-config").then(
    (answer) => ({ appId: answer?.appId ?? null }),
    () => ({ appId: null }),
  );
  return captchaAnswer;
}

/** Forgets the memoised captcha configuration (tests). */
export function resetCaptchaConfig(): void {
  captchaAnswer = undefined;
}

interface LoginAnswer {
  token: { token: string };
  isNew?: boolean;
}

export async function loginWithPassword(email: string, password: string): Promise<void> {
  const answer = await apiRequest<LoginAnswer>("POST", "/api/auth/login", {
    email, password, deviceId: getDeviceId(), deviceName: "Web",
  });
  storeCredentials(answer.token.token, email);
}

/** Phone targets keep only their digits; others lose surrounding white space. */
export function normaliseTarget(kind: string, target: string): string {
  return kind === "phone" ? target.replace(/\D/g, "") : target.trim();
}

export async function loginWithCode(kind: IdentKind, target: string, code: string, agree: boolean): Promise<boolean> {
  const normalised = normaliseTarget(kind, target);
  const answer = await apiRequest<LoginAnswer>("POST", "/api/auth/login-code", {
    kind, target: normalised, code, agree, deviceId: getDeviceId(), deviceName: clientDeviceName(),
  });
  storeCredentials(answer.token.token, kind === "phone" ? "+86" + normalised : normalised);
  return answer.isNew === true;
}

/** Sends the logout without waiting (when signed in) and clears the credentials at once. */
export function logout(): void {
  if (getToken()) {
    env.fetch(url("/api/auth/logout"), { method: "POST", headers: headers(false) }).catch(() => {});
  }
  clearCredentials();
}

export const fetchAccount = () => apiRequest<Account>("GET", "/api/me");
export const verifyIdentity = (kind: IdentKind, target: string, code: string) =>
  apiRequest<unknown>("POST", "/api/me/verify", { kind, target, code }, 10000);
export const bindIdentity = (kind: IdentKind, target: string, code: string) =>
  apiRequest<unknown>("POST", "/api/me/bind", { kind, target, code });
export const unbindIdentity = (kind: IdentKind) => apiRequest<unknown>("DELETE", `/api/me/idents/${seg(kind)}`);
export const setPassword = (password: string) => apiRequest<unknown>("POST", "/api/me/password", { password });
export const listSessions = () => apiRequest<LoginSession[]>("GET", "/api/me/sessions");
export const endSession = (sessionId: string) => apiRequest<unknown>("DELETE", `/api/me/sessions/${seg(sessionId)}`);
export const endOtherSessions = () => apiRequest<unknown>("POST", "/api/me/sessions/revoke-others", {});
export const exportData = (format: "json" | "markdown") =>
  apiRequest<ExportFile>("GET", `/api/me/export?format=${format}`);
export const deleteAccount = () => apiRequest<unknown>("POST", "/api/me/delete", {}, 10000);

// Import: a file goes up as it is and comes back as a preview of its lines; the lines then go in
// batches, which the service takes once each however often they are sent.

/** Reads one picked file on the service; a file it cannot read raises an ApiError that says why. */
export async function parseImportFile(file: Blob, name: string, modifiedAt: number): Promise<ImportPreview> {
  const query = `?name=${encodeURIComponent(name)}&modifiedAt=${Math.max(0, Math.round(modifiedAt))}`;
  const h = headers(false);
  h["content-type"] = "application/octet-stream";
  const response = await env.fetch(url("/api/import/parse" + query), { method: "POST", headers: h, body: file });
  const text = await response.text();
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    throw new ApiError(`HTTP ${response.status}`, response.status);
  }
  if (!response.ok) throw answerError(response, parsed);
  return parsed as ImportPreview;
}

export const importLines = (lines: readonly ImportLine[], memos: readonly ImportMemo[] = []) =>
  apiRequest<ImportBatchAnswer>("POST", "/api/fragments/import", { lines, memos });

/** The account's whole archive (a zip), read as bytes; a failed status raises its ApiError. */
export async function fetchArchive(): Promise<{ filename: string; blob: Blob }> {
  let response: Response;
  try {
    response = await env.fetch(url("/api/export/archive"), { method: "GET", headers: headers(false) });
  } catch (failure) {
    throw platformFailure(failure);
  }
  if (!response.ok) throw answerError(response, parseAnswer(await response.text()));
  let blob: Blob;
  try {
    blob = await response.blob();
  } catch (failure) {
    // The service ends the connection early when it cannot finish the archive.
    throw platformFailure(failure);
  }
  const named = /filename="([^"]+)"/.exec(response.headers.get("content-disposition") ?? "");
  return { filename: named?.[1] ?? "mirelle-archive.zip", blob };
}
