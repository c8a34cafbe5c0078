import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { MotionGlobalConfig } from "motion/react";
import { onPageEvent } from "../../core/env";
import { OUTBOX_KEY } from "../../core/outbox";
import { whenSearchReady } from "../../core/pinyin";
import { fragments, memos, notifyFragments, OPEN_OUTBOX_EVENT } from "../../core/records";
import { pullAll } from "../../core/sync";
import { fragment, freshCore, scriptedFetch, type FakeAnswer, type FakeRequest } from "../../core/testkit";
import { writeDraft } from "../drafts";
import { CompactLayout } from "./CompactLayout";
import { showToast } from "./CompactToast";
import { COMPACT_TABS } from "./tabs";

const LISTS = ["/api/fragments", "/api/topics", "/api/folders", "/api/entities", "/api/digests", "/api/memos"];

/** A signed-in core whose service answers reads with what the collections already hold. */
function signedIn(route: (req: FakeRequest) => FakeAnswer | undefined = () => undefined) {
  const service = scriptedFetch((req) => {
    const own = route(req);
    if (own) return own;
    if (req.method === "POST" && req.path === "/api/fragments") return { status: 503, body: { error: "稍后再试" } };
    const path = req.path.split("?")[0];
    if (req.method === "GET" && path === "/api/fragments") return { body: fragments.slice() };
    if (req.method === "GET" && path === "/api/memos") return { body: memos.slice() };
    if (req.method === "GET" && LISTS.includes(path)) return { body: [] };
    if (path === "/api/insights") return { body: { enabled: false, items: [] } };
    return { body: {} };
  });
  const store = freshCore({ fetch: service.fetch });
  store.setItem("zorv.token", "tok-1");
  store.setItem("zorv.email", "me@example.com");
  writeDraft("capture-sheet", "");
  return { store, calls: service.calls };
}

/** Draws the layout and lets its first pull land, so later answers cannot overtake it. */
async function mount() {
  render(<CompactLayout />);
  await act(() => pullAll().then(() => undefined));
}

const outbox = (store: Storage | { getItem(k: string): string | null }) =>
  (JSON.parse(store.getItem(OUTBOX_KEY) ?? "[]") as { content: string }[]).map((i) => i.content);
const tabs = () => within(screen.getByRole("navigation", { name: "标签栏" })).getAllByRole("button");

