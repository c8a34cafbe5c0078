// The Main page's listeners that keep the Outbox moving: lines the Capture window hands over the
// bridge, each hydration (reconcile, send, look at processing records), the network coming back,
// and a periodic pass. Only the Main page runs the Outbox; its boot installs these once.

import { hasBridge, listenBridge } from "./bridge";
import { env, onPageEvent } from "./env";
import { BridgeEvent, PageEvent } from "./events";
import { notifyFragments } from "./notifications";
import { mergeOutbox } from "./outboxMerge";
import { enqueueCapture } from "./outboxQueue";
import { drainOutbox } from "./outboxSubmit";
import { pollTick } from "./poller";

export const DRAIN_INTERVAL_MS = 60000;

let installed: Array<() => void> | null = null;

// While held, a hydration's sending and polling wait (owed) instead of going out at once.
let holding = false;
let owed = false;

function sendAndPoll(): void {
  void drainOutbox();
  void pollTick();
}

/**
 * Holds the requests a hydration sends (the Outbox's, the poller pass) until the returned release
 * is called; the Main page's start from its cache releases them once the first board is on screen,
 * as the engine's first request of a page costs several milliseconds of setting up.
 */
export function holdHydrationRequests(): () => void {
  holding = true;
  return () => {
    if (!holding) return;
    holding = false;
    if (owed) {
      owed = false;
      sendAndPoll();
    }
  };
}

export function installMainListeners(): void {
  if (installed) return;
  const offs: Array<() => void> = (installed = []);
  if (hasBridge()) {
    void listenBridge<unknown>(BridgeEvent.captured, (payload) => {
      if (typeof payload === "string") enqueueCapture(payload);
    }).then((off) => offs.push(off));
  }
  offs.push(
    onPageEvent(PageEvent.hydrated, () => {
      mergeOutbox();
      notifyFragments({ kind: "ok" });
      if (holding) owed = true;
      else sendAndPoll();
    }),
    env.onOnline(() => void drainOutbox()),
  );
  const timer = env.setInterval(() => void drainOutbox(), DRAIN_INTERVAL_MS);
  offs.push(() => env.clearInterval(timer));
  mergeOutbox();
}

/** Takes the listeners down again (tests). */
export function removeMainListeners(): void {
  installed?.forEach((off) => off());
  installed = null;
  holding = false;
  owed = false;
}
