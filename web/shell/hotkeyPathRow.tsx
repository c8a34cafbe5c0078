import { useEffect, useState } from "react";
import { hasBridge } from "../core/bridge";
import { copyText } from "../views/copyText";
import { COMMAND_COPIED, COMMAND_ONLY_NOTE, COPY_COMMAND, COPY_FAILED, followHotkeyPath, type HotkeyPath } from "./hotkeyPath";
import { HOTKEY_ROW_DESCRIPTION, HOTKEY_ROW_NAME } from "./hotkeyRecorder";

/** The shell's hotkey path, once it has said; null outside the shell or before its answer. */
export function useHotkeyPath(): HotkeyPath | null {
  const [path, setPath] = useState<HotkeyPath | null>(null);
  useEffect(() => {
    if (!hasBridge()) return;
    let stop: (() => void) | undefined;
    let gone = false;
    void followHotkeyPath((next) => !gone && setPath(next)).then((off) => {
      if (gone) off();
      else stop = off;
    });
    return () => {
      gone = true;
      stop?.();
    };
  }, []);
  return path;
}

/** The hotkey row where only the desktop's own shortcut can open the Capture window. */
export function HotkeyCommandOnly({ command }: { command: string }) {
  const [copied, setCopied] = useState<boolean | null>(null);
  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(null), 2000);
    return () => clearTimeout(timer);
  }, [copied]);
  return (
    <div className="zorv-hotkey-row zorv-hotkey-row-command">
      <div className="zorv-hotkey-row-text">
        <div className="zorv-hotkey-row-name">{HOTKEY_ROW_NAME}</div>
        <div className="zorv-hotkey-row-desc">{HOTKEY_ROW_DESCRIPTION}</div>
        <div className="zorv-hotkey-row-bound">{COMMAND_ONLY_NOTE}</div>
        <div className="zorv-hotkey-command">
          <code aria-label="唤起速记窗的命令">{command}</code>
          <button type="button" className="zorv-hotkey-pill" onClick={async () => setCopied(await copyText(command))}>
            {copied ? COMMAND_COPIED : COPY_COMMAND}
          </button>
        </div>
        {copied === false && (
          <div className="zorv-hotkey-row-refusal" role="alert">
            {COPY_FAILED}
          </div>
        )}
      </div>
    </div>
  );
}
