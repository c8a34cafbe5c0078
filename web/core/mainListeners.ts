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
      void drainOutbox();
      void pollTick();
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
}
