import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { hasBridge } from "../core/bridge";
import { firePageEvent } from "../core/env";
import { formatKeyPress, HOTKEY_CHANGED, readHotkey, REFUSED_HOTKEYS, SUPER_KEYS, writeHotkey } from "./hotkey";
import { pauseShellHotkey, registerWithShell, restoreShellHotkey } from "./hotkeyCheck";
import { hotkeyAsRead } from "./hotkeyNames";
import { PORTAL_UNBOUND, portalBound } from "./hotkeyPath";
import { HotkeyCommandOnly, useHotkeyPath } from "./hotkeyPathRow";
import "./hotkeyRecorder.css";

export const HOTKEY_ROW_NAME = "全局唤起快捷键";
export const HOTKEY_ROW_DESCRIPTION =
  "在任何软件里按一下就弹出速记窗，记完焦点自动归还原程序。装入桌面客户端后全局生效；当前网页版在窗口聚焦时生效。";
export const HOTKEY_TAKEN = "这个组合键被别的程序占用了，没有换成它，换一个试试。";
export const HOTKEY_UNKNOWN = "这个组合键在这台电脑上用不了，没有换成它，换一个试试。";

/**
 * The pill that shows the accelerator and records a new one: click, then press the combination.
 * Losing focus cancels; "Cmd+Space" and "Cmd+Tab" are refused silently. Inside the desktop shell
 * a combination is stored only once the shell has taken it; one it could not take is refused
 * with `onRefused`'s message, and the stored one stays.
 */
export function HotkeyRecorderButton({ onRefused }: { onRefused?: (message: string | null) => void }) {
  const [accelerator, setAccelerator] = useState(readHotkey);
  const [recording, setRecording] = useState(false);
  const [checking, setChecking] = useState<string | null>(null);
  const button = useRef<HTMLButtonElement>(null);
  // The key-up of an accepted Space would otherwise "click" the button and start recording again.
  const swallowKeyUp = useRef(false);
  const superHeld = useRef(false);

  useEffect(() => {
    if (recording) button.current?.focus();
  }, [recording]);

  useEffect(() => {
    const forget = () => (superHeld.current = false);
    window.addEventListener("blur", forget);
    return () => window.removeEventListener("blur", forget);
  }, []);

  const accept = (combo: string) => {
    writeHotkey(combo);
    setAccelerator(combo);
    firePageEvent(HOTKEY_CHANGED);
  };

  const start = () => {
    if (recording || checking) return;
    onRefused?.(null);
    setRecording(true);
    // The current combination would otherwise open the Capture window instead of reaching the row.
    if (hasBridge()) pauseShellHotkey();
  };

  const onKeyDown = (e: KeyboardEvent<HTMLButtonElement>) => {
    if (SUPER_KEYS.has(e.key)) superHeld.current = true;
    if (!recording) return;
    e.preventDefault();
    e.stopPropagation();
    const combo = formatKeyPress({ key: e.key, ctrlKey: e.ctrlKey, metaKey: e.metaKey, altKey: e.altKey, shiftKey: e.shiftKey, superKey: superHeld.current });
    if (combo === null || REFUSED_HOTKEYS.includes(combo)) return;
    setRecording(false);
    swallowKeyUp.current = true;
    if (!hasBridge()) {
      accept(combo);
      return;
    }
    setChecking(combo);
    void registerWithShell(combo).then((answer) => {
      setChecking(null);
      if (!answer || answer.ok) {
        accept(combo);
        return;
      }
      onRefused?.(answer.error === "unknown" ? HOTKEY_UNKNOWN : HOTKEY_TAKEN);
      restoreShellHotkey(readHotkey());
    });
  };

  const onKeyUp = (e: KeyboardEvent<HTMLButtonElement>) => {
    if (SUPER_KEYS.has(e.key)) superHeld.current = false;
    if (recording || swallowKeyUp.current) e.preventDefault();
    swallowKeyUp.current = false;
  };

  const onBlur = () => {
    if (!recording) return;
    setRecording(false);
    if (hasBridge()) restoreShellHotkey(readHotkey());
  };

  return (
    <button
      ref={button}
      type="button"
      className={recording ? "zorv-hotkey-pill is-recording" : "zorv-hotkey-pill"}
      aria-label={HOTKEY_ROW_NAME}
      aria-busy={checking !== null}
      onClick={start}
      onKeyDown={onKeyDown}
      onKeyUp={onKeyUp}
      onBlur={onBlur}
    >
      {recording ? "按下新组合键…" : hotkeyAsRead(checking ?? accelerator)}
    </button>
  );
}

/** The settings row: name and description on the left, the recorder on the right. */
export function HotkeySettingRow() {
  const [refusal, setRefusal] = useState<string | null>(null);
  const shellPath = useHotkeyPath();
  // Where the desktop alone may bind keys, a recorder would record something nothing can use.
  if (shellPath?.path === "command") return <HotkeyCommandOnly command={shellPath.command} />;
  const bound = shellPath?.path === "portal" ? shellPath.bound : null;
  return (
    <div className="zorv-hotkey-row">
      <div className="zorv-hotkey-row-text">
        <div className="zorv-hotkey-row-name">{HOTKEY_ROW_NAME}</div>
        <div className="zorv-hotkey-row-desc">{HOTKEY_ROW_DESCRIPTION}</div>
        {bound !== null && <div className="zorv-hotkey-row-bound">{bound ? portalBound(bound) : PORTAL_UNBOUND}</div>}
        {refusal && (
          <div className="zorv-hotkey-row-refusal" role="alert">
            {refusal}
          </div>
        )}
      </div>
      <HotkeyRecorderButton onRefused={setRefusal} />
    </div>
  );
}
