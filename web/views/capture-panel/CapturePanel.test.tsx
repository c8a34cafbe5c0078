import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { MotionGlobalConfig } from "motion/react";
import { firePageEvent, onPageEvent } from "../../core/env";
import { CAPTURE_EVENT } from "../../core/records";
import { freshCore, type QuotaStore } from "../../core/testkit";
import { writeDraft } from "../../shell/drafts";
import { HOTKEY_CHANGED } from "../../shell/hotkey";
import { installFakeBridge } from "../../shell/hotkeyFakeBridge";
import { CapturePanel } from "./CapturePanel";

let store: QuotaStore;
let captured: unknown[];
let stopListening: () => void;

const advance = (ms: number) => act(() => void vi.advanceTimersByTime(ms));
const press = (init: KeyboardEventInit) => act(() => void window.dispatchEvent(new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init })));
const hotkey = () => press({ key: "K", ctrlKey: true, shiftKey: true });
const field = () => screen.queryByRole("textbox", { name: "扔给我" }) as HTMLInputElement | null;
const type = (text: string) => fireEvent.change(field()!, { target: { value: text } });
const enter = (extra: object = {}) => fireEvent.keyDown(field()!, { key: "Enter", ...extra });

async function openPanel() {
  await hotkey();
  await advance(60);
  expect(document.activeElement).toBe(field());
}

beforeAll(() => {
  MotionGlobalConfig.skipAnimations = true;
});
afterAll(() => {
  MotionGlobalConfig.skipAnimations = false;
});

beforeEach(() => {
  vi.useFakeTimers();
  store = freshCore();
  store.setItem("zorv.hotkey", "Ctrl+Shift+K");
  writeDraft("capture-panel", "");
  captured = [];
  stopListening = onPageEvent(CAPTURE_EVENT, (line) => captured.push(line));
});

afterEach(() => {
  stopListening();
  cleanup();
  vi.useRealTimers();
});

describe("capture panel", () => {
  it("opens on the stored hotkey and focuses its field 60 ms later", async () => {
    render(<CapturePanel />);
    expect(field()).toBeNull();
    await press({ key: " ", metaKey: true, shiftKey: true }); // the default, not the stored one
    expect(field()).toBeNull();
    await hotkey();
    expect(screen.getByRole("dialog", { name: "扔给我" }).textContent).toContain("Ctrl + Shift + K");
    await advance(59);
    expect(document.activeElement).not.toBe(field());
    await advance(1);
    expect(document.activeElement).toBe(field());
  });

  it("delivers the trimmed line once on Enter, then closes after the 720 ms hand-off", async () => {
    render(<CapturePanel />);
    await openPanel();
    type("  买牛奶  ");
    enter();
    enter();
    expect(captured).toEqual(["买牛奶"]);
    await advance(719);
    expect(field()).not.toBeNull();
    await advance(1);
    expect(field()).toBeNull();
    await openPanel();
    expect(field()!.value).toBe("");
    expect(captured).toEqual(["买牛奶"]);
  });

  it("sends once when 记下 is pressed twice", async () => {
    render(<CapturePanel />);
    await openPanel();
    type("一次");
    fireEvent.click(screen.getByRole("button", { name: "记下" }));
    await advance(100);
    fireEvent.click(screen.getByRole("button", { name: "记下" }));
    expect(captured).toEqual(["一次"]);
  });

  it.each([
    ["spaces only", "   ", {}],
    ["an input-method confirmation (composing)", "ni hao", { isComposing: true }],
    ["an input-method confirmation (key code 229)", "ni hao", { keyCode: 229 }],
  ])("does not submit %s and stays open", async (_, text, extra) => {
    render(<CapturePanel />);
    await openPanel();
    type(text);
    enter(extra);
    await advance(1000);
    expect(captured).toEqual([]);
    expect(field()!.value).toBe(text);
  });

  it("closes on the hotkey while idle and keeps the typed text for the next opening", async () => {
    render(<CapturePanel />);
    await openPanel();
    type("半句");
    await hotkey();
    expect(field()).toBeNull();
    await openPanel();
    expect(field()!.value).toBe("半句");
    await press({ key: "Escape" });
    expect(field()).toBeNull();
    expect(captured).toEqual([]);
  });

  it("takes a hotkey press during the hand-off as another one: open, empty, focused at once", async () => {
    render(<CapturePanel />);
    await openPanel();
    type("第一条");
    enter();
    await advance(300);
    await hotkey();
    expect(field()!.value).toBe("");
    expect(document.activeElement).toBe(field());
    await advance(2000); // the first hand-off's close never comes
    expect(field()).not.toBeNull();

    type("第二条");
    enter();
    await advance(720);
    expect(field()).toBeNull();
    expect(captured).toEqual(["第一条", "第二条"]);
  });

  it("empties the field when closed during the hand-off, so the line cannot be sent again", async () => {
    render(<CapturePanel />);
    await openPanel();
    type("已经扔了");
    enter();
    await press({ key: "Escape" });
    await openPanel();
    expect(field()!.value).toBe("");
    expect(captured).toEqual(["已经扔了"]);
  });

  it("follows a hotkey change from the settings at once", async () => {
    render(<CapturePanel />);
    store.setItem("zorv.hotkey", "Alt+J");
    act(() => firePageEvent(HOTKEY_CHANGED));
    await hotkey();
    expect(field()).toBeNull();
    await press({ key: "J", altKey: true });
    expect(field()).not.toBeNull();
  });

  it("leaves alone key presses another control already took (the hotkey recorder)", async () => {
    render(<CapturePanel />);
    const taken = new KeyboardEvent("keydown", { key: "K", ctrlKey: true, shiftKey: true, cancelable: true });
    taken.preventDefault();
    await act(() => void window.dispatchEvent(taken));
    expect(field()).toBeNull();
  });
});

