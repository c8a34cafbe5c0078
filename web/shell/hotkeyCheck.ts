// Asking the desktop shell to take a combination before it is stored: the shell registers it and
// answers whether the desktop gave it (another program may hold it, or the text names no key).
//   zorv:hotkey-changed     -> shell, the accelerator
//   zorv:hotkey-registered  <- shell, {"accelerator": text, "ok": bool, "error": null | "unknown" | text}
//   zorv:hotkey-pause       -> shell: let the current combination go while a new one is recorded
import { emitBridge, listenBridge } from "../core/bridge";
import { HOTKEY_CHANGED } from "./hotkey";
import { BridgeEvent } from "../core/events";

export const REGISTERED_EVENT = BridgeEvent.hotkeyRegistered;
export const PAUSE_EVENT = BridgeEvent.hotkeyPause;
/** A shell that does not answer (an older one) is taken to have registered it. */
export const SHELL_ANSWER_WAIT_MS = 3000;

export interface ShellAnswer {
  ok: boolean;
  /** "unknown" when the shell knows no such combination, else the desktop's own words. */
  error: string | null;
}

export function parseRegistration(payload: unknown, accelerator: string): ShellAnswer | null {
  if (typeof payload !== "object" || payload === null) return null;
  const p = payload as Record<string, unknown>;
  if (p.accelerator !== accelerator || typeof p.ok !== "boolean") return null;
  return { ok: p.ok, error: typeof p.error === "string" ? p.error : null };
}

/** Registers `accelerator` with the shell; the shell's answer, or null when none came in time. */
export async function registerWithShell(accelerator: string, waitMs = SHELL_ANSWER_WAIT_MS): Promise<ShellAnswer | null> {
  let stop: () => void = () => {};
  const answered = new Promise<ShellAnswer | null>((resolve) => {
    const timer = setTimeout(() => resolve(null), waitMs);
    void listenBridge(REGISTERED_EVENT, (payload) => {
      const answer = parseRegistration(payload, accelerator);
      if (!answer) return;
      clearTimeout(timer);
      resolve(answer);
    }).then((off) => {
      stop = off;
      // Sent once the listener is in place, so that the answer cannot pass it by.
      void emitBridge(HOTKEY_CHANGED, accelerator);
    });
  });
  const answer = await answered;
  stop();
  return answer;
}

export function pauseShellHotkey(): void {
  void emitBridge(PAUSE_EVENT);
}

/** Gives the shell back the stored combination (after a refusal, or a recording given up). */
export function restoreShellHotkey(accelerator: string): void {
  void emitBridge(HOTKEY_CHANGED, accelerator);
}
