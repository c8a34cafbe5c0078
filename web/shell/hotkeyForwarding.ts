import { useEffect } from "react";
import { emitBridge, hasBridge } from "../core/bridge";
import { onPageEvent } from "../core/env";
import { HOTKEY_CHANGED, readHotkey } from "./hotkey";

/**
 * Tells the shell which accelerator to register: once now, and again after every in-page
 * `zorv:hotkey-changed`. Only inside the desktop shell. Yields the operation that stops it.
 */
export function startHotkeyForwarding(): () => void {
  if (!hasBridge()) return () => {};
  const send = () => void emitBridge(HOTKEY_CHANGED, readHotkey());
  send();
  return onPageEvent(HOTKEY_CHANGED, send);
}

/** For the Main page root: forwards the stored accelerator for as long as the root is mounted. */
export function useHotkeyForwarding(): void {
  useEffect(() => startHotkeyForwarding(), []);
}
