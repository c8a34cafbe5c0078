import { vi } from "vitest";

/** A stand-in for the shell's injected bridge that records emits and lets a test send events. */
export function installFakeBridge() {
  const handlers = new Map<string, Set<(event: { payload: unknown }) => void>>();
  const emit = vi.fn(async (_name: string, _payload: unknown) => {});
  window.__ZORV_BRIDGE__ = {
    emit,
    listen: async (name, handler) => {
      const set = handlers.get(name) ?? new Set();
      set.add(handler);
      handlers.set(name, set);
      return () => void set.delete(handler);
    },
  };
  return {
    emit,
    /** Names and payloads emitted so far. */
    sent: () => emit.mock.calls.map(([name, payload]) => [name, payload] as const),
    send: (name: string, payload: unknown = null) => handlers.get(name)?.forEach((h) => h({ payload })),
    listeners: (name: string) => handlers.get(name)?.size ?? 0,
    remove: () => void delete window.__ZORV_BRIDGE__,
  };
}
