import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { BUILT_AT } from "../core/api";
import { firePageEvent } from "../core/env";
import { OUTBOX_KEY } from "../core/outbox";
import { fragments, notifyFragments } from "../core/records";
import { fragment, freshCore, scriptedFetch, type FakeAnswer, type FakeRequest } from "../core/testkit";
import { installFakeBridge } from "./hotkeyFakeBridge";
import { capturedLine, MainRoot } from "./MainRoot";

function signedInCore(route: (req: FakeRequest) => FakeAnswer = () => ({ body: { builtAt: BUILT_AT } }), label: string | null = "me@example.com") {
  const service = scriptedFetch(route);
  const reload = vi.fn();
  const store = freshCore({ fetch: service.fetch, reload });
  store.setItem("zorv.token", "tok-1");
  if (label !== null) store.setItem("zorv.email", label);
  return { store, service, reload };
}

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const nav = () => screen.getByRole("navigation", { name: "导航" });

describe("choosing what to show", () => {
  it("shows the Login page without a token and the shell with one", async () => {
    freshCore({ fetch: scriptedFetch(() => ({ body: {} })).fetch });
    render(<MainRoot />);
    expect(await screen.findByRole("region", { name: "登录" })).toBeTruthy();
    expect(screen.queryByRole("navigation")).toBeNull();
    cleanup();

    signedInCore();
    render(<MainRoot />);
    expect(nav()).toBeTruthy();
    expect(screen.getByRole("region", { name: "时间流" })).toBeTruthy();
  });
});

describe("sidebar", () => {
  it("lists the eight screens in order and moves the current mark", async () => {
    signedInCore();
    const user = userEvent.setup();
    render(<MainRoot />);
    const labels = within(nav())
      .getAllByRole("button")
      .map((b) => b.textContent);
    expect(labels.slice(0, 8)).toEqual(["时间流", "检索", "主题", "文件夹", "实体", "每周回礼●", "洞察", "设置"]);
    await user.click(within(nav()).getByRole("button", { name: /主题/ }));
    // Each screen but the stream loads its code when first opened.
    await screen.findByRole("region", { name: "主题" });
    expect(within(nav()).getByRole("button", { name: /主题/ }).getAttribute("aria-current")).toBe("page");
    expect(screen.getByRole("region", { name: "主题" }).className).toBe("zorv-panel");
  });

  it("hides the digest hint while the digest is the current screen", async () => {
    signedInCore();
    const user = userEvent.setup();
    render(<MainRoot />);
    const digest = () => within(nav()).getByRole("button", { name: /每周回礼/ });
    await user.click(digest());
    await screen.findByRole("region", { name: "每周回礼" });
    expect(digest().textContent).toBe("每周回礼");
    expect(screen.getByRole("region", { name: "每周回礼" }).className).toBe("zorv-immersive");
    await user.click(within(nav()).getByRole("button", { name: "洞察" }));
    await screen.findByRole("region", { name: "洞察" });
    expect(digest().textContent).toBe("每周回礼●");
  });

  it("reads '已登录' when no account label is stored", () => {
    signedInCore(undefined, null);
    render(<MainRoot />);
    expect(within(nav()).getByText("已登录")).toBeTruthy();
  });

  it.each([
    ["the same build stamp", () => ({ body: { builtAt: BUILT_AT } }), ` · 最新`],
    ["a different build stamp", () => ({ body: { builtAt: "1999-01-01 00:00" } }), ` · 有新版本`],
    ["the service down", () => new TypeError("Failed to fetch"), ` `],
    ["an error answer", () => ({ status: 500, body: { error: "坏了" } }), ` `],
  ] as const)("the version line with %s", async (_, route, suffix) => {
    const { service } = signedInCore(route);
    render(<MainRoot />);
    const line = nav().querySelector(".zorv-version")!;
    await waitFor(() => expect(line.getAttribute("data-check")).not.toBe("pending"));
    expect(line.textContent).toBe(`v0.6.4 · ${BUILT_AT}${suffix}`);
    expect(service.calls.filter((c) => c.path === "/api/app-version")).toHaveLength(1);
  });

  it("signs out without the network and reloads 300 ms later", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const { store, service, reload } = signedInCore((req) => (req.path === "/api/auth/logout" ? new TypeError("offline") : { body: {} }));
    render(<MainRoot />);
    act(() => within(nav()).getByRole("button", { name: "退出登录" }).click());
    expect(store.getItem("zorv.token")).toBeNull();
    expect(store.getItem("zorv.email")).toBeNull();
    expect(service.calls.some((c) => c.path === "/api/auth/logout" && c.headers.authorization === "Bearer tok-1")).toBe(true);
    act(() => vi.advanceTimersByTime(299));
    expect(reload).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(1));
    expect(reload).toHaveBeenCalledTimes(1);
  });
});

