import { memo, useCallback, useEffect, useRef, useState, type ChangeEvent, type KeyboardEvent } from "react";
import { flushSync } from "react-dom";
import { emitBridge, hasBridge, listenBridge } from "../core/bridge";
import { firePageEvent } from "../core/env";
import { BackgroundLayer, bucketOf, skyAttrOf, useTimeOfDay } from "../theme";
import { readHotkey } from "../shell/hotkey";
import { hotkeyAsRead } from "../shell/hotkeyNames";
import { forgetEdits } from "./editHistory";
import "./capture.css";

export const HAND_OFF_MS = 700;
/** Sent with `zorv:capture-closed` when a hand-off ends; a dismissal sends null. */
export const HAND_OFF_END = "hand-off";
/** The page's answer to `zorv:capture-toggle`: `{ press, anotherOne }`. */
export const TOGGLE_ANSWER = "zorv:capture-toggle-answer";
export const HINT_IDLE = "回车收下 · 空回车或 Esc 退走";
export const HINT_PASTED = "已粘贴 · 可补充，回车收下";

/** A key press that belongs to an input-method composition (candidate choice, cancel). */
function isComposing(e: KeyboardEvent): boolean {
  return e.nativeEvent.isComposing || e.nativeEvent.keyCode === 229;
}

// Every key typed redraws the page; what does not change with the line is drawn once.
const Background = memo(BackgroundLayer);

const CardTop = memo(function CardTop({ hotkey }: { hotkey: string }) {
  return (
    <div className="zorv-capture-top">
      <span className="zorv-capture-title">扔给我</span>
      <span className="zorv-capture-pill">按住拖动</span>
      <span className="zorv-capture-pill zorv-capture-accel">{hotkeyAsRead(hotkey)}</span>
    </div>
  );
});

interface HandOff {
  id: number;
  text: string;
}

/**
 * The Capture window's content: one line in, handed to the Main page, then out of the way.
 * The shell shows and hides the window; the page only asks to be closed.
 *
 * A show, or a press of the hotkey, that comes while a line is still flying off is "another
 * one": the field empties at once for the next line, the flying line finishes over it, and the
 * end of that hand-off leaves the new line alone. The page tells the shell, which keeps the
 * window up; a press with no line flying lets the shell hide the window.
 */
