import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fireEvent, screen } from "@testing-library/dom";
import { HAND_OFF_END, HAND_OFF_MS, TOGGLE_ANSWER, mountCapturePage } from "./CapturePage";
import { installFakeBridge } from "../shell/hotkeyFakeBridge";
import { forgetEdits } from "./editHistory";

vi.mock("./editHistory", () => ({ forgetEdits: vi.fn() }));

type Bridge = ReturnType<typeof installFakeBridge>;
let bridge: Bridge;
const mounted: Array<() => void> = [];

/** Takes every page drawn by the test down again, as a window closing would. */
function cleanup() {
  mounted.splice(0).forEach((unmount) => unmount());
  document.body.replaceChildren();
}

/** Lets promised work (the bridge's listener registration) run; the timers stay faked. */
const settle = async () => {
  for (let i = 0; i < 5; i++) await Promise.resolve();
};

async function mount() {
  const host = document.body.appendChild(document.createElement("div"));
  mounted.push(mountCapturePage(host));
  await settle(); // the bridge listener registers asynchronously
  return {
    field: screen.getByPlaceholderText("想到什么，一句话扔进来…") as HTMLInputElement,
    button: screen.getByRole("button", { name: "记下" }),
  };
}

const type = (field: HTMLInputElement, value: string) => fireEvent.change(field, { target: { value } });
const key = (field: HTMLInputElement, k: string, extra: object = {}) => fireEvent.keyDown(field, { key: k, ...extra });
const advance = async (ms: number) => {
  vi.advanceTimersByTime(ms);
  await settle();
};
const names = () => bridge.sent().map(([n]) => n);

beforeEach(() => {
  vi.useFakeTimers();
  bridge = installFakeBridge();
});

afterEach(() => {
  vi.mocked(forgetEdits).mockClear();
  cleanup();
  bridge.remove();
  vi.useRealTimers();
  localStorage.clear();
});

