// The page's side of a new build: whether one is ready, and the reload the user asks for.
// Nothing here reloads on its own: the quiet line offers it and the user decides.
import { createSignal } from "../core/signal";

// The worker's own name for this message (workerRoutes.ts). Written out here because the pages
// must not share a module with the worker, which is built as one file of its own.
export const SKIP_WAITING_MESSAGE = "mirelle:skip-waiting";

let ready = false;
const readyChanged = createSignal();

export function updateReady(): boolean {
  return ready;
}

export function subscribeUpdate(fn: () => void): () => void {
  return readyChanged.subscribe(fn);
}

export function setUpdateReady(value: boolean): void {
  if (ready === value) return;
  ready = value;
  readyChanged.notify();
}

/** What `applyUpdate` needs from the page; tests pass fakes. */
export interface UpdatePort {
  /** The worker of the new build, waiting to take over, if any. */
  waiting(): { postMessage(message: unknown): void } | null;
  onControllerChange(fn: () => void): void;
  reload(): void;
}

/** The user asked for the new build: let it take over, then load the page anew from it. */
export function applyUpdate(port: UpdatePort): void {
  const waiting = port.waiting();
  // Nothing waiting: the new build already took over (from another tab); loading anew is enough.
  if (!waiting) {
    port.reload();
    return;
  }
  let done = false;
  port.onControllerChange(() => {
    if (done) return;
    done = true;
    port.reload();
  });
  waiting.postMessage(SKIP_WAITING_MESSAGE);
}
