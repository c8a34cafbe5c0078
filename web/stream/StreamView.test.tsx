import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { freshCore, fragment, scriptedFetch, type FakeRoute, type QuotaStore } from "../core/testkit";
import { currentAsk, fragments, memos, notifyFragments, setCurrentAsk, type OutboxStatus } from "../core/records";
import { enqueueCapture } from "../core/outbox";
import { storeCredentials } from "../core/credentials";
import { setRuntime } from "../core/env";
import { StreamView } from "./StreamView";

let store: QuotaStore;
let calls: ReturnType<typeof scriptedFetch>["calls"];

function serve(route: FakeRoute) {
  const fake = scriptedFetch(route);
  calls = fake.calls;
  store = freshCore({ fetch: fake.fetch });
}

const never = () => new Promise<never>(() => {});
const today = (h: number) => {
  const d = new Date();
  d.setHours(h, 0, 0, 0);
  return d.toISOString();
};

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("quick capture", () => {
  beforeEach(() => serve(() => never()));

  it("queues the trimmed line as a waiting placeholder that lands at the top of today's board", async () => {
    fragments.push(fragment({ id: "old", content: "早上的", capturedAt: today(0) }));
    render(<StreamView onOpenFragment={() => {}} />);
    const field = screen.getByLabelText("快速记录");
    fireEvent.change(field, { target: { value: "  买牛奶  " } });
    fireEvent.keyDown(field, { key: "Enter" });
    expect((field as HTMLInputElement).value).toBe("");

    const board = screen.getByRole("region", { name: "今天" });
    const cards = within(board).getAllByRole("button").filter((b) => b.dataset.fragmentId);
    expect(cards[0].textContent).toContain("买牛奶");
    expect(cards[0].dataset.fragmentId).toMatch(/^local-/);
    expect(within(cards[0]).getByTestId("state-label").textContent).toBe("还没送到服务器");
    expect(cards[0].closest(".zorv-land--land")).not.toBeNull();
    // What was there when the view was built does not land.
    expect(cards[1].closest(".zorv-land")).toBeNull();
  });

  it.each([
    ["an Enter that confirms a composition", { key: "Enter", isComposing: true }],
    ["key code 229", { key: "Enter", keyCode: 229 }],
  ])("ignores %s", (_name, init) => {
    render(<StreamView onOpenFragment={() => {}} />);
    const field = screen.getByLabelText("快速记录");
    fireEvent.change(field, { target: { value: "拼音中" } });
    fireEvent.keyDown(field, init);
    expect(fragments).toHaveLength(0);
    expect((field as HTMLInputElement).value).toBe("拼音中");
  });

  it("an empty or blank field queues nothing, the button queues like Enter", () => {
    render(<StreamView onOpenFragment={() => {}} />);
    fireEvent.change(screen.getByLabelText("快速记录"), { target: { value: "   " } });
    fireEvent.click(screen.getByRole("button", { name: "记下" }));
    expect(fragments).toHaveLength(0);
    fireEvent.change(screen.getByLabelText("快速记录"), { target: { value: "按钮记下" } });
    fireEvent.click(screen.getByRole("button", { name: "记下" }));
    expect(fragments.map((f) => f.content)).toEqual(["按钮记下"]);
  });
});

describe("day boards", () => {
  beforeEach(() => serve(() => never()));

  it("groups by local day, today first, and places cards by the layout rule", () => {
    const yesterday = new Date(Date.now() - 86_400_000);
    yesterday.setHours(9, 0, 0, 0);
    fragments.push(
      fragment({ id: "a", capturedAt: today(8) }),
      fragment({ id: "y", capturedAt: yesterday.toISOString() }),
      fragment({ id: "b", capturedAt: today(3) }),
    );
    render(<StreamView onOpenFragment={() => {}} />);
    const boards = screen.getAllByRole("region");
    expect(boards.map((b) => b.getAttribute("aria-label"))).toEqual(["今天", "昨天"]);
    const items = [...boards[0].querySelectorAll<HTMLElement>(".zorv-day__item")];
    // jsdom measures nothing, so both cards count as 96 px; five hours apart gives the 48 px cap.
    expect(items.map((i) => [i.dataset.itemId, i.style.transform])).toEqual([
      ["a", "translateY(0px)"],
      ["b", "translateY(144px)"],
    ]);
    expect(boards[0].querySelector<HTMLElement>(".zorv-day__track")!.style.height).toBe(`${144 + 96 + 24}px`);
  });

  it("regroups and relabels the boards when the local date changes, with no new fragments", () => {
    vi.useFakeTimers({ toFake: ["Date", "setTimeout", "clearTimeout", "setInterval", "clearInterval"] });
    vi.setSystemTime(new Date(2026, 11, 14, 23, 59, 30));
    fragments.push(
      fragment({ id: "late", capturedAt: new Date(2026, 11, 14, 23, 0).toISOString() }),
      fragment({ id: "before", capturedAt: new Date(2026, 11, 13, 10, 0).toISOString() }),
    );
    render(<StreamView onOpenFragment={() => {}} />);
    const headers = () => screen.getAllByRole("region").map((b) => [b.getAttribute("aria-label"), b.querySelector(".zorv-day__date")!.textContent, b.querySelector("[data-fragment-id]")!.getAttribute("data-fragment-id")]);
    expect(headers()).toEqual([["今天", "12月14日", "late"], ["昨天", "12月13日", "before"]]);
    act(() => vi.advanceTimersByTime(60_000));
    expect(headers()).toEqual([["昨天", "12月14日", "late"], ["2 天前", "12月13日", "before"]]);
  });

  it("draws the days below the first screen only after the first frame", () => {
    let frameDrawn: (() => void) | undefined;
    setRuntime({ afterNextFrame: (fn) => void (frameDrawn = fn) });
    const longAgo = new Date(Date.now() - 10 * 86_400_000).toISOString();
    fragments.push(...Array.from({ length: 45 }, (_, i) => fragment({ id: `t${i}`, capturedAt: today(0) })), fragment({ id: "old", capturedAt: longAgo }));
    render(<StreamView onOpenFragment={() => {}} />);
    const labels = () => screen.getAllByRole("region").map((b) => b.getAttribute("aria-label"));
    expect(labels()).toEqual(["今天"]);
    act(() => frameDrawn!());
    expect(labels()).toEqual(["今天", "10 天前"]);
  });

  it("a click on a card opens its fragment", () => {
    fragments.push(fragment({ id: "open-me", capturedAt: today(8) }));
    const opened: string[] = [];
    render(<StreamView onOpenFragment={(id) => opened.push(id)} />);
    fireEvent.click(screen.getByRole("region", { name: "今天" }).querySelector("[data-fragment-id]")!);
    expect(opened).toEqual(["open-me"]);
  });
});

