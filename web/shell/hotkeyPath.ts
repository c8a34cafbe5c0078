// How the desktop shell gets its hotkey in this session, so the Settings row offers what works:
//   zorv:hotkey-path-get  -> shell
//   zorv:hotkey-path      <- shell, {"path": "x11" | "portal" | "command", "why", "command", "bound": text | null}
// "command": a Wayland desktop without the shortcut portal; only the desktop's own custom
// shortcut, running `command`, can open the Capture window. "portal": the desktop binds the keys
// and `bound` is what it says it bound ("" none yet, null not answered yet).
import { emitBridge, listenBridge } from "../core/bridge";

export const HOTKEY_PATH_EVENT = "zorv:hotkey-path";
export const HOTKEY_PATH_GET = "zorv:hotkey-path-get";

export type HotkeyPathName = "x11" | "portal" | "command";

export interface HotkeyPath {
  path: HotkeyPathName;
  command: string;
  bound: string | null;
}

export function parseHotkeyPath(payload: unknown): HotkeyPath | null {
  if (typeof payload !== "object" || payload === null) return null;
  const p = payload as Record<string, unknown>;
  if (p.path !== "x11" && p.path !== "portal" && p.path !== "command") return null;
  if (typeof p.command !== "string") return null;
  const bound = typeof p.bound === "string" ? p.bound : null;
  return { path: p.path, command: p.command, bound };
}

/** Calls `onPath` with the shell's answer and every later change; returns the unsubscribe. */
export async function followHotkeyPath(onPath: (path: HotkeyPath) => void): Promise<() => void> {
  const stop = await listenBridge(HOTKEY_PATH_EVENT, (payload) => {
    const path = parseHotkeyPath(payload);
    if (path) onPath(path);
  });
  // Asked once the listener is in place, so that the answer cannot pass it by.
  await emitBridge(HOTKEY_PATH_GET);
  return stop;
}

export const COMMAND_ONLY_NOTE =
  "这个桌面不让程序自己抓快捷键，得由桌面来绑：在系统设置的键盘快捷键里新建一个自定义快捷键，让它运行下面这条命令，按下就会弹出速记窗。";
export const COPY_COMMAND = "复制命令";
export const COMMAND_COPIED = "已复制";
export const COPY_FAILED = "没能复制，请手动选中命令复制。";
export const PORTAL_UNBOUND = "桌面还没有给它绑定按键，可以在系统设置的快捷键里指定。";
export function portalBound(keys: string): string {
  return `桌面实际绑定的是 ${keys}。想换的话在这里录一个新的，或者到系统设置的快捷键里改。`;
}
