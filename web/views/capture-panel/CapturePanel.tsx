// The in-page Capture panel, for pages without a Capture window (a plain browser, Android): the
// stored hotkey toggles it while the page has focus, one line goes in, Enter hands it to the
// Outbox through the in-page `zorv:capture`, and the line flies off.
//
// A hotkey press during the hand-off means "another one": the panel stays open with an empty,
// focused field instead of closing under the user's fingers. A press while open and idle closes.
import { useCallback, useEffect, useRef, useState, type KeyboardEvent as ReactKeyboardEvent } from "react";
import { AnimatePresence, motion, MotionConfig } from "motion/react";
import { emitBridge, hasBridge, listenBridge } from "../../core/bridge";
import { firePageEvent, onPageEvent } from "../../core/env";
import { BridgeEvent, PageEvent } from "../../core/events";
import { isComposing } from "../../theme/keys";
import { EASE_OUT_SOFT, EASE_OVERSHOOT, SlidingSheet, useReducedMotionCap } from "../../theme";
import { onSharedLine, SHARE_CHANNEL } from "../../pwa/share";
import { useDraft, writeDraft } from "../../shell/drafts";
import { HOTKEY_CHANGED, keyPressMatches, readHotkey } from "../../shell/hotkey";
import { hotkeyAsRead } from "../../shell/hotkeyNames";
import "./capturePanel.css";


export const PANEL_FOCUS_DELAY_MS = 60;
export const PANEL_HAND_OFF_MS = 720;
export const TOGGLE_BRIDGE_EVENT = BridgeEvent.toggleCapture;
export const CLOSED_BRIDGE_EVENT = BridgeEvent.captureClosed;

export function CapturePanel() {
  const [open, setOpen] = useState(false);
  const [text, setText] = useDraft("capture-panel");
  const [flying, setFlying] = useState(false);
  const [card, setCard] = useState<{ text: string; serial: number } | null>(null);
  const [hotkey, setHotkey] = useState(readHotkey);
  const cap = useReducedMotionCap();

  const field = useRef<HTMLInputElement>(null);
  const openRef = useRef(false);
  const flyingRef = useRef(false);
  // The line in the field came from another app's share, so it is sent as one.
  const fromShare = useRef(false);
  const handOff = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const focusTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const serial = useRef(0);

  const endFlight = useCallback(() => {
    clearTimeout(handOff.current);
    flyingRef.current = false;
    setFlying(false);
  }, []);

  const close = useCallback(() => {
    if (!openRef.current) return;
    clearTimeout(focusTimer.current);
    // A line already handed off is not a draft any more.
    if (flyingRef.current) setText("");
    fromShare.current = false;
    endFlight();
    openRef.current = false;
    setOpen(false);
    if (hasBridge()) void emitBridge(CLOSED_BRIDGE_EVENT, null);
  }, [endFlight, setText]);

  const show = useCallback(() => {
    openRef.current = true;
    setOpen(true);
    clearTimeout(focusTimer.current);
    focusTimer.current = setTimeout(() => field.current?.focus(), PANEL_FOCUS_DELAY_MS);
  }, []);

  const toggle = useCallback(() => {
    if (flyingRef.current) {
      // Another one: keep the panel, empty the field and take keys at once.
      endFlight();
      setText("");
      field.current?.focus();
      return;
    }
    if (openRef.current) close();
    else show();
  }, [close, endFlight, setText, show]);

  // A line shared from another app while the window is wide waits here for Enter.
  useEffect(
    () =>
      onSharedLine((line) => {
        fromShare.current = true;
        setText(line);
        show();
      }),
    [setText, show],
  );

  const submit = () => {
    const line = text.trim();
    if (!line || flyingRef.current) return;
    firePageEvent(PageEvent.capture, fromShare.current ? { text: line, channel: SHARE_CHANNEL } : line);
    fromShare.current = false;
    flyingRef.current = true;
    setFlying(true);
    writeDraft("capture-panel", "");
    setCard({ text, serial: ++serial.current });
    handOff.current = setTimeout(() => {
      flyingRef.current = false;
      setFlying(false);
      setText("");
      close();
    }, PANEL_HAND_OFF_MS);
  };

  useEffect(() => onPageEvent(HOTKEY_CHANGED, () => setHotkey(readHotkey())), []);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.defaultPrevented) return;
      if (keyPressMatches(e, hotkey)) {
        e.preventDefault();
        toggle();
      } else if (e.key === "Escape" && openRef.current) {
        close();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [hotkey, toggle, close]);

  useEffect(() => {
    if (!hasBridge()) return;
    void emitBridge(CLOSED_BRIDGE_EVENT, null);
    let stop: (() => void) | undefined;
    let gone = false;
    void listenBridge(TOGGLE_BRIDGE_EVENT, toggle).then((off) => (gone ? off() : (stop = off)));
    return () => {
      gone = true;
      stop?.();
    };
  }, [toggle]);

  useEffect(
    () => () => {
      clearTimeout(handOff.current);
      clearTimeout(focusTimer.current);
    },
    [],
  );

  const onFieldKey = (e: ReactKeyboardEvent<HTMLInputElement>) => {
    if (e.key === "Enter" && !isComposing(e)) {
      e.preventDefault();
      submit();
    }
  };

  return (
    <MotionConfig reducedMotion="user">
      <SlidingSheet
        open={open}
        onClose={close}
        label="扔给我"
        className="zorv-capture-panel"
        backdropClassName="zorv-panel-backdrop"
        hidden={{ opacity: 0, y: 60 }}
        shown={{ opacity: 1, y: 0 }}
        duration={cap(0.3)}
        backdropDuration={cap(0.15)}
        ease={EASE_OUT_SOFT}
        sheetKey="panel"
      >
            <header className="zorv-capture-panel__head">
              <span className="zorv-capture-panel__title">扔给我</span>
              <span className="zorv-capture-panel__hotkey">{hotkeyAsRead(hotkey)}</span>
            </header>
            <input
              ref={field}
              className="zorv-capture-panel__field"
              aria-label="扔给我"
              placeholder="想到什么，一句话扔进来…"
              value={text}
              onChange={(e) => setText(e.target.value)}
              onKeyDown={onFieldKey}
            />
            <footer className="zorv-capture-panel__foot">
              <span className="zorv-capture-panel__hint">回车即存 · 不选分类 · 不打标签</span>
              <button type="button" className="zorv-capture-panel__save" onClick={submit} data-flying={flying || undefined}>
                记下
              </button>
            </footer>
            <AnimatePresence>
              {card && (
                <motion.div
                  key={card.serial}
                  className="zorv-capture-panel__flight"
                  aria-hidden="true"
                  initial={{ opacity: 1, y: 0, scale: 1 }}
                  animate={{ opacity: 0, y: -44, scale: 0.94 }}
                  transition={{ duration: cap(0.55), ease: EASE_OVERSHOOT }}
                  onAnimationComplete={() => setCard((c) => (c?.serial === card.serial ? null : c))}
                >
                  {card.text}
                </motion.div>
              )}
            </AnimatePresence>
      </SlidingSheet>
    </MotionConfig>
  );
}
