import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { firePageEvent } from "../../core/env";
import { drainOutbox, readOutbox, writeOutbox, type OutboxItem } from "../../core/outbox";
import { OPEN_OUTBOX_EVENT, fragments } from "../../core/records";
import { freshCore, fragment, scriptedFetch, type FakeRequest, type QuotaStore } from "../../core/testkit";
import { ToastProvider } from "../toast/Toast";
import { OutboxLayer } from "./OutboxLayer";
import { OpenOutboxButton } from "./OpenOutboxButton";

let store: QuotaStore;
let up = false;
let submitted: string[];

beforeEach(() => {
  up = false;
  submitted = [];
  const svc = scriptedFetch((req: FakeRequest) => {
    if (req.method === "POST" && req.path === "/api/fragments") {
      submitted.push(req.body.content);
      if (!up) return new TypeError("Failed to fetch");
      return { body: { fragment: fragment({ id: "s-" + req.body.clientId, clientId: req.body.clientId, content: req.body.content }) } };
    }
    return { body: { fragments: [], reminders: [] } };
  });
  store = freshCore({ fetch: svc.fetch });
  store.setItem("zorv.token", "tok");
  store.setItem("zorv.email", "me@b.cn");
});
afterEach(cleanup);

const item = (clientId: string, content: string, over: Partial<OutboxItem> = {}): OutboxItem => ({
  clientId, content, capturedAt: "2026-12-15T01:00:00.000Z", email: "me@b.cn", tries: 0, ...over,
});

// The view's code loads the first time it is asked for.
async function openView() {
  render(
    <ToastProvider>
      <OutboxLayer />
    </ToastProvider>,
  );
  expect(screen.queryByRole("dialog")).toBeNull();
  act(() => firePageEvent(OPEN_OUTBOX_EVENT));
  return screen.findByRole("dialog", { name: "待发送" });
}
const rowTexts = () => [...document.querySelectorAll(".zorv-outbox__text")].map((e) => e.textContent);
const rowOf = (text: string) => screen.getByText(text).closest("li")!;

describe("Outbox view", () => {
  it("lists the current account's items oldest first; other accounts only as a count", async () => {
    writeOutbox([
      item("a", "第一条"),
      item("x", "别人的秘密", { email: "other@b.cn" }),
      item("b", "被拒的", { rejected: "内容不合规", tries: 1, lastError: "内容不合规" }),
      item("c", "没登录时记的", { email: "" }),
    ]);
    const view = await openView();
    expect(rowTexts()).toEqual(["第一条", "被拒的", "没登录时记的"]);
    expect(view.textContent).not.toContain("别人的秘密");
    expect(view.textContent).toContain("另有 1 条属于这台电脑上的其他账号，那个账号登录后才会发送。");
    const refused = rowOf("被拒的");
    expect(within(refused).getByText("服务器没收下：内容不合规。原文在本机")).toBeTruthy();
    expect(within(refused).getByText("被拒收")).toBeTruthy();
    expect(within(refused).queryByRole("button", { name: "现在重试" })).toBeNull();
    expect(within(rowOf("第一条")).getByRole("button", { name: "现在重试" })).toBeTruthy();
  });

  it("delete asks first, quoting the text; undo in the Toast puts the item back in place", async () => {
    writeOutbox([item("a", "第一条"), item("b", "要删的那条"), item("c", "第三条")]);
    await openView();
    fireEvent.click(within(rowOf("要删的那条")).getByRole("button", { name: "删除" }));
    const confirm = screen.getByRole("alertdialog", { name: "确认删除" });
    expect(confirm.textContent).toContain("删除「要删的那条」？");
    fireEvent.click(within(confirm).getByRole("button", { name: "取消" }));
    expect(readOutbox()).toHaveLength(3);

    fireEvent.click(within(rowOf("要删的那条")).getByRole("button", { name: "删除" }));
    fireEvent.click(within(screen.getByRole("alertdialog")).getByRole("button", { name: "删除" }));
    expect(rowTexts()).toEqual(["第一条", "第三条"]);
    expect(screen.getByText("已删除「要删的那条」")).toBeTruthy();

    fireEvent.click(screen.getByRole("button", { name: "撤销" }));
    expect(readOutbox().map((i) => i.clientId)).toEqual(["a", "b", "c"]);
    expect(rowTexts()).toEqual(["第一条", "要删的那条", "第三条"]);
    expect(fragments.some((f) => f.id === "local-b")).toBe(true);
  });

  it("updates live: a failed try shows its reason, and delivered items leave the view", async () => {
    writeOutbox([item("a", "一"), item("b", "二")]);
    await openView();
    await act(() => drainOutbox());
    expect(within(rowOf("一")).getByText("连不上服务器，联网后会自动补发")).toBeTruthy();
    expect(within(rowOf("一")).getByText("已试 1 次")).toBeTruthy();
    up = true;
    fireEvent.click(within(rowOf("一")).getByRole("button", { name: "现在重试" }));
    await waitFor(() => expect(screen.getByText("都送到了，没有等着发送的。")).toBeTruthy());
    expect(submitted).toEqual(["一", "一", "二"]);
  });

  it("重新提交 sends a refused item again; the view closes with Escape", async () => {
    writeOutbox([item("a", "被拒的", { rejected: "太长", tries: 1 })]);
    up = true;
    await openView();
    fireEvent.click(screen.getByRole("button", { name: "重新提交" }));
    await waitFor(() => expect(rowTexts()).toEqual([]));
    expect(submitted).toEqual(["被拒的"]);
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("a capture the full store could not keep is listed with that reason", async () => {
    store.quota = 0;
    writeOutbox([item("m", "只在内存里")]);
    await openView();
    expect(within(rowOf("只在内存里")).getByText(/^本机存储已满，这条只在这个页面里/)).toBeTruthy();
  });

  it("the open button from anywhere on the page shows the view", async () => {
    render(
      <ToastProvider>
        <OpenOutboxButton />
        <OutboxLayer />
      </ToastProvider>,
    );
    fireEvent.click(screen.getByRole("button", { name: "查看待发送" }));
    expect(await screen.findByRole("dialog", { name: "待发送" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "关闭" }));
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});
