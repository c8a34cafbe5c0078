// A stand-in for the shell's bridge, put into the runtime like a fake store or clock. Used only
// by tests.

import { vi } from "vitest";
import { setRuntime, type BridgeHandler, type ShellBridge } from "./env";

/** Installs a fake shell bridge that records emits and lets a test send events to the page. */
export function installFakeBridge() {
  const handlers = new Map<string, Set<BridgeHandler<any>>>();
  const emit = vi.fn(async (_name: string, _payload: unknown) => {});
  const bridge: ShellBridge = {
    emit,
    listen: async (name, handler) => {
      const set = handlers.get(name) ?? new Set();
      set.add(handler);
      handlers.set(name, set);
      return () => void set.delete(handler);
    },
  };
  setRuntime({ bridge: () => bridge });
  return {
    emit,
    /** Names and payloads emitted so far. */
    sent: () => emit.mock.calls.map(([name, payload]) => [name, payload] as const),
    send: (name: string, payload: unknown = null) => handlers.get(name)?.forEach((h) => h({ payload })),
    listeners: (name: string) => handlers.get(name)?.size ?? 0,
    /** Leaves the page outside the shell again. */
    remove: () => setRuntime({ bridge: () => undefined }),
  };
}

export type FakeBridge = ReturnType<typeof installFakeBridge>;
