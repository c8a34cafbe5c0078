import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { BridgeChannel } from "../core/events";
import { installPageBridge, KEYS_NEVER_COME_MS, type PageMessage } from "./pageBridge";
import { installRelay } from "./relay";
import { start as startPage } from "./page";

type PageWindow = Window & typeof globalThis;

/** A window of its own (a frame), so each test installs the bridge afresh. */
function freshWindow(): PageWindow {
  const frame = document.createElement("iframe");
  document.body.append(frame);
  return frame.contentWindow as PageWindow;
}

/** A fresh page with the bridge in it; the user's keys are the ones `press` sends. */
function page(options: { userKeys?: boolean } = {}) {
  const win = freshWindow();
  const doc = win.document;
  doc.body.innerHTML = "<input id=field>";
  const userKeys = options.userKeys ?? true;
  const bridge = installPageBridge(win, { isShellKey: () => userKeys });
  const toShell: PageMessage[] = [];
  doc.addEventListener(BridgeChannel.toShell, (e) => toShell.push(JSON.parse((e as CustomEvent<string>).detail)));
  const order: string[] = [];
  // The page's own key handling, as the Capture page does it: a listener that sees each key.
  doc.addEventListener("keydown", (e) => order.push("key " + (e as KeyboardEvent).key));
  const field = doc.getElementById("field")!;
  return {
    win,
    doc,
    bridge,
    toShell,
    order,
    press: (key: string) => field.dispatchEvent(new win.KeyboardEvent("keydown", { key, bubbles: true })),
    fromShell: (message: object | string) =>
      doc.dispatchEvent(new win.CustomEvent(BridgeChannel.toPage, { detail: typeof message === "string" ? message : JSON.stringify(message) })),
    hear: (name: string) => bridge.listen(name, ({ payload }) => order.push(`${name} ${JSON.stringify(payload)}`)),
  };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.useRealTimers();
  document.body.innerHTML = "";
});

describe("shell events and key presses", () => {
  it("delivers an event without a key count at once, to the listeners of its name only", async () => {
    const p = page();
    await p.hear("zorv:capture-shown");
    await p.hear("zorv:other");
    p.fromShell({ name: "zorv:capture-shown", payload: '{"n":1}' });
    p.fromShell({ name: "zorv:capture-shown", payload: "not json" });
    expect(p.order).toEqual(['zorv:capture-shown {"n":1}', "zorv:capture-shown null"]);
  });

  it("holds an event sent after keys the page has not handled yet, and lets it go after the last of them", async () => {
    const p = page();
    await p.hear("zorv:capture-toggle");
    p.press("a");
    p.fromShell({ name: "zorv:capture-toggle", payload: "1", afterKeys: 3 });
    p.press("b");
    expect(p.order).toEqual(["key a", "key b"]);
    p.press("c"); // the third key: its own handling comes first, then the event
    expect(p.order).toEqual(["key a", "key b", "key c"]);
    await vi.advanceTimersByTimeAsync(0);
    expect(p.order).toEqual(["key a", "key b", "key c", "zorv:capture-toggle 1"]);
  });

  it("puts a held event before the handling of the next key when that key comes first", async () => {
    const p = page();
    await p.hear("zorv:capture-toggle");
    p.fromShell({ name: "zorv:capture-toggle", payload: "2", afterKeys: 1 });
    p.press("x");
    p.press("y"); // arrives before the release task of "x" has run
    expect(p.order).toEqual(["key x", "zorv:capture-toggle 2", "key y"]);
    await vi.advanceTimersByTimeAsync(KEYS_NEVER_COME_MS);
    expect(p.order).toHaveLength(3); // delivered once
  });

  it.each([
    ["keys already handled", 2, 2, true],
    ["keys still to come", 3, 2, false],
  ])("with %s, an event goes at once only when the page has taken them", async (_, afterKeys, pressed, atOnce) => {
    const p = page();
    await p.hear("zorv:e");
    for (let i = 0; i < pressed; i++) p.press("k" + i);
    p.fromShell({ name: "zorv:e", payload: "null", afterKeys });
    expect(p.order.includes("zorv:e null")).toBe(atOnce);
  });

  it("lets an event go after a second when its keys never come, and keys a page script makes do not count", async () => {
    const p = page({ userKeys: false });
    await p.hear("zorv:e");
    p.fromShell({ name: "zorv:e", payload: "5", afterKeys: 1 });
    p.press("fake");
    await vi.advanceTimersByTimeAsync(0);
    expect(p.order).toEqual(["key fake"]);
    await vi.advanceTimersByTimeAsync(KEYS_NEVER_COME_MS - 1);
    expect(p.order).toEqual(["key fake"]);
    await vi.advanceTimersByTimeAsync(1);
    expect(p.order).toEqual(["key fake", "zorv:e 5"]);
  });

  it("after giving up on keys that never came, holds later events only for the keys after them", async () => {
    const p = page();
    await p.hear("zorv:e");
    p.press("a");
    p.fromShell({ name: "zorv:e", payload: "1", afterKeys: 2 }); // one key counted by the shell never reaches the page
    await vi.advanceTimersByTimeAsync(KEYS_NEVER_COME_MS);
    expect(p.order).toEqual(["key a", "zorv:e 1"]);
    p.fromShell({ name: "zorv:e", payload: "2", afterKeys: 3 });
    p.press("b");
    await vi.advanceTimersByTimeAsync(0);
    expect(p.order).toEqual(["key a", "zorv:e 1", "key b", "zorv:e 2"]);
  });

  it("keeps an event behind its keys for as long as they keep coming to a page that is far behind", async () => {
    const p = page();
    await p.hear("zorv:e");
    p.fromShell({ name: "zorv:e", payload: "1", afterKeys: 4 });
    for (const key of ["a", "b", "c"]) {
      await vi.advanceTimersByTimeAsync(KEYS_NEVER_COME_MS - 100);
      p.press(key);
    }
    expect(p.order).toEqual(["key a", "key b", "key c"]);
    p.press("d");
    await vi.advanceTimersByTimeAsync(0);
    p.fromShell({ name: "zorv:e", payload: "2", afterKeys: 5 }); // not let go early by a count run ahead
    expect(p.order).toEqual(["key a", "key b", "key c", "key d", "zorv:e 1"]);
    p.press("e");
    await vi.advanceTimersByTimeAsync(0);
    expect(p.order).toEqual(["key a", "key b", "key c", "key d", "zorv:e 1", "key e", "zorv:e 2"]);
  });

  it("answers a keys-handled request once the named keys are handled, in order with held events", async () => {
    const p = page();
    await p.hear("zorv:e");
    p.fromShell({ name: "zorv:e", payload: '"first"', afterKeys: 1 });
    p.fromShell({ keysHandled: 7, afterKeys: 1 });
    expect(p.toShell).toEqual([]);
    p.press("q");
    await vi.advanceTimersByTimeAsync(0);
    expect(p.order).toEqual(["key q", 'zorv:e "first"']);
    expect(p.toShell).toEqual([{ kind: "keys-handled", id: 7 }]);
  });

  it("ignores messages that are not JSON text and keeps other listeners when one throws", async () => {
    const p = page();
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    await p.bridge.listen("zorv:e", () => {
      throw new Error("boom");
    });
    await p.hear("zorv:e");
    p.fromShell("{broken");
    p.doc.dispatchEvent(new p.win.CustomEvent(BridgeChannel.toPage, { detail: { name: "zorv:e" } }));
    p.fromShell({ name: "zorv:e", payload: "1" });
    expect(p.order).toEqual(["zorv:e 1"]);
    expect(errors).toHaveBeenCalledTimes(1);
    errors.mockRestore();
  });

  it("stops calling a listener once it stopped listening", async () => {
    const p = page();
    const off = await p.hear("zorv:e");
    off();
    p.fromShell({ name: "zorv:e", payload: "1" });
    expect(p.order).toEqual([]);
  });
});