beforeAll(() => {
  MotionGlobalConfig.skipAnimations = true;
});
afterAll(() => {
  MotionGlobalConfig.skipAnimations = false;
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("tab bar", () => {
  it("lists the five screens in order and opens each one", async () => {
    signedIn();
    await mount();
    expect(COMPACT_TABS.map((t) => t.id)).toEqual(["stream", "topics", "folders", "insights", "me"]);
    expect(tabs().map((b) => b.textContent)).toEqual(["时间流", "主题", "文件夹", "洞察", "我的"]);
    for (const label of ["主题", "文件夹", "洞察", "我的", "时间流"]) {
      fireEvent.click(within(screen.getByRole("navigation", { name: "标签栏" })).getByRole("button", { name: label }));
      expect(screen.getByRole("region", { name: label })).toBeTruthy();
      expect(tabs().filter((b) => b.getAttribute("aria-current") === "page").map((b) => b.textContent)).toEqual([label]);
      expect(screen.getByRole("heading", { level: 1 }).textContent).toBe(label);
    }
  });
});

describe("capture sheet", () => {
  it("commits only on 收下, keeping line breaks, once, and closes 720 ms later", async () => {
    const { store } = signedIn();
    await mount();
    fireEvent.click(screen.getByRole("button", { name: "扔一条" }));
    const field = within(screen.getByRole("dialog", { name: "扔一条" })).getByRole("textbox") as HTMLTextAreaElement;
    expect(document.activeElement).toBe(field);
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    fireEvent.change(field, { target: { value: "  第一行\n第二行  " } });
    fireEvent.keyDown(field, { key: "Enter" });
    expect(outbox(store)).toEqual([]);

    const take = screen.getByRole("button", { name: "收下" });
    fireEvent.click(take);
    fireEvent.click(take);
    expect(outbox(store)).toEqual(["第一行\n第二行"]);
    expect(take.textContent).toBe("已收下");
    act(() => void vi.advanceTimersByTime(720));
    vi.useRealTimers();
    await waitFor(() => expect(screen.queryByRole("dialog", { name: "扔一条" })).toBeNull());
    expect(document.querySelector(".zorv-m-card__text")?.textContent).toBe("第一行\n第二行");

    fireEvent.click(screen.getByRole("button", { name: "扔一条" }));
    expect((within(screen.getByRole("dialog", { name: "扔一条" })).getByRole("textbox") as HTMLTextAreaElement).value).toBe("");
  });

  it("does nothing with spaces only, and keeps unsent text for the next opening", async () => {
    const { store } = signedIn();
    await mount();
    fireEvent.click(screen.getByRole("button", { name: "扔一条" }));
    const sheet = () => screen.getByRole("dialog", { name: "扔一条" });
    fireEvent.change(within(sheet()).getByRole("textbox"), { target: { value: "   " } });
    fireEvent.click(screen.getByRole("button", { name: "收下" }));
    expect(outbox(store)).toEqual([]);
    expect(screen.getByRole("button", { name: "收下" })).toBeTruthy();

    fireEvent.change(within(sheet()).getByRole("textbox"), { target: { value: "还没想好" } });
    fireEvent.click(document.querySelector(".zorv-m-backdrop--sheet")!);
    await waitFor(() => expect(screen.queryByRole("dialog", { name: "扔一条" })).toBeNull());
    fireEvent.click(screen.getByRole("button", { name: "扔一条" }));
    expect((within(sheet()).getByRole("textbox") as HTMLTextAreaElement).value).toBe("还没想好");
  });
});

describe("compact stream", () => {
  it("shows the first two memos, and 完成 removes one at once and tells the service", async () => {
    const { calls } = signedIn();
    memos.push({ id: "m1", what: "交房租", fragmentId: "f1" }, { id: "m2", what: "回电话" }, { id: "m3", what: "第三条" });
    await mount();
    const list = () => within(screen.getByRole("list", { name: "备忘" }));
    expect(list().getAllByRole("listitem").map((li) => li.textContent)).toEqual([
      "交房租挂着 · 来自碎片完成",
      "回电话挂着 · 待跟进完成",
    ]);
    fireEvent.click(list().getAllByRole("button", { name: "完成" })[0]);
    expect(list().getAllByRole("listitem").map((li) => li.querySelector(".zorv-m-memo__what")!.textContent)).toEqual(["回电话", "第三条"]);
    await waitFor(() => expect(calls.filter((c) => c.method === "DELETE").map((c) => c.path)).toEqual(["/api/memos/m1"]));
  });

  it("tells an empty stream where to start", async () => {
    signedIn();
    await mount();
    expect(screen.getByText(/还什么都没扔。/).textContent).toBe("还什么都没扔。点右下角「扔一条」，想起什么记什么。");
  });
});

describe("search overlay", () => {
  it("opens from the stream, shows at most 20 rows, keeps its text, and opens a fragment", async () => {
    signedIn();
    const now = Date.now();
    for (let i = 0; i < 25; i++) fragments.push(fragment({ id: `f-milk-${i}`, content: `买牛奶 ${i}`, capturedAt: new Date(now - i * 60_000).toISOString() }));
    notifyFragments({ kind: "ok" });
    await mount();
    fireEvent.click(screen.getByRole("button", { name: "检索" }));
    const overlay = () => screen.getByRole("dialog", { name: "检索" });
    expect(within(overlay()).getByText("全文检索：内容、标签、摘要、来源。")).toBeTruthy();
    // Text typed before the reading dictionary is there waits for it, then shows every hit.
    fireEvent.change(within(overlay()).getByRole("textbox"), { target: { value: "牛奶" } });
    await act(() => whenSearchReady());
    expect(within(overlay()).getAllByRole("listitem")).toHaveLength(20);
    fireEvent.change(within(overlay()).getByRole("textbox"), { target: { value: "咖啡" } });
    expect(within(overlay()).getByText("没搜到。换个词试试。")).toBeTruthy();

    fireEvent.click(document.querySelector(".zorv-m-backdrop")!);
    await waitFor(() => expect(screen.queryByRole("dialog", { name: "检索" })).toBeNull());
    fireEvent.click(screen.getByRole("button", { name: "检索" }));
    expect((within(overlay()).getByRole("textbox") as HTMLInputElement).value).toBe("咖啡");

    fireEvent.change(within(overlay()).getByRole("textbox"), { target: { value: "牛奶 3" } });
    fireEvent.click(within(overlay()).getByRole("button", { name: /买牛奶 3/ }));
    const sheet = await screen.findByRole("dialog", { name: "碎片详情" });
    expect(within(sheet).getByText("买牛奶 3")).toBeTruthy();
    await waitFor(() => expect(screen.queryByRole("dialog", { name: "检索" })).toBeNull());
  }, 20_000);
});

describe("compact detail sheet", () => {
  async function openOne() {
    fragments.push(fragment({ id: "f-cat", content: "周五交报告", category: "工作", state: "ready", capturedAt: new Date().toISOString() }));
    notifyFragments({ kind: "ok" });
    await mount();
    fireEvent.click(screen.getByText("周五交报告"));
    return screen.getByRole("dialog", { name: "碎片详情" });
  }

  it("corrects the category and says so in the toast", async () => {
    const { calls } = signedIn((req) =>
      req.path === "/api/fragments/f-cat/corrections" ? { body: { fragment: { id: "f-cat", category: "学习" } } } : undefined,
    );
    vi.spyOn(window, "prompt").mockReturnValue("学习");
    const sheet = await openOne();
    fireEvent.click(within(sheet).getByRole("button", { name: "纠正" }));
    await waitFor(() => expect(document.querySelector(".zorv-m-toast")?.textContent).toBe("已纠正，系统会学着记住"));
    expect(calls.find((c) => c.path.endsWith("/corrections"))!.body).toEqual({ field: "category", oldValue: "工作", newValue: "学习" });
    expect(screen.getByRole("dialog", { name: "碎片详情" }).querySelector(".zorv-m-detail__stamp")!.textContent).toMatch(/ · 学习$/);
  });

  it.each([
    ["a failed correction", "学习", true],
    ["the unchanged category", "工作", false],
    ["a cancelled prompt", null, false],
    ["an empty answer", "  ", false],
  ])("shows no toast after %s", async (_, answer, sent) => {
    const { calls } = signedIn((req) => (req.path.endsWith("/corrections") ? { status: 500, body: { error: "坏了" } } : undefined));
    vi.spyOn(window, "prompt").mockReturnValue(answer);
    const sheet = await openOne();
    fireEvent.click(within(sheet).getByRole("button", { name: "纠正" }));
    await new Promise((r) => setTimeout(r, 50));
    expect(calls.some((c) => c.path.endsWith("/corrections"))).toBe(sent);
    expect(document.querySelector(".zorv-m-toast")).toBeNull();
  });

  it("hangs a memo once and marks the button", async () => {
    const { calls } = signedIn((req) =>
      req.method === "POST" && req.path === "/api/memos" ? { body: { id: "m-new", fragmentId: "f-cat", what: req.body.what } } : undefined,
    );
    const sheet = await openOne();
    const hang = within(sheet).getByRole("button", { name: "挂起来" });
    fireEvent.click(hang);
    fireEvent.click(hang);
    expect(within(sheet).getByRole("button", { name: "已挂起" }).hasAttribute("disabled")).toBe(true);
    await waitFor(() => expect(memos.map((m) => m.id)).toEqual(["m-new"]));
    expect(calls.filter((c) => c.method === "POST" && c.path === "/api/memos")).toHaveLength(1);
    expect(calls.some((c) => c.path.endsWith("/corrections"))).toBe(false);
  });
});

describe("a queued line in the compact layout", () => {
  it("shows the delivery line with a way into the Outbox, and its sheet says it is on this device only", async () => {
    signedIn();
    await mount();
    const opened: unknown[] = [];
    const stop = onPageEvent(OPEN_OUTBOX_EVENT, () => opened.push(1));
    fireEvent.click(screen.getByRole("button", { name: "扔一条" }));
    fireEvent.change(within(screen.getByRole("dialog", { name: "扔一条" })).getByRole("textbox"), { target: { value: "地铁上想到的" } });
    fireEvent.click(screen.getByRole("button", { name: "收下" }));
    const line = await screen.findByText(/有 1 条还没送到服务器/);
    fireEvent.click(within(line).getByRole("button", { name: "查看" }));
    expect(opened).toHaveLength(1);
    stop();

    await waitFor(() => expect(screen.queryByRole("dialog", { name: "扔一条" })).toBeNull());
    fireEvent.click(screen.getAllByText("地铁上想到的")[0]);
    const record = await waitFor(() => document.querySelector(".zorv-m-detail__record") as HTMLElement);
    expect(record.textContent).toContain("还没落库 · 只在这台设备上");
    expect(record.textContent).toContain("这台设备 · 送到服务器后才会整理");
    expect(record.textContent).not.toContain("云端");
  });
});

describe("compact toast", () => {
  it("does nothing without the Compact layout, and shows for 2200 ms after the latest call with it", async () => {
    signedIn();
    showToast("没有人听");
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    render(<CompactLayout />);
    expect(document.querySelector(".zorv-m-toast")).toBeNull();
    act(() => showToast("一"));
    act(() => void vi.advanceTimersByTime(2000));
    act(() => showToast("二"));
    act(() => void vi.advanceTimersByTime(2199));
    expect(document.querySelector(".zorv-m-toast")?.textContent).toBe("二");
    act(() => void vi.advanceTimersByTime(1));
    vi.useRealTimers();
    await waitFor(() => expect(document.querySelector(".zorv-m-toast")).toBeNull());
  });
});