describe("header", () => {
  it("navigates to search and settings", async () => {
    signedInCore();
    const user = userEvent.setup();
    render(<MainRoot />);
    expect(screen.getByText(/^此刻 · (星夜|拂晓|暮色|日出|日落|清晨|黄昏|正午|上午|午后)$/)).toBeTruthy();
    const header = within(screen.getByRole("banner"));
    await user.click(header.getByRole("button", { name: "设置" }));
    expect(await screen.findByRole("region", { name: "设置" })).toBeTruthy();
    await user.click(header.getByRole("button", { name: "检索 Cmd K" }));
    expect(await screen.findByRole("region", { name: "检索" })).toBeTruthy();
    await user.click(within(nav()).getByRole("button", { name: "时间流" }));
    expect(await screen.findByRole("region", { name: "时间流" })).toBeTruthy();
    await user.keyboard("{Meta>}k{/Meta}");
    expect(await screen.findByRole("region", { name: "检索" })).toBeTruthy();
  });
});

describe("in-page captures", () => {
  it.each([
    ["  买牛奶  ", ["买牛奶"]],
    ["   ", []],
  ])("zorv:capture with %j queues %j", (line, queued) => {
    const { store } = signedInCore();
    render(<MainRoot />);
    act(() => firePageEvent("zorv:capture", line));
    const outbox = JSON.parse(store.getItem(OUTBOX_KEY) ?? "[]") as { content: string }[];
    expect(outbox.map((i) => i.content)).toEqual(queued);
  });
});

describe("hotkey forwarding", () => {
  it("tells the shell the stored hotkey at start and after every change, also before login", () => {
    const store = freshCore({ fetch: scriptedFetch(() => ({ body: {} })).fetch });
    store.setItem("zorv.hotkey", "Ctrl+Alt+N");
    const bridge = installFakeBridge();
    try {
      render(<MainRoot />);
      expect(bridge.sent()).toEqual([["zorv:hotkey-changed", "Ctrl+Alt+N"]]);
      store.setItem("zorv.hotkey", "F5");
      act(() => firePageEvent("zorv:hotkey-changed"));
      expect(bridge.sent().at(-1)).toEqual(["zorv:hotkey-changed", "F5"]);
    } finally {
      bridge.remove();
    }
  });
});

describe("open fragment", () => {
  it("opens from the stream, stays open across screens, and closes", async () => {
    signedInCore();
    fragments.push(fragment({ id: "f-open", content: "周五前把发票寄出去", capturedAt: new Date().toISOString() }));
    notifyFragments({ kind: "ok" });
    const user = userEvent.setup();
    render(<MainRoot />);
    await user.click(await screen.findByText("周五前把发票寄出去"));
    const sheet = await screen.findByRole("dialog", { name: "碎片详情" });
    expect(within(sheet).getAllByText("周五前把发票寄出去").length).toBeGreaterThan(0);
    await user.click(within(nav()).getByRole("button", { name: "设置" }));
    expect(screen.getByRole("dialog", { name: "碎片详情" })).toBeTruthy();
    await user.click(within(screen.getByRole("dialog", { name: "碎片详情" })).getByRole("button", { name: "关闭" }));
    await waitFor(() => expect(screen.queryByRole("dialog", { name: "碎片详情" })).toBeNull());
  });
});

