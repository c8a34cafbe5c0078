// The shell's event bridge, as the page sees it: the runtime's `bridge()`, present only inside
// the desktop shell. Event names are in events.ts.
//
// Views may use: hasBridge, emitBridge, listenBridge.

import { env, type ShellBridge } from "./env";

export type { BridgeHandler, ShellBridge } from "./env";
/** The former name of `ShellBridge`. */
export type ZorvBridge = ShellBridge;

export function hasBridge(): boolean {
  return env.bridge() !== undefined;
}

/** Sends a bridge event; outside the shell, or when the shell fails, nothing happens. */
export async function emitBridge(name: string, payload: unknown = null): Promise<void> {
  const b = env.bridge();
  if (!b) return;
  try {
    await b.emit(name, payload);
  } catch {
    // Bridge delivery is best-effort, like every native operation.
  }
}

/** Listens to a bridge event; yields the operation that stops listening (a no-op outside the shell). */
export async function listenBridge<T = unknown>(name: string, handler: (payload: T) => void): Promise<() => void> {
  const b = env.bridge();
  if (!b) return () => {};
  return b.listen(name, (event) => handler(event?.payload as T));
}
