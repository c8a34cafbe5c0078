import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { fragment, freshCore, scriptedFetch, type FakeAnswer, type FakeRequest, type QuotaStore } from "../../core/testkit";
import { storeCredentials } from "../../core/credentials";
import { fragments, insights, type Insight } from "../../core/records";
import { InsightsView } from "./InsightsView";

let calls: FakeRequest[];
let store: QuotaStore;
let answer: (req: FakeRequest) => FakeAnswer;

const insight = (id: string, sources: string[], body = `洞察 ${id}`): Insight => ({
  id, body, sourceFragIds: sources, compareWindow: { start: "2025-01-01", end: "2025-03-31" },
});

beforeEach(() => {
  answer = (req) => (req.path === "/api/insights/toggle" ? { body: { items: req.body.enabled ? [insight("i1", ["f-run", "f-gone"])] : [] } } : { body: { ok: true } });
  const fake = scriptedFetch((req) => answer(req));
  calls = fake.calls;
  store = freshCore({ fetch: fake.fetch });
  storeCredentials("tok", "me@example.com");
  fragments.push(fragment({ id: "f-run", content: "下班以后去河边跑了五公里，比上周快了一分钟" }));
});
afterEach(cleanup);

const sw = () => screen.getByRole("switch", { name: "开启洞察" });
const cards = () => screen.queryAllByRole("listitem");
const footnote = "✦ 以上由 AI 生成，仅基于你自己的记录，不构成任何诊断建议。";
const emptyLine = "被你否定的条目不会再次出现。下个月会换一批新的来看。";

describe("the insights screen", () => {
  it("opens off when nothing is stored, and the opt-in fills the cards from the toggle's answer", async () => {
    const open = vi.fn();
    render(<InsightsView onOpenFragment={open} />);
    expect(sw().getAttribute("aria-checked")).toBe("false");
    expect(screen.getByText("洞察默认是关着的。")).toBeTruthy();
    expect(screen.queryByText(footnote)).toBeNull();

    fireEvent.click(screen.getByRole("button", { name: "我知道了，开启" }));
    expect(sw().getAttribute("aria-checked")).toBe("true");
    expect(store.getItem("zorv.insights")).toBe("1");
    await waitFor(() => expect(cards()).toHaveLength(1));
    expect(calls[0]).toMatchObject({ method: "POST", path: "/api/insights/toggle", body: { enabled: true } });

    const card = cards()[0];
    expect(within(card).getByText("洞察 i1")).toBeTruthy();
    expect(within(card).getByText("比较窗口：2025-01 – 2025-03")).toBeTruthy();
    expect(within(card).getByText("非诊断")).toBeTruthy();
    const chips = within(card).getAllByRole("button", { name: /^来自/ });
    expect(chips.map((c) => c.textContent)).toEqual(["来自「下班以后去河边跑了五公里，比上周…」"]);  // the missing fragment has no chip
    expect(chips[0].getAttribute("title")).toBe("下班以后去河边跑了五公里，比上周快了一分钟");
    fireEvent.click(chips[0]);
    expect(open).toHaveBeenCalledWith("f-run");
    expect(screen.getByText(footnote)).toBeTruthy();
  });

  it("rejects a card: gone at once, sent, and gone from the collection too", async () => {
    store.setItem("zorv.insights", "1");
    insights.push(insight("i1", ["f-run"]), insight("i2", []));
    render(<InsightsView onOpenFragment={() => {}} />);
    expect(cards()).toHaveLength(2);
    fireEvent.click(within(cards()[0]).getByRole("button", { name: "不准确" }));
    expect(cards()).toHaveLength(1);
    await waitFor(() => expect(insights.map((i) => i.id)).toEqual(["i2"]));
    fireEvent.click(within(cards()[0]).getByRole("button", { name: "不准确" }));
    expect(cards()).toHaveLength(0);
    expect(screen.getByText(emptyLine)).toBeTruthy();
    expect(screen.getByText(footnote)).toBeTruthy();
    expect(calls.map((c) => c.path)).toEqual(["/api/insights/i1/reject", "/api/insights/i2/reject"]);
  });

  it("an older service (404) drops the card from this screen only", async () => {
    store.setItem("zorv.insights", "1");
    insights.push(insight("i1", []));
    answer = () => ({ status: 404, body: { error: "找不到请求的内容" } });
    const first = render(<InsightsView onOpenFragment={() => {}} />);
    fireEvent.click(screen.getByRole("button", { name: "不准确" }));
    await waitFor(() => expect(calls).toHaveLength(1));
    await new Promise((r) => setTimeout(r, 20));
    expect(cards()).toHaveLength(0);
    expect(screen.queryByRole("alert")).toBeNull();
    first.unmount();
    render(<InsightsView onOpenFragment={() => {}} />);
    expect(cards()).toHaveLength(1);
  });

  it("a rejection that could not be sent puts the card back with the reason", async () => {
    store.setItem("zorv.insights", "1");
    insights.push(insight("i1", []), insight("i2", []));
    answer = () => new TypeError("Failed to fetch");
    render(<InsightsView onOpenFragment={() => {}} />);
    fireEvent.click(within(cards()[0]).getByRole("button", { name: "不准确" }));
    expect((await screen.findByRole("alert")).textContent).toBe("网络不通");
    expect(cards().map((c) => c.dataset.insightId)).toEqual(["i1", "i2"]);
  });

  it("turning on offline shows the list it had and keeps the stored flag on", async () => {
    answer = () => new TypeError("Failed to fetch");
    render(<InsightsView onOpenFragment={() => {}} />);
    fireEvent.click(sw());
    await waitFor(() => expect(calls).toHaveLength(1));
    await new Promise((r) => setTimeout(r, 20));
    expect(sw().getAttribute("aria-checked")).toBe("true");
    expect(store.getItem("zorv.insights")).toBe("1");
    expect(screen.getByText(emptyLine)).toBeTruthy();
  });

  it("off and on again shows the second answer's items; off writes 0", async () => {
    store.setItem("zorv.insights", "1");
    insights.push(insight("old", []));
    render(<InsightsView onOpenFragment={() => {}} />);
    fireEvent.click(sw());
    expect(store.getItem("zorv.insights")).toBe("0");
    expect(screen.getByText("洞察默认是关着的。")).toBeTruthy();
    answer = () => ({ body: { items: [insight("new", [])] } });
    fireEvent.click(sw());
    await waitFor(() => expect(cards().map((c) => c.dataset.insightId)).toEqual(["new"]));
  });
});