describe("status line", () => {
  it("shows nothing until a notification, then the no-auth count", async () => {
    serve(() => never());
    render(<StreamView onOpenFragment={() => {}} />);
    expect(screen.queryByRole("status")).toBeNull();
    fireEvent.change(screen.getByLabelText("快速记录"), { target: { value: "没登录时记的" } });
    fireEvent.click(screen.getByRole("button", { name: "记下" }));
    await screen.findByText("没登录（或登录过期了），有 1 条已存在本机，登录后自动补发");
  });

  it("a network failure shows the pending count, and 现在重试 submits again", async () => {
    serve((req) => (req.method === "POST" && req.path === "/api/fragments" ? new TypeError("Failed to fetch") : never()));
    storeCredentials("tok", "me@example.com");
    render(<StreamView onOpenFragment={() => {}} />);
    for (const line of ["一", "二"]) {
      fireEvent.change(screen.getByLabelText("快速记录"), { target: { value: line } });
      fireEvent.click(screen.getByRole("button", { name: "记下" }));
    }
    const status = await screen.findByText(/有 2 条还没送到服务器，已存在本机，联网后会自动补发/);
    const posts = () => calls.filter((c) => c.method === "POST" && c.path === "/api/fragments").length;
    const before = posts();
    fireEvent.click(within(status).getByRole("button", { name: "现在重试" }));
    await waitFor(() => expect(posts()).toBeGreaterThan(before));
  });
});

describe("status line beside a full store", () => {
  /** notifyFragments adds the live count of unsaved captures, so a wanted count is made for real. */
  function deliver({ unsaved, ...status }: OutboxStatus) {
    if (unsaved) {
      store.quota = 0;
      enqueueCapture("存不下的一行");
    }
    notifyFragments(status as OutboxStatus);
  }

  const storeFull = "本机存储已满，有 1 条只在这个页面里，先别关闭或刷新，送到服务器后就安全了 查看";
  it.each([
    [{ kind: "sync-fail", pending: 3, unsaved: 1 }, ["有 3 条还没送到服务器，已存在本机，联网后会自动补发 现在重试 查看", storeFull]],
    [{ kind: "no-auth", pending: 2, unsaved: 1 }, ["没登录（或登录过期了），有 2 条已存在本机，登录后自动补发 查看", storeFull]],
    [{ kind: "ok", unsaved: 1 }, [storeFull]],
    [{ kind: "sync-fail", pending: 3 }, ["有 3 条还没送到服务器，已存在本机，联网后会自动补发 现在重试 查看"]],
  ] as const)("%o shows every line that applies", (status, lines) => {
    serve(() => never());
    render(<StreamView onOpenFragment={() => {}} />);
    act(() => deliver(status));
    const line = screen.getByRole("status");
    expect([...line.querySelectorAll("p")].map((p) => p.textContent)).toEqual(lines);
  });

  it("an ask still shows while a capture lives only in memory", () => {
    serve(() => never());
    render(<StreamView onOpenFragment={() => {}} />);
    act(() => deliver({ kind: "ok", ask: { fragmentId: "f", at: null, what: "交房租" }, unsaved: 1 }));
    expect(screen.getByRole("group", { name: "备忘提议" })).toBeTruthy();
  });
});

