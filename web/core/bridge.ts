// The shell's event bridge, as the page sees it. Present only inside the desktop shell.
//
// Views may use: hasBridge, emitBridge, listenBridge.

export type BridgeHandler<T = unknown> = (event: { payload: T }) => void;

export interface ZorvBridge {
  emit(name: string, payload: unknown): Promise<void>;
  listen(name: string, handler: BridgeHandler<any>): Promise<() => void>;
}

function bridge(): ZorvBridge | undefined {
  return typeof window !== "undefined" ? window.__ZORV_BRIDGE__ : undefined;
}

export function hasBridge(): boolean {
  return bridge() !== undefined;
}

/** Sends a bridge event; outside the shell, or when the shell fails, nothing happens. */
export async function emitBridge(name: string, payload: unknown = null): Promise<void> {
  const b = bridge();
  if (!b) return;
  try {
    await b.emit(name, payload);
  } catch {
    // Bridge delivery is best-effort, like every native operation.
  }
}

/** Listens to a bridge event; yields the operation that stops listening (a no-op outside the shell). */
export async function listenBridge<T = unknown>(name: string, handler: (payload: T) => void): Promise<() => void> {
  const b = bridge();
  if (!b) return () => {};
  return b.listen(name, (event) => handler(event?.payload as T));
}