// The same table as the desktop Capture window's: a press while a committed line flies off is
// "another one" there and here, so one hotkey behaves alike in the browser and on the desktop.
describe("capture panel hand-off rules, alike with the Capture window's", () => {
  type Step = "press" | "commit" | "ended" | "dismissed";
  const cases: { name: string; steps: Step[]; openAfter: boolean }[] = [
    { name: "idle press closes", steps: ["press", "press"], openAfter: false },
    { name: "hand-off end closes", steps: ["press", "commit", "ended"], openAfter: false },
    { name: "press during hand-off keeps", steps: ["press", "commit", "press", "ended"], openAfter: true },
    { name: "second press with nothing new closes", steps: ["press", "commit", "press", "press"], openAfter: false },
    { name: "the overtaken end does not close a later opening", steps: ["press", "commit", "press", "press", "press", "ended"], openAfter: true },
    { name: "Escape closes at once", steps: ["press", "commit", "press", "dismissed"], openAfter: false },
    { name: "an opening after Escape survives the old end", steps: ["press", "commit", "dismissed", "press", "ended"], openAfter: true },
  ];
  for (const c of cases)
    it(c.name, async () => {
      render(<CapturePanel />);
      let n = 0;
      for (const step of c.steps) {
        if (step === "press") await hotkey();
        if (step === "commit") {
          await advance(60);
          type(`第${++n}条`);
          enter();
        }
        if (step === "ended") await advance(720);
        if (step === "dismissed") await press({ key: "Escape" });
      }
      expect(field() !== null).toBe(c.openAfter);
    });
});

describe("capture panel inside the native shell on Android", () => {
  it("toggles on the native event and reports every close, and once at start", async () => {
    const bridge = installFakeBridge();
    try {
      render(<CapturePanel />);
      await act(async () => {});
      expect(bridge.sent()).toEqual([["zorv:capture-closed", null]]);
      await act(() => bridge.send("zorv:toggle-capture"));
      await advance(60);
      expect(document.activeElement).toBe(field());
      type("安卓上记一条");
      enter();
      await advance(720);
      expect(field()).toBeNull();
      expect(captured).toEqual(["安卓上记一条"]);
      expect(bridge.sent()).toEqual([
        ["zorv:capture-closed", null],
        ["zorv:capture-closed", null],
      ]);
    } finally {
      bridge.remove();
    }
  });
});
