import { useCallback, useEffect, useRef, useState, type ChangeEvent, type KeyboardEvent } from "react";
import { motion, MotionConfig } from "motion/react";
import { emitBridge, hasBridge, listenBridge } from "../core/bridge";
import { firePageEvent } from "../core/env";
import { BackgroundLayer, bucketOf, EASE_OUT_SOFT, EASE_OVERSHOOT, skyAttrOf, useReducedMotionCap, useTimeOfDay } from "../theme";
import { displayHotkey, readHotkey } from "../shell/hotkey";
import "./capture.css";

export const FOCUS_DELAY_MS = 80;
export const HAND_OFF_MS = 700;
export const HINT_IDLE = "回车收下 · 空回车或 Esc 退走";
export const HINT_PASTED = "已粘贴 · 可补充，回车收下";

/** A key press that belongs to an input-method composition (candidate choice, cancel). */
function isComposing(e: KeyboardEvent): boolean {
  return e.nativeEvent.isComposing || e.nativeEvent.keyCode === 229;
}

/**
 * The Capture window's content: one line in, handed to the Main page, then out of the way.
 * The shell shows and hides the window; the page only asks to be closed.
 */
export function CapturePage() {
  const [text, setText] = useState("");
  const [pasted, setPasted] = useState(false);
  const [handOff, setHandOff] = useState<string | null>(null);
  const handingOff = useRef(false);
  const field = useRef<HTMLInputElement>(null);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());
  const cap = useReducedMotionCap("sunny");
  useTimeOfDay(); // redraws every minute so the palette follows the clock
  const sky = skyAttrOf(bucketOf(new Date().getHours()));

  const later = useCallback((ms: number, fn: () => void) => {
    const id = setTimeout(() => {
      timers.current.delete(id);
      fn();
    }, ms);
    timers.current.add(id);
  }, []);

  const focusField = useCallback(() => {
    later(FOCUS_DELAY_MS, () => {
      field.current?.focus();
      field.current?.select();
    });
  }, [later]);

  useEffect(() => {
    document.getElementById("boot")?.remove();
    focusField();
    let stop: (() => void) | undefined;
    let gone = false;
    void listenBridge("zorv:capture-shown", focusField).then((off) => (gone ? off() : (stop = off)));
    const pending = timers.current;
    return () => {
      gone = true;
      stop?.();
      pending.forEach(clearTimeout);
      pending.clear();
    };
  }, [focusField]);

  const dismiss = () => {
    if (hasBridge()) void emitBridge("zorv:capture-closed", null);
  };

  const commit = () => {
    const line = text.trim();
    if (!line || handingOff.current) return;
    handingOff.current = true;
    setHandOff(text);
    if (hasBridge()) void emitBridge("zorv:captured", line);
    else firePageEvent("zorv:capture", line);
    later(HAND_OFF_MS, () => {
      handingOff.current = false;
      setHandOff(null);
      setText("");
      setPasted(false);
      dismiss();
    });
  };

  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (isComposing(e)) return;
    if (e.key === "Enter") {
      e.preventDefault();
      if (text.trim()) commit();
      else dismiss();
    } else if (e.key === "Escape") {
      e.preventDefault();
      dismiss();
    }
  };

  const onChange = (e: ChangeEvent<HTMLInputElement>) => {
    setText(e.target.value);
    // The edit a paste causes keeps the paste hint; the user's next edit clears it.
    if ((e.nativeEvent as InputEvent).inputType !== "insertFromPaste") setPasted(false);
  };

  return (
    <MotionConfig reducedMotion="user">
      <div className="sunny zorv-capture" data-sky={sky}>
        <BackgroundLayer />
        <div className="grain" aria-hidden="true" />
        <div className="zorv-capture-area" data-zorv-drag-region="deep">
          <motion.div
            className="zorv-capture-card"
            initial={{ y: 12, scale: 0.98, opacity: 0 }}
            animate={{ y: 0, scale: 1, opacity: 1 }}
            transition={{ duration: cap(0.25), ease: EASE_OUT_SOFT }}
          >
            <div className="zorv-capture-back" aria-hidden="true" />
            <div className="zorv-capture-sheet" data-zorv-drag-region="deep">
              <div className="zorv-capture-top">
                <span className="zorv-capture-title">扔给我</span>
                <span className="zorv-capture-pill">按住拖动</span>
                <span className="zorv-capture-pill zorv-capture-accel">{displayHotkey(readHotkey())}</span>
              </div>
              <input
                ref={field}
                className="zorv-capture-field"
                data-zorv-no-drag=""
                type="text"
                value={text}
                placeholder="想到什么，一句话扔进来…"
                aria-label="速记"
                autoComplete="off"
                spellCheck={false}
                onChange={onChange}
                onPaste={() => setPasted(true)}
                onKeyDown={onKeyDown}
              />
              <div className="zorv-capture-bottom">
                <span className="zorv-capture-hint">{pasted && handOff === null ? HINT_PASTED : HINT_IDLE}</span>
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
              {handOff !== null && (
                <motion.div
                  className="zorv-capture-handoff"
                  data-testid="capture-handoff"
                  initial={{ opacity: 1, y: 0, scale: 1 }}
                  animate={{ opacity: 0, y: -40, scale: 0.94 }}
                  transition={{ duration: cap(0.5), ease: EASE_OVERSHOOT }}
                >
                  {handOff}
                </motion.div>
              )}
            </div>
          </motion.div>
        </div>
      </div>
    </MotionConfig>
  );
}