export function CapturePage() {
  // The field keeps its own text: a key typed redraws nothing of the page, so typing costs no
  // render work in the window the user types into all day.
  const [pasted, setPasted] = useState(false);
  const [handOffs, setHandOffs] = useState<HandOff[]>([]);
  // Read again at every show: the Settings view may have changed it meanwhile.
  const [hotkey, setHotkey] = useState(readHotkey);
  // The line in the field was committed and its hand-off runs: Enter and the button wait.
  const committed = useRef(false);
  const running = useRef(new Set<number>());
  // Hand-offs a later show took over: their end must not touch the field.
  const overtaken = useRef(new Set<number>());
  const nextId = useRef(1);
  const field = useRef<HTMLInputElement>(null);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());
  const editsFrame = useRef<HTMLIFrameElement>(null);
  useTimeOfDay(); // redraws every minute so the palette follows the clock
  const sky = skyAttrOf(bucketOf(new Date().getHours()));

  const later = useCallback((ms: number, fn: () => void) => {
    const id = setTimeout(() => {
      timers.current.delete(id);
      fn();
    }, ms);
    timers.current.add(id);
  }, []);

  // At once, not after a delay: the shell holds the keys typed after the hotkey until the window
  // has the keyboard, and this event reaches the page before them, so the first key lands in a
  // focused, selected field.
  const focusField = useCallback(() => {
    field.current?.focus();
    field.current?.select();
  }, []);

  // The committed line is on its way: the field is free for the next one.
  const freeField = useCallback(() => {
    committed.current = false;
    if (field.current) field.current.value = "";
  }, []);

  // Another one: the committed line keeps flying; the field is the next line's, now. At once,
  // so that a key already behind the press lands in the empty field.
  const startAnother = useCallback(() => {
    running.current.forEach((id) => overtaken.current.add(id));
    freeField();
    flushSync(() => setPasted(false));
    focusField();
  }, [focusField, freeField]);

  const onShown = useCallback(() => {
    setHotkey(readHotkey());
    if (committed.current) startAnother();
    else focusField();
  }, [focusField, startAnother]);

  // A press while the window is shown reaches the page where it fell among the keys: after the
  // Enter typed just before it, before the first key of the next line.
  const onToggle = useCallback(
    (press: unknown) => {
      const anotherOne = committed.current;
      if (anotherOne) startAnother();
      void emitBridge(TOGGLE_ANSWER, { press, anotherOne });
    },
    [startAnother],
  );

  useEffect(() => {
    document.getElementById("boot")?.remove();
    focusField();
    const stops: Array<() => void> = [];
    let gone = false;
    const keep = (off: () => void) => (gone ? off() : stops.push(off));
    void listenBridge("zorv:capture-shown", onShown).then(keep);
    void listenBridge("zorv:capture-toggle", onToggle).then(keep);
    const pending = timers.current;
    return () => {
      gone = true;
      stops.forEach((stop) => stop());
      pending.forEach(clearTimeout);
      pending.clear();
    };
  }, [focusField, onShown, onToggle]);

  const dismiss = () => {
    if (hasBridge()) void emitBridge("zorv:capture-closed", null);
  };

  const commit = () => {
    const text = field.current?.value ?? "";
    const line = text.trim();
    if (!line || committed.current) return;
    committed.current = true;
    const handOff = { id: nextId.current++, text };
    running.current.add(handOff.id);
    setHandOffs((list) => [...list, handOff]);
    if (hasBridge()) void emitBridge("zorv:captured", line);
    else firePageEvent("zorv:capture", line);
    later(HAND_OFF_MS, () => {
      running.current.delete(handOff.id);
      setHandOffs((list) => list.filter((h) => h.id !== handOff.id));
      if (!overtaken.current.delete(handOff.id)) {
        freeField();
        setPasted(false);
        forgetEdits(editsFrame.current); // the window goes; the line's undo steps are of no use
      }
      if (hasBridge()) void emitBridge("zorv:capture-closed", HAND_OFF_END);
    });
  };

  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (isComposing(e)) return;
    if (e.key === "Enter") {
      e.preventDefault();
      if (e.currentTarget.value.trim()) commit();
      else dismiss();
    } else if (e.key === "Escape") {
      e.preventDefault();
      dismiss();
    }
  };

  // The edit a paste causes keeps the paste hint; the user's next edit clears it.
  const onChange = (e: ChangeEvent<HTMLInputElement>) => {
    if ((e.nativeEvent as InputEvent).inputType !== "insertFromPaste") setPasted(false);
  };

  return (
    <div className="sunny zorv-capture" data-sky={sky}>
      <Background />
      <div className="grain" aria-hidden="true" />
      <div className="zorv-capture-area" data-zorv-drag-region="deep">
        <div className="zorv-capture-card">
          <div className="zorv-capture-back" aria-hidden="true" />
          <div className="zorv-capture-sheet" data-zorv-drag-region="deep">
            <CardTop hotkey={hotkey} />
            <input
              ref={field}
              className="zorv-capture-field"
              data-zorv-no-drag=""
              type="text"
              defaultValue=""
              placeholder="想到什么，一句话扔进来…"
              aria-label="速记"
              autoComplete="off"
              spellCheck={false}
              onChange={onChange}
              onPaste={() => setPasted(true)}
              onKeyDown={onKeyDown}
            />
            <div className="zorv-capture-bottom">
              <span className="zorv-capture-hint">{pasted && !committed.current ? HINT_PASTED : HINT_IDLE}</span>
              <button
                type="button"
                className="zorv-capture-commit"
                data-zorv-no-drag=""
                // Keeps the keyboard in the field, so Enter and Escape still work after a click.
                onMouseDown={(e) => e.preventDefault()}
                onClick={commit}
              >
                记下
              </button>
            </div>
            {handOffs.map((h) => (
              <div key={h.id} className="zorv-capture-handoff" data-testid="capture-handoff">
                {h.text}
              </div>
            ))}
          </div>
        </div>
      </div>
      <iframe ref={editsFrame} hidden tabIndex={-1} aria-hidden="true" title="" />
    </div>
  );
}
