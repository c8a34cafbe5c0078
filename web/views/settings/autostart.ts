// "登录时启动": whether the desktop shell starts at login. The shell owns the autostart entry; the
// page asks for its state and switches it over the bridge, and shows what the shell answers.
//   zorv:autostart-get  -> shell, no payload
//   zorv:autostart-set  -> shell, true or false
//   zorv:autostart      <- shell, {"enabled": bool, "ok": bool}

import { useCallback, useEffect, useState } from "react";
import { emitBridge, hasBridge, listenBridge } from "../../core/bridge";
import { BridgeEvent } from "../../core/events";

export const AUTOSTART_ROW_NAME = "登录时启动";
// A login start is a start like any other: the Main window opens, so the row says so.
export const AUTOSTART_ROW_DESCRIPTION = "登录电脑后自动打开 Mirelle 的主窗口，热键随时可用。";
export const AUTOSTART_FAILED = "没能修改登录启动项，请稍后再试。";

export interface AutostartAnswer {
  enabled: boolean;
  ok: boolean;
}

/** The shell's answer, or null for anything else. */
export function parseAutostartAnswer(payload: unknown): AutostartAnswer | null {
  if (typeof payload !== "object" || payload === null) return null;
  const { enabled, ok } = payload as Record<string, unknown>;
  if (typeof enabled !== "boolean" || typeof ok !== "boolean") return null;
  return { enabled, ok };
}

export interface Autostart {
  /** Only the desktop shell can start at login. */
  available: boolean;
  /** Null until the shell has told. */
  enabled: boolean | null;
  failed: boolean;
  setEnabled(next: boolean): void;
}

export function useAutostart(): Autostart {
  const available = hasBridge();
  const [enabled, setState] = useState<boolean | null>(null);
  const [failed, setFailed] = useState(false);

  useEffect(() => {
    if (!available) return;
    let stop: (() => void) | undefined;
    let gone = false;
    void listenBridge(BridgeEvent.autostart, (payload) => {
      const answer = parseAutostartAnswer(payload);
      if (!answer) return;
      setState(answer.enabled);
      setFailed(!answer.ok);
    }).then((unlisten) => {
      if (gone) unlisten();
      else stop = unlisten;
      // Asked once the listener is in place, so the answer cannot pass it by.
      if (!gone) void emitBridge(BridgeEvent.autostartGet);
    });
    return () => {
      gone = true;
      stop?.();
    };
  }, [available]);

  // The switch shows the shell's answer, not the wish: it moves once the entry is written or gone.
  const setEnabled = useCallback((next: boolean) => {
    setFailed(false);
    void emitBridge(BridgeEvent.autostartSet, next);
  }, []);

  return { available, enabled, failed, setEnabled };
}
