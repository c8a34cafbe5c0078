// The page world's half of the shell's bridge: `window.__ZORV_BRIDGE__` for the page's code, the
// ordering of shell events against key presses, and the drag regions.
//
// The page world and the shell's relay world share the DOM but no script objects, so they talk
// through DOM events carrying JSON text. Page scripts never see the native handler: it exists
// only in the relay world, which runs only in the top frame of app pages.

import { BridgeChannel } from "../core/events";
import type { BridgeHandler, ShellBridge } from "../core/env";

/** Bridge event names: letters, digits and - / : _ (the shell refuses others as well). */
const EVENT_NAME = /^[\p{Alphabetic}\p{N}\-/:_]+$/u;
/** A count of keys that never comes (the page started after some keys) lets its event go once no key has come for this long. */
export const KEYS_NEVER_COME_MS = 1000;

/** What the shell sends into the page: an event, or a request to hear when keys are handled. */
interface ShellMessage {
  name?: unknown;
  payload?: unknown;
  afterKeys?: unknown;
  keysHandled?: unknown;
}

/** What the page sends to the shell. */
export type PageMessage = { kind: "emit"; name: string; payload: string } | { kind: "keys-handled"; id: number } | { kind: "drag" };

export interface PageBridgeOptions {
  /** Whether a key press came from the user through the view (a page script cannot fake one). */
  isShellKey?: (event: KeyboardEvent) => boolean;
}

interface HeldBack {
  message: ShellMessage;
  afterKeys: number;
  timer?: ReturnType<typeof setTimeout>;
}

/** Installs the page world's bridge into `win` and answers it. */
export function installPageBridge(win: Window & typeof globalThis, options: PageBridgeOptions = {}): ShellBridge {
  const doc = win.document;
  const isShellKey = options.isShellKey ?? ((event: KeyboardEvent) => event.isTrusted);
  const send = (message: PageMessage) =>
    doc.dispatchEvent(new win.CustomEvent(BridgeChannel.toShell, { detail: JSON.stringify(message) }));
  const handlers = new Map<number, { name: string; handler: BridgeHandler<any> }>();
  let nextId = 1;

  const dispatch = (message: ShellMessage) => {
    // The shell asks to hear when the keys it names have all been handled.
    if (typeof message.keysHandled === "number") {
      send({ kind: "keys-handled", id: message.keysHandled });
      return;
    }
    let payload: unknown;
    try {
      payload = JSON.parse(String(message.payload));
    } catch {
      payload = null;
    }
    for (const entry of [...handlers.values()]) {
      if (entry.name !== message.name) continue;
      try {
        entry.handler({ payload });
      } catch (error) {
        console.error(error);
      }
    }
  };

  // The view hands keys to the page one at a time, so an event the shell sends right after a
  // key can arrive first. An event sent "after the keys" names how many key presses the window
  // had received; it waits until every one of them is handled here, and it comes before the
  // handling of any key after them. A count that never comes lets it go once no key has come
  // for a second; while keys keep coming the page is only behind, and the event keeps its place.
  let keysTaken = 0;
  const heldBack: HeldBack[] = [];
  // Keys that never came are counted as taken once given up on: otherwise every later event
  // would wait for them too, a second each, and the shell's holds would run out meanwhile.
  const giveUpLater = (entry: HeldBack) => {
    clearTimeout(entry.timer);
    entry.timer = setTimeout(() => {
      keysTaken = Math.max(keysTaken, entry.afterKeys);
      release(keysBeforeHandled);
    }, KEYS_NEVER_COME_MS);
  };
  const release = (due: (entry: HeldBack) => boolean) => {
    for (let i = 0; i < heldBack.length; ) {
      const entry = heldBack[i];
      if (!due(entry)) {
        i++;
        continue;
      }
      heldBack.splice(i, 1);
      clearTimeout(entry.timer);
      dispatch(entry.message);
    }
  };
  const keysBeforeHandled = (entry: HeldBack) => entry.afterKeys <= keysTaken;
  win.addEventListener(
    "keydown",
    (event) => {
      if (!isShellKey(event)) return;
      release(keysBeforeHandled); // the keys before this one are handled
      keysTaken++;
      // This key's own handlers run after this capture listener; what waited for it goes next.
      if (heldBack.some(keysBeforeHandled)) setTimeout(() => release(keysBeforeHandled), 0);
      for (const entry of heldBack) if (!keysBeforeHandled(entry)) giveUpLater(entry);
    },
    true,
  );

  doc.addEventListener(BridgeChannel.toPage, (event) => {
    const detail = (event as CustomEvent<unknown>).detail;
    if (typeof detail !== "string") return;
    let message: ShellMessage;
    try {
      message = JSON.parse(detail);
    } catch {
      return;
    }
    if (typeof message !== "object" || message === null) return;
    if (typeof message.afterKeys !== "number" || message.afterKeys <= keysTaken) {
      dispatch(message);
      return;
    }
    const entry: HeldBack = { message, afterKeys: message.afterKeys };
    giveUpLater(entry);
    heldBack.push(entry);
  });

  const invalidName = (name: unknown) => new Error("invalid event name: " + String(name));
  const bridge: ShellBridge = {
    emit(name, payload) {
      if (typeof name !== "string" || !EVENT_NAME.test(name)) return Promise.reject(invalidName(name));
      let text: string | undefined;
      try {
        text = JSON.stringify(payload === undefined ? null : payload);
      } catch (error) {
        return Promise.reject(error);
      }
      send({ kind: "emit", name, payload: text === undefined ? "null" : text });
      return Promise.resolve();
    },
    listen(name, handler) {
      if (typeof name !== "string" || !EVENT_NAME.test(name)) return Promise.reject(invalidName(name));
      if (typeof handler !== "function") return Promise.reject(new TypeError("handler must be a function"));
      const id = nextId++;
      handlers.set(id, { name, handler });
      return Promise.resolve(() => void handlers.delete(id));
    },
  };
  Object.defineProperty(win, "__ZORV_BRIDGE__", { value: Object.freeze(bridge), enumerable: true });

  // Drag regions: a primary-button press on a marked element moves the window; the value "deep"
  // covers the whole subtree, except elements marked data-zorv-no-drag.
  doc.addEventListener(
    "mousedown",
    (event) => {
      if (event.button !== 0) return;
      for (let el: Element | null = event.target as Element | null; el instanceof win.Element; el = el.parentElement) {
        if (el.hasAttribute("data-zorv-no-drag")) return;
        if (!el.hasAttribute("data-zorv-drag-region")) continue;
        if (el === event.target || el.getAttribute("data-zorv-drag-region") === "deep") {
          event.preventDefault();
          send({ kind: "drag" });
        }
        return;
      }
    },
    true,
  );
  return bridge;
}