describe("layout switch", () => {
  const resize = (width: number) =>
    act(() => {
      Object.defineProperty(window, "innerWidth", { configurable: true, value: width });
      window.dispatchEvent(new Event("resize"));
    });
  afterEach(() => resize(1024));

  it("shows the Compact layout below 768 px and the Desktop shell from 768 px, live, losing nothing typed", async () => {
    // The service is out of reach: the capture stays queued through every switch.
    const { store } = signedInCore((req) => (req.path === "/api/app-version" ? { body: { builtAt: BUILT_AT } } : new TypeError("offline")));
    resize(767);
    render(<MainRoot />);
    expect(await screen.findByRole("navigation", { name: "标签栏" })).toBeTruthy();
    expect(screen.queryByRole("navigation", { name: "导航" })).toBeNull();

    fireEvent.click(screen.getByRole("button", { name: "扔一条" }));
    fireEvent.change(within(screen.getByRole("dialog", { name: "扔一条" })).getByRole("textbox"), { target: { value: "写了一半" } });
    act(() => firePageEvent("zorv:capture", "路上记的"));

    resize(768);
    expect(nav()).toBeTruthy();
    expect(screen.queryByRole("navigation", { name: "标签栏" })).toBeNull();
    await userEvent.setup().click(within(nav()).getByRole("button", { name: "主题" }));
    await screen.findByRole("region", { name: "主题" });

    resize(400);
    fireEvent.click(screen.getByRole("button", { name: "扔一条" }));
    expect((within(screen.getByRole("dialog", { name: "扔一条" })).getByRole("textbox") as HTMLTextAreaElement).value).toBe("写了一半");
    expect(screen.getAllByText("路上记的").length).toBeGreaterThan(0);

    resize(1280);
    expect(within(nav()).getByRole("button", { name: "主题" }).getAttribute("aria-current")).toBe("page");
    const queued = JSON.parse(store.getItem(OUTBOX_KEY) ?? "[]") as { content: string }[];
    expect(queued.map((i) => i.content)).toEqual(["路上记的"]);
  });

  it("lets a capture hotkey of Ctrl K open the Capture panel; 检索 keeps the combination otherwise", async () => {
    const { store } = signedInCore();
    store.setItem("zorv.hotkey", "Ctrl+K");
    const ctrlK = () => act(() => void window.dispatchEvent(new KeyboardEvent("keydown", { key: "k", ctrlKey: true, cancelable: true })));
    render(<MainRoot />);
    ctrlK();
    expect(screen.getByRole("dialog", { name: "扔给我" })).toBeTruthy();
    expect(within(nav()).getByRole("button", { name: "时间流" }).getAttribute("aria-current")).toBe("page");
    cleanup();

    signedInCore().store.setItem("zorv.hotkey", "Ctrl+Shift+K");
    render(<MainRoot />);
    ctrlK();
    expect(await screen.findByRole("region", { name: "检索" })).toBeTruthy();
    expect(screen.queryByRole("dialog", { name: "扔给我" })).toBeNull();
  });

  it("gives the Desktop shell the Capture panel without the native bridge, and not inside the shell", () => {
    const { store } = signedInCore();
    store.setItem("zorv.hotkey", "Ctrl+Shift+K");
    const hotkey = () => act(() => void window.dispatchEvent(new KeyboardEvent("keydown", { key: "K", ctrlKey: true, shiftKey: true, cancelable: true })));
    render(<MainRoot />);
    hotkey();
    expect(screen.getByRole("dialog", { name: "扔给我" })).toBeTruthy();
    cleanup();

    const bridge = installFakeBridge();
    try {
      signedInCore().store.setItem("zorv.hotkey", "Ctrl+Shift+K");
      render(<MainRoot />);
      hotkey();
      expect(screen.queryByRole("dialog", { name: "扔给我" })).toBeNull();
    } finally {
      bridge.remove();
    }
  });
});

describe("capturedLine", () => {
  it.each([
    ["a plain line", "买牛奶", ["买牛奶"]],
    ["a shared line with its channel", { text: "桂花开了", channel: "share" }, ["桂花开了", "share"]],
    ["an object without text", { channel: "share" }, ["", "share"]],
    ["nothing usable", 42, ["", undefined]],
  ])("reads %s", (_name, detail, expected) => {
    expect(capturedLine(detail)).toEqual(expected);
  });
});
