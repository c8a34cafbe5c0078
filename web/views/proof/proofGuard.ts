// A sensitive change the service may refuse until the owner proves who they are: the refused
// change is kept while a code is asked for, then tried again by itself. Shared by the Account
// page and the Login page's bind prompt.
import { useCallback, useRef } from "react";

export interface GuardedAction {
  action(): Promise<unknown>;
  success(): void | Promise<void>;
  failure(err: unknown): void;
}

/** The service's answer that the change needs a fresh proof of identity first. */
export const needsProof = (err: unknown) =>
  Boolean(err && typeof err === "object" && (err as { needVerify?: unknown }).needVerify);

/**
 * `ask` opens the proof step and says whether it could (an account without any identity to send
 * a code to still gets the step, which then explains itself; a page that has not loaded the
 * account yet cannot ask).
 */
export function useProofGuard(ask: () => boolean) {
  const pending = useRef<GuardedAction | null>(null);
  const askRef = useRef(ask);
  askRef.current = ask;

  const run = useCallback(async (guarded: GuardedAction) => {
    try {
      await guarded.action();
    } catch (err) {
      if (needsProof(err) && askRef.current()) pending.current = guarded;
      else guarded.failure(err);
      return;
    }
    await guarded.success();
  }, []);

  /** Asks for the proof before trying, where the change is known to need one. */
  const proveFirst = useCallback(
    async (guarded: GuardedAction) => {
      if (askRef.current()) pending.current = guarded;
      else await run(guarded);
    },
    [run],
  );

  /** The proof was accepted: the kept change runs again (a repeated demand asks again). */
  const accepted = useCallback(async () => {
    const next = pending.current;
    pending.current = null;
    if (next) await run(next);
  }, [run]);

  /** The proof step was closed: the kept change is forgotten. */
  const forget = useCallback(() => {
    pending.current = null;
  }, []);

  return { run, proveFirst, accepted, forget };
}
