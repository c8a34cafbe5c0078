// The one way the core tells views that something changed: a set of listeners and a counter that
// moves on every notice, so `useSyncExternalStore` can read the counter as its snapshot.

export interface Signal<T = void> {
  /** Adds a listener; answers the operation that removes it again. */
  subscribe(listener: (value: T) => void): () => void;
  /** Moves the version, then calls every listener present when the notice began. */
  notify(value: T): void;
  /** A number that changes on every notice. */
  version(): number;
  /** Drops every listener (tests; a state that starts over). */
  clear(): void;
}

export function createSignal<T = void>(): Signal<T> {
  // Each subscription gets its own entry, so one function subscribed twice is called twice and
  // each of its unsubscribes removes only its own entry.
  const listeners = new Set<{ call: (value: T) => void }>();
  let version = 0;
  return {
    subscribe(listener) {
      const entry = { call: listener };
      listeners.add(entry);
      return () => void listeners.delete(entry);
    },
    notify(value) {
      version++;
      for (const entry of [...listeners]) entry.call(value);
    },
    version: () => version,
    clear: () => listeners.clear(),
  };
}