describe("what the page sends", () => {
  it.each([
    ["a value", { a: 1 }, '{"a":1}'],
    ["nothing", undefined, "null"],
    ["a text", "一句话", '"一句话"'],
  ])("emits %s as JSON text", async (_, payload, text) => {
    const p = page();
    await p.bridge.emit("zorv:captured", payload);
    expect(p.toShell).toEqual([{ kind: "emit", name: "zorv:captured", payload: text }]);
  });

  it.each(["", "zorv capture", "zorv:<x>", "a\nb", "emoji🙂"])("refuses the event name %j", async (name) => {
    const p = page();
    await expect(p.bridge.emit(name, null)).rejects.toThrow("invalid event name");
    await expect(p.bridge.listen(name, () => {})).rejects.toThrow("invalid event name");
    expect(p.toShell).toEqual([]);
  });

  it("refuses a payload that is no JSON and a handler that is no function", async () => {
    const p = page();
    const loop: Record<string, unknown> = {};
    loop.self = loop;
    await expect(p.bridge.emit("zorv:e", loop)).rejects.toThrow();
    await expect(p.bridge.listen("zorv:e", "nope" as never)).rejects.toThrow(TypeError);
    expect(p.toShell).toEqual([]);
  });

  it("puts a frozen bridge on the window that a page script cannot replace", () => {
    const p = page();
    const w = p.win as unknown as { __ZORV_BRIDGE__: unknown };
    expect(w.__ZORV_BRIDGE__).toBe(p.bridge);
    expect(Object.isFrozen(p.bridge)).toBe(true);
    expect(() => {
      w.__ZORV_BRIDGE__ = {};
    }).toThrow();
  });
});

describe("drag regions", () => {
  const regions = `
    <header data-zorv-drag-region><span id=plain-child>x</span></header>
    <div data-zorv-drag-region="deep"><p id=deep-child>y</p><button data-zorv-no-drag id=button>z</button></div>`;

  it.each([
    ["the marked element itself", "header", 0, true],
    ["a child of a shallow region", "#plain-child", 0, false],
    ["a child of a deep region", "#deep-child", 0, true],
    ["an element marked no-drag", "#button", 0, false],
    ["a secondary button", "header", 2, false],
  ])("a press on %s moves the window: %s", (_, selector, button, drags) => {
    const p = page();
    p.doc.body.innerHTML = regions;
    const target = p.doc.querySelector(selector)!;
    const press = new p.win.MouseEvent("mousedown", { button, bubbles: true, cancelable: true });
    target.dispatchEvent(press);
    expect(p.toShell).toEqual(drags ? [{ kind: "drag" }] : []);
    expect(press.defaultPrevented).toBe(drags);
  });
});

describe("the two entry points", () => {
  it("the page script starts only on the app origin", () => {
    startPage("mirelle://app");
    expect("__ZORV_BRIDGE__" in window).toBe(false);
    startPage(location.origin);
    expect("__ZORV_BRIDGE__" in window).toBe(true);
  });

  it("the relay passes on text from the page world and nothing else", () => {
    const win = freshWindow();
    const doc = win.document;
    const posted: string[] = [];
    installRelay(doc, (text) => posted.push(text));
    doc.dispatchEvent(new win.CustomEvent(BridgeChannel.toShell, { detail: '{"kind":"drag"}' }));
    doc.dispatchEvent(new win.CustomEvent(BridgeChannel.toShell, { detail: { kind: "drag" } }));
    expect(posted).toEqual(['{"kind":"drag"}']);
  });
});
