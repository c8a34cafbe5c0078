import { act, cleanup, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { copyFields, ledger, OPEN_OUTBOX_EVENT, SYNC_NOW_EVENT } from "../../core/records";
import { writeSyncState } from "../../core/sync";
import { freshCore, scriptedFetch, type QuotaStore } from "../../core/testkit";
import { ToastProvider } from "../toast/Toast";
import { RELOAD_AFTER_LOGOUT_MS, SettingsView } from "./SettingsView";

let store: QuotaStore;
let reload: ReturnType<typeof vi.fn<() => void>>;
let service: ReturnType<typeof scriptedFetch>;
let delivery: { status?: number; body: unknown };

beforeEach(() => {
  reload = vi.fn<() => void>();
  delivery = { body: { enabled: true } };
  service = scriptedFetch((req) => {
    if (req.path === "/api/digests/delivery") return req.method === "GET" ? delivery : { status: delivery.status, body: req.body };
    if (req.path === "/api/insights/toggle") return { body: { items: [] } };
    if (req.path === "/api/me") return { body: { userId: "u-1", createdAt: "2026-01-01T00:00:00.000Z", fragmentCount: 0, hasPassword: false, idents: [] } };
    if (req.path === "/api/me/sessions") return { body: [] };
    if (req.path === "/api/auth/captcha-config") return { body: { appId: null } };
    if (req.path === "/api/export/archive") return { raw: "PK\u0005\u0006" };
    return { body: { ok: true } };
  });
  store = freshCore({ fetch: service.fetch, reload });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function show() {
  const user = userEvent.setup();
  const view = render(
    <ToastProvider>
      <SettingsView />
    </ToastProvider>,
  );
  return { user, view };
}

const row = (name: string) => screen.getByText(name, { selector: ".zorv-setting-name" }).closest(".zorv-setting-row") as HTMLElement;
const switchOf = (label: string) => screen.getByRole("switch", { name: label });

describe("settings view", () => {
  it("draws the four sections with the hotkey row among them", () => {
    show();
    expect(screen.getByRole("heading", { name: "设置" })).toBeTruthy();
    expect(screen.getByText("每一个开关都在这里。关掉什么，系统的每一个角落都真的关掉。")).toBeTruthy();
    expect(screen.getAllByRole("heading", { level: 2 }).map((h) => h.textContent)).toEqual(["隐私与消化", "送达与提醒", "账号与设备", "配额与订阅"]);
    expect(within(screen.getByRole("region", { name: "隐私与消化" })).getByRole("button", { name: "全局唤起快捷键" }).textContent).toBe(
      // The test page's user agent is a Linux one, where the Command key reads "Super".
      "Super + Shift + Space",
    );
    expect(row("注销账号").classList.contains("is-danger")).toBe(true);
    expect(within(row("未登录")).getByText("尚未登录，数据只保留在本机。")).toBeTruthy();
  });

  it("re-reads the sync state on zorv:sync-state and asks for a sync with 立即同步", async () => {
    const { user } = show();
    const sync = row("同步");
    expect(within(sync).getByText("还没有同步记录。")).toBeTruthy();
    act(() => writeSyncState({ at: new Date().toISOString(), ok: false, error: "" }));
    expect(within(sync).getByText("上次同步失败（网络不通），正在后台自动重试；这期间看到的是本机缓存。")).toBeTruthy();
    act(() => writeSyncState({ at: new Date().toISOString(), ok: true }));
    expect(within(sync).getByText("上次同步：刚刚。当前显示的是服务器上的数据。")).toBeTruthy();
    expect(store.getItem("zorv.syncState")).toContain('"ok":true');

    const asked = vi.fn();
    window.addEventListener(SYNC_NOW_EVENT, asked);
    await user.click(within(sync).getByRole("button", { name: "立即同步" }));
    window.removeEventListener(SYNC_NOW_EVENT, asked);
    expect(asked).toHaveBeenCalledTimes(1);

    const opened = vi.fn();
    window.addEventListener(OPEN_OUTBOX_EVENT, opened);
    await user.click(within(sync).getByRole("button", { name: "查看待发送" }));
    window.removeEventListener(OPEN_OUTBOX_EVENT, opened);
    expect(opened).toHaveBeenCalledTimes(1);
  });

  it("draws the usage meter from the ledger, clipping a task over the limit", () => {
    copyFields(ledger, {
      limit: 1,
      byTask: [
        { task: "整理碎片", cost: 0.25 },
        { task: "主题简报", cost: 3 },
      ],
      throttled: true,
      lastBatchLog: "batch 7 ok",
    });
    show();
    const card = screen.getByLabelText("本月 AI 用量");
    expect(card.querySelector(".zorv-usage-amount")!.textContent).toBe("¥3.25 / 上限 ¥1.00");
    const bars = [...card.querySelectorAll<HTMLElement>(".zorv-usage-bar")].map((b) => b.style.width);
    expect(bars).toEqual(["25%", "100%"]);
    expect(within(card).getByText(/当前处于降档状态。/)).toBeTruthy();
    expect(screen.getByText("batch 7 ok").classList.contains("zorv-usage-log")).toBe(true);
  });

  it("keeps the stored choices when shown again and only the local mode starts afresh", async () => {
    const first = show();
    await first.user.click(switchOf("本地处理模式"));
    expect(screen.getByText("将重算全部历史向量 · 可中断可恢复 · 笔记本默认仅接电源时执行")).toBeTruthy();
    await first.user.click(screen.getByRole("radio", { name: "关闭" }));
    await first.user.click(switchOf("每周回礼"));
    await first.user.click(screen.getByRole("button", { name: "周一 08:00" }));
    await first.user.click(switchOf("心情氛围封面"));
    expect(screen.getByRole("button", { name: "周日 20:00" })).toBeTruthy();
    await waitFor(() => expect(service.calls.some((c) => c.method === "POST" && c.path === "/api/digests/delivery")).toBe(true));
    first.view.unmount();

    // The service now says off, as it was told.
    delivery = { body: { enabled: false } };
    show();
    expect(switchOf("本地处理模式").getAttribute("aria-checked")).toBe("false");
    expect(screen.getByRole("radio", { name: "关闭" }).getAttribute("aria-checked")).toBe("true");
    expect(screen.getByRole("radio", { name: "确认后收取" }).getAttribute("aria-checked")).toBe("false");
    expect(switchOf("每周回礼").getAttribute("aria-checked")).toBe("false");
    expect(screen.getByRole("button", { name: "周日 20:00" })).toBeTruthy();
    expect(switchOf("心情氛围封面").getAttribute("aria-checked")).toBe("false");
    expect(JSON.parse(store.getItem("zorv.preferences")!)).toMatchObject({
      clipboard: "off",
      weeklyGift: false,
      delivery: { weekday: 0, time: "20:00" },
      moodCover: false,
    });
  });

  it("manages the blocklist: twelve presets, remove one, add one, stored at once", async () => {
    const { user } = show();
    expect(screen.queryByRole("group", { name: "应用黑名单" })).toBeNull();
    await user.click(screen.getByRole("button", { name: "管理名单" }));
    const list = screen.getByRole("group", { name: "应用黑名单" });
    expect(within(list).getAllByRole("button", { name: /^移除 / })).toHaveLength(12);
    await user.click(within(list).getByRole("button", { name: "移除 KeePassXC" }));
    await user.type(within(list).getByRole("textbox", { name: "要加入名单的程序" }), "MyBank{Enter}");
    await user.type(within(list).getByRole("textbox", { name: "要加入名单的程序" }), "mybank{Enter}");
    const stored = JSON.parse(store.getItem("zorv.preferences")!).blocklist as Array<{ match: string }>;
    expect(stored).toHaveLength(12);
    expect(stored.map((a) => a.match)).not.toContain("keepassxc");
    expect(stored.at(-1)).toEqual({ label: "MyBank", match: "mybank" });
    expect(within(list).getByText("MyBank")).toBeTruthy();
  });

  it("says so when the store refuses a choice, which still holds for this run", async () => {
    store.quota = 0;
    const { user } = show();
    await user.click(screen.getByRole("radio", { name: "全量收取" }));
    expect(screen.getByRole("radio", { name: "全量收取" }).getAttribute("aria-checked")).toBe("true");
    expect(await screen.findByText("本机存储已满，这项设置只在本次运行中有效")).toBeTruthy();
  });

  it("shows and sets the same insights opt-in as the Insights view", async () => {
    store.setItem("zorv.insights", "1");
    const { user } = show();
    expect(switchOf("洞察").getAttribute("aria-checked")).toBe("true");
    await user.click(switchOf("洞察"));
    expect(store.getItem("zorv.insights")).toBe("0");
    await waitFor(() => expect(service.calls.find((c) => c.path === "/api/insights/toggle")?.body).toEqual({ enabled: false }));
  });

  it.each([
    ["the service's", 200, false],
    ["a view-local (older service without delivery)", 404, true],
  ])("holds %s weekly delivery in the 每周回礼 switch", async (_, status, shownFirst) => {
    delivery = status === 404 ? { status, body: { error: "没有这个接口" } } : { body: { enabled: false } };
    const { user } = show();
    await waitFor(() => expect(service.calls.some((c) => c.path === "/api/digests/delivery")).toBe(true));
    await waitFor(() => expect(switchOf("每周回礼").getAttribute("aria-checked")).toBe(String(shownFirst)));
    await user.click(switchOf("每周回礼"));
    expect(switchOf("每周回礼").getAttribute("aria-checked")).toBe(String(!shownFirst));
    await waitFor(() => expect(service.calls.find((c) => c.method === "POST" && c.path === "/api/digests/delivery")?.body).toEqual({ enabled: !shownFirst }));
    expect(switchOf("每周回礼").getAttribute("aria-checked")).toBe(String(!shownFirst));
  });

  it("logs out, forgetting the credentials, and reloads 300 ms later", async () => {
    store.setItem("zorv.token", "tok");
    store.setItem("zorv.email", "ada@example.com");
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const { user } = show();
    await user.click(within(row("当前账号")).getByRole("button", { name: "退出登录" }));
    expect(store.getItem("zorv.token")).toBeNull();
    expect(store.getItem("zorv.email")).toBeNull();
    expect(reload).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(RELOAD_AFTER_LOGOUT_MS));
    expect(reload).toHaveBeenCalledTimes(1);
  });

  it("opens the Account page over the view and comes back to it as it was", async () => {
    const { user } = show();
    await user.click(switchOf("每周回礼"));
    await user.click(within(row("账号与安全")).getByRole("button", { name: "打开" }));
    const page = await screen.findByRole("region", { name: "账号与安全" });
    await within(page).findByText("内部编号 u-1");
    await user.click(within(page).getByRole("button", { name: "← 返回" }));
    expect(screen.queryByRole("region", { name: "账号与安全" })).toBeNull();
    expect(switchOf("每周回礼").getAttribute("aria-checked")).toBe("false");
  });

  it("opens the Account page from 注销…", async () => {
    const { user } = show();
    await user.click(screen.getByRole("button", { name: "注销…" }));
    expect(await screen.findByRole("region", { name: "账号与安全" })).toBeTruthy();
  });

  it("导出 fetches the archive with the session and hands it to the browser as a download", async () => {
    store.setItem("zorv.token", "tok-1");
    const created = vi.fn((_: Blob) => "blob:archive");
    const revoked = vi.fn();
    vi.stubGlobal("URL", Object.assign(URL, { createObjectURL: created, revokeObjectURL: revoked }));
    const clicked = vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (this: HTMLAnchorElement) {
      expect(this.download).toBe("mirelle-archive.zip");
      expect(this.href).toBe("blob:archive");
    });
    const { user } = show();
    await user.click(within(row("导出全部数据")).getByRole("button", { name: "导出" }));
    await waitFor(() => expect(screen.getByText("已生成 mirelle-archive.zip")).toBeTruthy());
    const call = service.calls.find((c) => c.path === "/api/export/archive");
    expect(call?.method).toBe("GET");
    expect(call?.headers.authorization).toBe("Bearer tok-1");
    expect(clicked).toHaveBeenCalledOnce();
    expect(await created.mock.calls[0][0].text()).toBe("PK\u0005\u0006");
    clicked.mockRestore();
    vi.unstubAllGlobals();
  });
});
