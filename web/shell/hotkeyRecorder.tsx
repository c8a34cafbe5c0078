import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { firePageEvent } from "../core/env";
import { displayHotkey, formatKeyPress, HOTKEY_CHANGED, readHotkey, REFUSED_HOTKEYS, writeHotkey } from "./hotkey";
import "./hotkeyRecorder.css";

export const HOTKEY_ROW_NAME = "全局唤起快捷键";
export const HOTKEY_ROW_DESCRIPTION =
  "在任何软件里按一下就弹出速记窗，记完焦点自动归还原程序。装入桌面客户端后全局生效；当前网页版在窗口聚焦时生效。";

/**
 * The pill that shows the accelerator and records a new one: click, then press the combination.
 * Losing focus cancels; "Cmd+Space" and "Cmd+Tab" are refused silently.
 */
export function HotkeyRecorderButton() {
  const [accelerator, setAccelerator] = useState(readHotkey);
  const [recording, setRecording] = useState(false);
  const button = useRef<HTMLButtonElement>(null);
  // The key-up of an accepted Space would otherwise "click" the button and start recording again.
  const swallowKeyUp = useRef(false);

  useEffect(() => {
    if (recording) button.current?.focus();
  }, [recording]);

  const onKeyDown = (e: KeyboardEvent<HTMLButtonElement>) => {
    if (!recording) return;
    e.preventDefault();
    e.stopPropagation();
    const combo = formatKeyPress(e);
    if (combo === null || REFUSED_HOTKEYS.includes(combo)) return;
    writeHotkey(combo);
    setAccelerator(combo);
    setRecording(false);
    swallowKeyUp.current = true;
    firePageEvent(HOTKEY_CHANGED);
  };

  const onKeyUp = (e: KeyboardEvent<HTMLButtonElement>) => {
    if (recording || swallowKeyUp.current) e.preventDefault();
    swallowKeyUp.current = false;
  };

  return (
    <button
      ref={button}
      type="button"
      className={recording ? "zorv-hotkey-pill is-recording" : "zorv-hotkey-pill"}
      aria-label={HOTKEY_ROW_NAME}
      onClick={() => {
        if (!recording) setRecording(true);
      }}
      onKeyDown={onKeyDown}
      onKeyUp={onKeyUp}
      onBlur={() => setRecording(false)}
    >
      {recording ? "按下新组合键…" : displayHotkey(accelerator)}
    </button>
  );
}

/** The settings row: name and description on the left, the recorder on the right. */
export function HotkeySettingRow() {
  return (
    <div className="zorv-hotkey-row">
      <div className="zorv-hotkey-row-text">
        <div className="zorv-hotkey-row-name">{HOTKEY_ROW_NAME}</div>
        <div className="zorv-hotkey-row-desc">{HOTKEY_ROW_DESCRIPTION}</div>
      </div>
      <HotkeyRecorderButton />
    </div>
  );
}
