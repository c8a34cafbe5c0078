// Page start-up shared by both pages, the Main page's cache-or-pull start, and the error overlay.
//
// Views may use: bootState() / subscribeBoot() (or useBootState() in react.ts) to learn how the
// Main page started: `source` "cache" (drawn from the local copy, first pull running behind),
// "pull" (drawn after the first pull; `firstPull` holds its result, e.g. a failure to show), or
// "signed-out" (no token: MainRoot shows the Login page). MainRoot reads the token itself.

import { ensureDeviceId, getToken } from "./credentials";
import { loadCache } from "./cache";
import { installClipboardCapture } from "./clipboardCapture";
import { env } from "./env";
import { installLocalServiceWatch } from "./localService";
import { installKeepUp } from "./keepUp";
import { holdHydrationRequests, installMainListeners } from "./mainListeners";
import { installReminders } from "./reminders";
import { createSignal } from "./signal";
import { installWeeklyGift } from "./weeklyGift";
import { loadDeliveryTime, loadWeeklyGiftSwitch } from "./deliveryTime";
import { installSyncTriggers, pullAll, startSyncRetry, type PullResult } from "./sync";

export interface BootState {
  phase: "starting" | "ready";
  source: "cache" | "pull" | "signed-out" | null;
  firstPull: PullResult | null;
}

let state: BootState = { phase: "starting", source: null, firstPull: null };
const bootChanged = createSignal();

export function bootState(): BootState {
  return state;
}

export function subscribeBoot(listener: () => void): () => void {
  return bootChanged.subscribe(listener);
}

function setBootState(next: BootState): void {
  state = next;
  bootChanged.notify();
}

/** Both pages, in this order: device id, sync triggers, error handlers. */
export function bootShared(): void {
  ensureDeviceId();
  installSyncTriggers();
  installErrorHandlers();
}

/**
 * The Main page: Outbox listeners, then draw from the cache at once (pull behind it) or pull
 * first and draw afterwards. `draw` renders the page and removes the start-up notice; when it
 * answers a promise (the page's code still loading), the sync retry starts once it settles.
 */
export async function bootMain(draw: () => unknown): Promise<BootState> {
  installMainListeners();
  installLocalServiceWatch();
  installKeepUp();
  installReminders();
  installWeeklyGift();
  installClipboardCapture();
  // The cache's hydration reconciles the Outbox before the first draw; what it would send waits
  // for the frame that shows the board.
  const release = holdHydrationRequests();
  if (getToken() && loadCache()) {
    setBootState({ phase: "ready", source: "cache", firstPull: null });
    try {
      await draw();
    } finally {
      env.afterNextFrame(release);
    }
    // The pull's answers are parsed and applied on this thread: after the first board is on
    // screen, so they never hold back the frame that shows it.
    env.afterNextFrame(() => startSyncRetry(0));
    void loadDeliveryTime().then(loadWeeklyGiftSwitch);
    return state;
  }
  release();
  // Whatever the pull does, the page must be drawn.
  const result = await pullAll().catch((failure: unknown): PullResult => ({ ok: false, live: false, error: String(failure) }));
  const signedIn = Boolean(getToken());
  setBootState({ phase: "ready", source: signedIn ? "pull" : "signed-out", firstPull: result });
  await draw();
  if (signedIn && !result.live && !result.authExpired) startSyncRetry(5000);
  if (signedIn) void loadDeliveryTime().then(loadWeeklyGiftSwitch);
  return state;
}

// The error overlay.

export const OVERLAY_ID = "zorv-err";
const OVERLAY_PREFIX = "页面出错了：";

function messageOf(failure: unknown): string | undefined {
  if (failure && typeof failure === "object" && "message" in failure) {
    const m = (failure as { message?: unknown }).message;
    if (typeof m === "string" && m !== "") return m;
  }
  return undefined;
}

/** An uncaught error: the first one shows, later ones leave it as it is. */
export function showErrorOverlay(message: string | undefined): void {
  if (document.getElementById(OVERLAY_ID)) return;
  const el = document.createElement("div");
  el.id = OVERLAY_ID;
  el.textContent = OVERLAY_PREFIX + (message || "未知错误");
  Object.assign(el.style, {
    display: "block",
    position: "fixed",
    left: "12px",
    right: "12px",
    bottom: "16px",
    zIndex: "99999",
    background: "#7a1f1f",
    color: "#fff",
    padding: "12px 14px",
    borderRadius: "12px",
    font: "13px/1.6 system-ui, -apple-system, sans-serif",
    wordBreak: "break-all",
    overflowWrap: "anywhere",
  });
  document.body.appendChild(el);
}

/** An unhandled async failure: only rewrites an overlay that is already shown. */
export function updateErrorOverlay(reason: unknown): void {
  const el = document.getElementById(OVERLAY_ID);
  if (!el) return;
  el.textContent = OVERLAY_PREFIX + (messageOf(reason) ?? String(reason)).slice(0, 120);
}

let handlersInstalled = false;

export function installErrorHandlers(): void {
  if (handlersInstalled || typeof window === "undefined") return;
  handlersInstalled = true;
  window.addEventListener("error", (e: ErrorEvent) => showErrorOverlay(messageOf(e.error) ?? (e.message || undefined)));
  window.addEventListener("unhandledrejection", (e: PromiseRejectionEvent) => updateErrorOverlay(e.reason));
}
