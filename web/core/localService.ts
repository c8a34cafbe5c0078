// The local service as the desktop shell sees it. The shell keeps the service it started running
// and says when that service is down and being started again; while it is, the views name the
// local service as the reason a capture waits, not the network. Once it is back, the Outbox is
// sent at once and a pull follows, instead of waiting for the next timer.
//   zorv:local-service-get  -> shell, no payload
//   zorv:local-service      <- shell, {"state": "none" | "running" | "restarting" | "stopped"}
//
// Views may use: localServiceState, subscribeLocalService (through useLocalService), and the
// texts below.

import { emitBridge, hasBridge, listenBridge } from "./bridge";
import { drainOutbox } from "./outboxSubmit";
import { createSignal } from "./signal";
import { syncNow } from "./sync";
import { BridgeEvent } from "./events";

export type LocalServiceState = "none" | "running" | "restarting" | "stopped";

export const LOCAL_SERVICE_RESTARTING = "本机服务没有运行，正在重新启动…";
export const LOCAL_SERVICE_STOPPED = "本机服务已停止运行，退出 Mirelle 再打开就会重新启动它";

const STATES: readonly LocalServiceState[] = ["none", "running", "restarting", "stopped"];

let state: LocalServiceState = "none";
const stateChanged = createSignal();

export function parseLocalServiceState(payload: unknown): LocalServiceState | null {
  if (typeof payload !== "object" || payload === null) return null;
  const value = (payload as Record<string, unknown>).state;
  return STATES.find((s) => s === value) ?? null;
}

export function localServiceState(): LocalServiceState {
  return state;
}

/** What to say instead of blaming the network, or null while the local service is not the reason. */
export function localServiceDownText(current: LocalServiceState = state): string | null {
  if (current === "restarting") return LOCAL_SERVICE_RESTARTING;
  if (current === "stopped") return LOCAL_SERVICE_STOPPED;
  return null;
}

export function subscribeLocalService(listener: () => void): () => void {
  return stateChanged.subscribe(listener);
}

export function setLocalServiceState(next: LocalServiceState): void {
  const was = state;
  if (next === was) return;
  state = next;
  stateChanged.notify();
  if (was === "restarting" && next !== "stopped") {
    void drainOutbox();
    syncNow();
  }
}

/** Main page: follows the shell's reports; asks once for the current state. */
export function installLocalServiceWatch(): void {
  if (!hasBridge()) return;
  void listenBridge(BridgeEvent.localService, (payload) => {
    const next = parseLocalServiceState(payload);
    if (next) setLocalServiceState(next);
  }).then(() => void emitBridge(BridgeEvent.localServiceGet));
}

/** Forgets the state (tests). */
export function resetLocalService(): void {
  state = "none";
  stateChanged.clear();
}