describe("capture page with the shell", () => {
  it("commits the trimmed line, shows it untrimmed in the hand-off, then clears and asks to close", async () => {
    const { field } = await mount();
    type(field, "  买牛奶 and eggs  ");
    key(field, "Enter");

    expect(bridge.sent()).toEqual([["zorv:captured", "买牛奶 and eggs"]]);
    expect(screen.getByTestId("capture-handoff").textContent).toBe("  买牛奶 and eggs  ");
    expect(field.value).toBe("  买牛奶 and eggs  ");

    await advance(699);
    expect(names()).toEqual(["zorv:captured"]);
    await advance(1);
    expect(names()).toEqual(["zorv:captured", "zorv:capture-closed"]);
    expect(screen.queryByTestId("capture-handoff")).toBeNull();
    expect(field.value).toBe("");
  });

  it.each(["", "   "])("Enter on %j asks to close, sends nothing and keeps the field", async (value) => {
    const { field } = await mount();
    type(field, value);
    key(field, "Enter");
    expect(bridge.sent()).toEqual([["zorv:capture-closed", null]]);
    expect(field.value).toBe(value);
  });

  it.each(["", "   "])("the button on %j does nothing at all", async (value) => {
    const { field, button } = await mount();
    type(field, value);
    fireEvent.click(button);
    await advance(1000);
    expect(bridge.sent()).toEqual([]);
  });

  it("the button commits like Enter", async () => {
    const { field, button } = await mount();
    type(field, "想法");
    fireEvent.click(button);
    expect(bridge.sent()).toEqual([["zorv:captured", "想法"]]);
  });

  it("sends a line once when Enter comes twice, or Enter then the button", async () => {
    const { field, button } = await mount();
    type(field, "一次");
    key(field, "Enter");
    await advance(100);
    key(field, "Enter");
    fireEvent.click(button);
    await advance(700);
    expect(names()).toEqual(["zorv:captured", "zorv:capture-closed"]);
  });

  it.each([
    ["isComposing", { key: "Enter", isComposing: true }],
    ["keyCode 229", { key: "Enter", keyCode: 229 }],
    ["Escape while composing", { key: "Escape", isComposing: true }],
    ["Escape with keyCode 229", { key: "Escape", keyCode: 229 }],
  ])("ignores a key press of a composition (%s)", async (_label, ev) => {
    const { field } = await mount();
    type(field, "zhong");
    fireEvent.keyDown(field, ev);
    await advance(1000);
    expect(bridge.sent()).toEqual([]);
  });

  it("Escape asks to close whatever the field holds, and the text stays", async () => {
    const { field } = await mount();
    type(field, "留着");
    key(field, "Escape");
    expect(bridge.sent()).toEqual([["zorv:capture-closed", null]]);
    expect(field.value).toBe("留着");
  });

  it("Escape during a hand-off asks to close at once; the hand-off still ends and empties the field", async () => {
    const { field } = await mount();
    type(field, "快走");
    key(field, "Enter");
    await advance(200);
    key(field, "Escape");
    expect(names()).toEqual(["zorv:captured", "zorv:capture-closed"]);
    await advance(500);
    expect(names()).toEqual(["zorv:captured", "zorv:capture-closed", "zorv:capture-closed"]);
    expect(field.value).toBe("");
  });

  it("empties the edit history through its hidden frame once a line has left, never under the next line", async () => {
    const { field } = await mount();
    const forgot = vi.mocked(forgetEdits);
    type(field, "第一句");
    key(field, "Enter");
    await advance(HAND_OFF_MS - 1);
    expect(forgot).not.toHaveBeenCalled();
    await advance(1);
    expect(forgot).toHaveBeenCalledTimes(1);
    const frame = forgot.mock.calls[0][0];
    expect(frame?.tagName).toBe("IFRAME");
    expect(frame?.hidden).toBe(true);

    type(field, "第二句");
    key(field, "Enter");
    await advance(100);
    bridge.send("zorv:capture-shown"); // another one: the next line is being typed
    type(field, "第三");
    await advance(HAND_OFF_MS);
    expect(forgot).toHaveBeenCalledTimes(1);

    key(field, "Escape");
    expect(forgot).toHaveBeenCalledTimes(1);
  });

  it("focuses and selects the field at once when built and on each show", async () => {
    const { field } = await mount();
    expect(document.activeElement).toBe(field);

    type(field, "上次留下的");
    field.blur();
    expect(bridge.listeners("zorv:capture-shown")).toBe(1);
    bridge.send("zorv:capture-shown");
    expect(document.activeElement).toBe(field);
    expect([field.selectionStart, field.selectionEnd]).toEqual([0, "上次留下的".length]);
  });

  it("a show during the hand-off opens an empty field for another line; each hand-off still ends once", async () => {
    const { field } = await mount();
    type(field, "第一句");
    key(field, "Enter");
    await advance(300);
    field.blur();
    bridge.send("zorv:capture-shown");
    expect(field.value).toBe("");
    expect(document.activeElement).toBe(field);
    expect(screen.getByTestId("capture-handoff").textContent).toBe("第一句"); // still flying

    type(field, "第二句");
    key(field, "Enter"); // the first hand-off still runs: the new line goes anyway
    expect(bridge.sent()).toEqual([
      ["zorv:captured", "第一句"],
      ["zorv:captured", "第二句"],
    ]);
    expect(screen.getAllByTestId("capture-handoff").map((e) => e.textContent)).toEqual(["第一句", "第二句"]);

    await advance(400); // the first hand-off ends; the second line stays in the field
    expect(bridge.sent().at(-1)).toEqual(["zorv:capture-closed", HAND_OFF_END]);
    expect(field.value).toBe("第二句");
    key(field, "Enter");
    expect(names().filter((n) => n === "zorv:captured")).toHaveLength(2); // committed once only

    await advance(300);
    expect(bridge.sent().slice(2)).toEqual([
      ["zorv:capture-closed", HAND_OFF_END],
      ["zorv:capture-closed", HAND_OFF_END],
    ]);
    expect(field.value).toBe("");
    expect(screen.queryByTestId("capture-handoff")).toBeNull();
  });

  it("answers a press with whether a line was flying where it fell, and empties the field for the next one", async () => {
    const { field } = await mount();
    bridge.send("zorv:capture-toggle", 1); // idle: the shell hides the window
    expect(bridge.sent()).toEqual([[TOGGLE_ANSWER, { press: 1, anotherOne: false }]]);

    type(field, "第一句");
    key(field, "Enter");
    await advance(100);
    bridge.send("zorv:capture-toggle", 2);
    expect(bridge.sent().at(-1)).toEqual([TOGGLE_ANSWER, { press: 2, anotherOne: true }]);
    expect(field.value).toBe("");
    expect(document.activeElement).toBe(field);
    type(field, "第二");
    await advance(HAND_OFF_MS); // the first line's hand-off ends and leaves the new line alone
    expect(field.value).toBe("第二");
    expect(bridge.sent().at(-1)).toEqual(["zorv:capture-closed", HAND_OFF_END]);

    bridge.send("zorv:capture-toggle", 3); // nothing flies: a toggle, the text kept
    expect(bridge.sent().at(-1)).toEqual([TOGGLE_ANSWER, { press: 3, anotherOne: false }]);
    expect(field.value).toBe("第二");
  });

  it("leaves no timer, node or listener behind after many captures", async () => {
    const { field } = await mount();
    const nodes = () => document.body.getElementsByTagName("*").length;
    const before = nodes();
    const timersAtStart = vi.getTimerCount(); // the minute clock and the entrance
    for (let i = 0; i < 40; i++) {
      type(field, `第 ${i} 句`);
      key(field, "Enter");
      if (i % 2) {
        await advance(200);
        bridge.send("zorv:capture-shown");
      }
      await advance(HAND_OFF_MS);
    }
    expect(names().filter((n) => n === "zorv:captured")).toHaveLength(40);
    expect(vi.getTimerCount()).toBeLessThanOrEqual(timersAtStart);
    expect(nodes()).toBe(before);
    expect(bridge.listeners("zorv:capture-shown")).toBe(1);
  });

  it("draws nothing again while a line is typed", async () => {
    const { field } = await mount();
    const changes: MutationRecord[] = [];
    const watch = new MutationObserver((records) => changes.push(...records));
    watch.observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
    for (const value of ["买", "买牛", "买牛奶", "买牛奶 and eggs"]) {
      type(field, value);
      fireEvent.input(field, { target: { value }, inputType: "insertText" });
    }
    await settle();
    changes.push(...watch.takeRecords());
    watch.disconnect();
    expect(changes).toEqual([]);
    expect(field.value).toBe("买牛奶 and eggs");
  });

  it("releases the bridge listener when torn down", async () => {
    await mount();
    cleanup();
    expect(bridge.listeners("zorv:capture-shown")).toBe(0);
    expect(bridge.listeners("zorv:capture-toggle")).toBe(0);
  });

  it("keeps the paste hint until the next edit, and hides it during a hand-off", async () => {
    const { field } = await mount();
    const hint = () => screen.getByText(/回车收下/).textContent;
    expect(hint()).toBe("回车收下 · 空回车或 Esc 退走");

    fireEvent.paste(field);
    fireEvent.input(field, { target: { value: "粘进来的" }, inputType: "insertFromPaste" });
    expect(hint()).toBe("已粘贴 · 可补充，回车收下");

    fireEvent.input(field, { target: { value: "粘进来的！" }, inputType: "insertText" });
    expect(hint()).toBe("回车收下 · 空回车或 Esc 退走");

    fireEvent.paste(field);
    fireEvent.input(field, { target: { value: "再粘" }, inputType: "insertFromPaste" });
    key(field, "Enter");
    expect(hint()).toBe("回车收下 · 空回车或 Esc 退走");
    await advance(700);
    expect(hint()).toBe("回车收下 · 空回车或 Esc 退走");
  });

  it("shows the stored accelerator with spaces, the default when none is stored", async () => {
    const mac = vi.spyOn(navigator, "userAgent", "get").mockReturnValue("Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0) AppleWebKit/605.1.15");
    try {
      await mount();
      expect(screen.getByText("Cmd + Shift + Space")).toBeTruthy();
      cleanup();
      localStorage.setItem("zorv.hotkey", "Ctrl+Alt+K");
      await mount();
      expect(screen.getByText("Ctrl + Alt + K")).toBeTruthy();
    } finally {
      mac.mockRestore();
    }
  });

  it.each([
    [null, "Super + Shift + Space"],
    ["Ctrl+Cmd+K", "Ctrl + Super + K"],
    ["Ctrl+Alt+K", "Ctrl + Alt + K"],
  ])("on a Linux desktop names the Command key Super (stored %s) and keeps the stored form", async (stored, shown) => {
    // The test page's user agent is a Linux one.
    if (stored) localStorage.setItem("zorv.hotkey", stored);
    await mount();
    expect(screen.getByText(shown)).toBeTruthy();
    expect(localStorage.getItem("zorv.hotkey")).toBe(stored);
  });

  it("marks the card as a drag region and the field and button as not", async () => {
    const { field, button } = await mount();
    expect(field.closest("[data-zorv-drag-region='deep']")).not.toBeNull();
    expect(field.hasAttribute("data-zorv-no-drag")).toBe(true);
    expect(button.hasAttribute("data-zorv-no-drag")).toBe(true);
  });

  it("leaves the keyboard in the field when the button is pressed, so Escape still dismisses", async () => {
    const { field, button } = await mount();
    expect(fireEvent.mouseDown(button)).toBe(false); // default (taking the focus) prevented
    fireEvent.click(button);
    expect(document.activeElement).toBe(field);
  });
});

describe("capture page without the shell", () => {
  it("raises the in-page zorv:capture with the trimmed line and sends nothing on dismissal", async () => {
    bridge.remove();
    const seen: unknown[] = [];
    const onCapture = (e: Event) => seen.push((e as CustomEvent).detail);
    window.addEventListener("zorv:capture", onCapture);
    const { field } = await mount();
    type(field, " 网页里记一笔 ");
    key(field, "Enter");
    await advance(700);
    key(field, "Escape");
    window.removeEventListener("zorv:capture", onCapture);
    expect(seen).toEqual(["网页里记一笔"]);
    expect(bridge.emit).not.toHaveBeenCalled();
  });
});

describe("palette by the hour", () => {
  it.each([
    [12, 0, null],
    [17, 0, "dusk"],
    [18, 59, "dusk"],
    [19, 0, "night"],
    [4, 59, "night"],
    [5, 0, null],
  ])("at %i:%i the page scope carries data-sky %s", async (h, m, sky) => {
    vi.setSystemTime(new Date(2026, 11, 15, h, m));
    await mount();
    expect(document.querySelector(".sunny")!.getAttribute("data-sky")).toBe(sky);
  });
});