describe("reminder ask and memos", () => {
  beforeEach(() =>
    serve((req) => {
      if (req.method === "POST" && req.path === "/api/memos") return { body: { id: "m1", fragmentId: req.body.fragmentId, at: req.body.at, what: req.body.what } };
      if (req.method === "POST" && req.path.endsWith("/corrections")) return { body: { fragment: fragments[0] } };
      if (req.method === "DELETE") return { body: {} };
      return never();
    }),
  );

  const offer = (fragmentId: string, at: string | null = "2026-12-20") =>
    act(() => {
      setCurrentAsk({ fragmentId, at, what: "交房租" });
      notifyFragments({ kind: "ok" });
    });

  it("shows an allowed ask; 挂起来 makes a memo and sends the acceptance", async () => {
    storeCredentials("tok", "me@example.com");
    fragments.push(fragment({ id: "f-rent", content: "周五交房租" }));
    render(<StreamView onOpenFragment={() => {}} />);
    offer("f-rent");
    const banner = screen.getByRole("group", { name: "备忘提议" });
    expect(banner.textContent).toBe("要在 2026-12-20 挂个备忘吗？交房租挂起来不用");
    fireEvent.click(within(banner).getByRole("button", { name: "挂起来" }));
    expect(screen.queryByRole("group", { name: "备忘提议" })).toBeNull();
    await screen.findByRole("list", { name: "备忘" });
    await waitFor(() => expect(calls.some((c) => c.path === "/api/fragments/f-rent/corrections" && c.body.field === "reminder-accept" && c.body.note === "交房租")).toBe(true));
    expect(calls.find((c) => c.path === "/api/memos")?.body).toEqual({ fragmentId: "f-rent", at: "2026-12-20", what: "交房租" });
  });

  it("a click acts on the ask the banner shows, even when a tick has chosen another one before the redraw", async () => {
    render(<StreamView onOpenFragment={() => {}} />);
    offer("f-shown");
    const banner = screen.getByRole("group", { name: "备忘提议" });
    // The poller ended the shown ask and chose the next one; the banner has not redrawn yet.
    setCurrentAsk({ fragmentId: "f-unseen", at: null, what: "没见过的" });
    fireEvent.click(within(banner).getByRole("button", { name: "挂起来" }));
    await waitFor(() => expect(calls.some((c) => c.path.endsWith("/corrections"))).toBe(true));
    expect(calls.find((c) => c.path === "/api/memos")?.body).toEqual({ fragmentId: "f-shown", at: "2026-12-20", what: "交房租" });
    expect(calls.filter((c) => c.path.endsWith("/corrections")).map((c) => c.path)).toEqual(["/api/fragments/f-shown/corrections"]);
    // The unseen ask is neither answered nor thrown away.
    expect(currentAsk()).toEqual({ fragmentId: "f-unseen", at: null, what: "没见过的" });
  });

  it("keeps the banner hidden when the daily allowance refuses the ask", () => {
    const todayUtc = new Date().toISOString().slice(0, 10);
    store.setItem("zorv.memoAsks", JSON.stringify({ date: todayUtc, n: 3, lastId: "someone-else" }));
    render(<StreamView onOpenFragment={() => {}} />);
    offer("f-fourth", null);
    expect(screen.queryByRole("group", { name: "备忘提议" })).toBeNull();
  });

  it("不用 sends the rejection; the question reads 挂起来吗 without a date", async () => {
    render(<StreamView onOpenFragment={() => {}} />);
    offer("f-x", null);
    const banner = screen.getByRole("group", { name: "备忘提议" });
    expect(banner.textContent).toContain("要挂起来吗？交房租");
    fireEvent.click(within(banner).getByRole("button", { name: "不用" }));
    await waitFor(() => expect(calls.some((c) => c.body?.field === "reminder-reject")).toBe(true));
    expect(calls.some((c) => c.path === "/api/memos")).toBe(false);
  });

  it("marks due memos against the UTC date and collapses a finished one before deleting it", async () => {
    const utcToday = new Date().toISOString().slice(0, 10);
    memos.push({ id: "due", at: utcToday, what: "今天的事" }, { id: "later", at: "2999-01-01", what: "以后的事" }, { id: "none", what: "没日子" });
    render(<StreamView onOpenFragment={() => {}} />);
    const rows = screen.getAllByRole("listitem");
    expect(rows.map((r) => r.textContent)).toEqual([`${utcToday}今天的事· 今天完成`, "2999-01-01以后的事完成", "没日子完成"]);
    fireEvent.click(within(rows[0]).getByRole("button", { name: "完成" }));
    fireEvent.click(within(rows[0]).getByRole("button", { name: "完成" }));
    expect(memos).toHaveLength(3);
    // The finished row folds away before it goes; the others stay as they are.
    expect([rows[0].style.height, rows[0].style.opacity]).toEqual(["0px", "0"]);
    expect(rows[0].style.transition).toContain("height 220ms");
    expect([rows[1].style.height, rows[1].style.opacity]).toEqual(["", ""]);
    await waitFor(() => expect(memos.map((m) => m.id)).toEqual(["later", "none"]));
    await waitFor(() => expect(calls.filter((c) => c.method === "DELETE").map((c) => c.path)).toEqual(["/api/memos/due"]));
    await waitFor(() => expect(screen.getAllByRole("listitem")).toHaveLength(2));
  });
});
