// The hotkey setting: the stored accelerator string, its display form, and turning key presses
// into accelerators. An accelerator is modifiers in the fixed order Ctrl, Cmd, Alt, Shift, then one
// key name, joined by "+" (for example "Cmd+Shift+Space").
import { readKey, writeKey } from "../core/env";
import { PageEvent } from "../core/events";

export const HOTKEY_KEY = "zorv.hotkey";
export const DEFAULT_HOTKEY = "Cmd+Shift+Space";
/** In-page event raised after a new accelerator was stored. */
export const HOTKEY_CHANGED = PageEvent.hotkeyChanged;
/** Combinations the recorder refuses: the system keeps them for itself. */
export const REFUSED_HOTKEYS: readonly string[] = ["Cmd+Space", "Cmd+Tab"];

export function readHotkey(): string {
  return readKey(HOTKEY_KEY) || DEFAULT_HOTKEY;
}

/** Stores the accelerator; a store that refuses it is ignored. */
export function writeHotkey(accelerator: string): void {
  writeKey(HOTKEY_KEY, accelerator);
}

/** "Cmd+Shift+Space" reads "Cmd + Shift + Space". */
export function displayHotkey(accelerator: string): string {
  return accelerator.split("+").join(" + ");
}

export interface KeyPress {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  /**
   * The Super key is held. WebKitGTK names the key "Super" and reports no modifier flag for it
   * while it is held, so whoever sees the key events keeps track of it.
   */
  superKey?: boolean;
}

/** Key values of the Command / Super key on the engines the pages run in. */
export const SUPER_KEYS: ReadonlySet<string> = new Set(["Meta", "Super", "OS", "Hyper"]);
const MODIFIER_KEYS = new Set(["Control", "Alt", "Shift", ...SUPER_KEYS]);

/** The accelerator a key press forms, or null while only modifiers are held. */
export function formatKeyPress(e: KeyPress): string | null {
  if (MODIFIER_KEYS.has(e.key)) return null;
  const parts: string[] = [];
  if (e.ctrlKey) parts.push("Ctrl");
  if (e.metaKey || e.superKey) parts.push("Cmd");
  if (e.altKey) parts.push("Alt");
  if (e.shiftKey) parts.push("Shift");
  const name = e.key === " " ? "Space" : [...e.key].length === 1 ? e.key.toUpperCase() : e.key;
  parts.push(name);
  return parts.join("+");
}

export function keyPressMatches(e: KeyPress, accelerator: string): boolean {
  return formatKeyPress(e) === accelerator;
}
