import { emitBridge, hasBridge, listenBridge } from "../core/bridge";
import { firePageEvent } from "../core/env";
import { BridgeEvent, PageEvent } from "../core/events";
import { readHotkey } from "../shell/hotkey";
import { hotkeyAsRead } from "../shell/hotkeyNames";
import { mountBackground } from "./background";
import { forgetEdits } from "./editHistory";
import { hintFor, keepsPasteHint, keyAction, lineOf } from "./rules";
import "../theme/theme.css";
import "./capture.css";

export { HINT_IDLE, HINT_PASTED } from "./rules";
export const HAND_OFF_MS = 700;
/** Sent with `zorv:capture-closed` when a hand-off ends; a dismissal sends null. */
export const HAND_OFF_END = "hand-off";
/** The page's answer to `zorv:capture-toggle`: `{ press, anotherOne }`. */
export const TOGGLE_ANSWER = BridgeEvent.captureToggleAnswer;

type Attrs = Record<string, string>;

function el<K extends keyof HTMLElementTagNameMap>(tag: K, attrs: Attrs, ...children: Array<Node | string>): HTMLElementTagNameMap[K] {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(attrs)) node.setAttribute(name, value);
  node.append(...children);
  return node;
}

/**
 * Draws the Capture window's content into `host`: one line in, handed to the Main page, then out
 * of the way. The shell shows and hides the window; the page only asks to be closed. Answers the
 * operation that takes the page down again.
 *
 * A show, or a press of the hotkey, that comes while a line is still flying off is "another
 * one": the field empties at once for the next line, the flying line finishes over it, and the
 * end of that hand-off leaves the new line alone. The page tells the shell, which keeps the
 * window up; a press with no line flying lets the shell hide the window.
 *
 * A key typed changes nothing but the field itself (the hint only when the paste hint goes), so
 * typing costs no drawing in the window the user types into all day.
 */
export function mountCapturePage(host: HTMLElement): () => void {
  const accel = el("span", { class: "zorv-capture-pill zorv-capture-accel" });
  const field = el("input", {
    class: "zorv-capture-field",
    "data-zorv-no-drag": "",
    type: "text",
    placeholder: "想到什么，一句话扔进来…",
    "aria-label": "速记",
    autocomplete: "off",
    spellcheck: "false",
  });
  const hint = el("span", { class: "zorv-capture-hint" });
  const button = el("button", { type: "button", class: "zorv-capture-commit", "data-zorv-no-drag": "" }, "记下");
  const sheet = el(
    "div",
    { class: "zorv-capture-sheet", "data-zorv-drag-region": "deep" },
    el("div", { class: "zorv-capture-top" }, el("span", { class: "zorv-capture-title" }, "扔给我"), el("span", { class: "zorv-capture-pill" }, "按住拖动"), accel),
    field,
    el("div", { class: "zorv-capture-bottom" }, hint, button),
  );
  const editsFrame = el("iframe", { hidden: "", tabindex: "-1", "aria-hidden": "true", title: "" });
  const page = el(
    "div",
    { class: "sunny zorv-capture" },
    el("div", { class: "grain", "aria-hidden": "true" }),
    el("div", { class: "zorv-capture-area", "data-zorv-drag-region": "deep" }, el("div", { class: "zorv-capture-card" }, el("div", { class: "zorv-capture-back", "aria-hidden": "true" }), sheet)),
    editsFrame,
  );

  let pasted = false;
  // The line in the field was committed and its hand-off runs: Enter and the button wait.
  let committed = false;
  const running = new Set<number>();
  // Hand-offs a later show took over: their end must not touch the field.
  const overtaken = new Set<number>();
  let nextId = 1;
  const timers = new Set<ReturnType<typeof setTimeout>>();

  const setText = (node: HTMLElement, text: string) => {
    if (node.textContent !== text) node.textContent = text;
  };
  const showHint = () => setText(hint, hintFor(pasted, committed));
  // Read again at every show: the Settings view may have changed it meanwhile.
  const showHotkey = () => setText(accel, hotkeyAsRead(readHotkey()));

  const later = (ms: number, fn: () => void) => {
    const id = setTimeout(() => {
      timers.delete(id);
      fn();
    }, ms);
    timers.add(id);
  };

  // At once, not after a delay: the shell holds the keys typed after the hotkey until the window
  // has the keyboard, and this event reaches the page before them, so the first key lands in a
  // focused, selected field.
  const focusField = () => {
    field.focus();
    field.select();
  };

  // The committed line is on its way: the field is free for the next one.
  const freeField = () => {
    committed = false;
    field.value = "";
  };

  // Another one: the committed line keeps flying; the field is the next line's, now. At once,
  // so that a key already behind the press lands in the empty field.
  const startAnother = () => {
    running.forEach((id) => overtaken.add(id));
    freeField();
    pasted = false;
    showHint();
    focusField();
  };

  const onShown = () => {
    showHotkey();
    if (committed) startAnother();
    else focusField();
  };

  // A press while the window is shown reaches the page where it fell among the keys: after the
  // Enter typed just before it, before the first key of the next line.
  const onToggle = (press: unknown) => {
    const anotherOne = committed;
    if (anotherOne) startAnother();
    void emitBridge(TOGGLE_ANSWER, { press, anotherOne });
  };

  const dismiss = () => {
    if (hasBridge()) void emitBridge(BridgeEvent.captureClosed, null);
  };

  const commit = () => {
    const text = field.value;
    const line = lineOf(text);
    if (!line || committed) return;
    committed = true;
    const id = nextId++;
    running.add(id);
    const flying = el("div", { class: "zorv-capture-handoff", "data-testid": "capture-handoff" }, text);
    sheet.append(flying);
    showHint();
    if (hasBridge()) void emitBridge(BridgeEvent.captured, line);
    else firePageEvent(PageEvent.capture, line);
    later(HAND_OFF_MS, () => {
      running.delete(id);
      flying.remove();
      if (!overtaken.delete(id)) {
        freeField();
        pasted = false;
        showHint();
        forgetEdits(editsFrame); // the window goes; the line's undo steps are of no use
      }
      if (hasBridge()) void emitBridge(BridgeEvent.captureClosed, HAND_OFF_END);
    });
  };

  field.addEventListener("keydown", (e) => {
    const action = keyAction(e, field.value);
    if (!action) return;
    e.preventDefault();
    if (action === "commit") commit();
    else dismiss();
  });
  // The edit a paste causes keeps the paste hint; the user's next edit clears it.
  field.addEventListener("input", (e) => {
    if (keepsPasteHint((e as InputEvent).inputType)) return;
    pasted = false;
    showHint();
  });
  field.addEventListener("paste", () => {
    pasted = true;
    showHint();
  });
  // Keeps the keyboard in the field, so Enter and Escape still work after a click.
  button.addEventListener("mousedown", (e) => e.preventDefault());
  button.addEventListener("click", commit);

  showHint();
  showHotkey();
  const stopBackground = mountBackground(page);
  host.append(page);
  document.getElementById("boot")?.remove();
  focusField();

  const stops: Array<() => void> = [];
  let gone = false;
  const keep = (off: () => void) => (gone ? off() : stops.push(off));
  void listenBridge(BridgeEvent.captureShown, onShown).then(keep);
  void listenBridge(BridgeEvent.captureToggle, onToggle).then(keep);

  return () => {
    gone = true;
    stops.forEach((stop) => stop());
    timers.forEach(clearTimeout);
    timers.clear();
    stopBackground();
    page.remove();
  };
}
