import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { freshCore, scriptedFetch, type FakeAnswer, type FakeRequest } from "../../core/testkit";
import { storeCredentials } from "../../core/credentials";
import { copyFields, digest, type Digest, type DigestEntry } from "../../core/records";
import { writePreferences } from "../../core/preferences";
import { act } from "@testing-library/react";
import { DigestView } from "./DigestView";

let calls: FakeRequest[];
let answer: (req: FakeRequest) => FakeAnswer;

beforeEach(() => {
  answer = (req) =>
    req.path.endsWith("/response") ? { body: { entry: { ...req.body, consumed: true } } } : { body: { enabled: req.path.endsWith("/delivery") ? req.body.enabled : false } };
  const fake = scriptedFetch((req) => answer(req));
  calls = fake.calls;
  freshCore({ fetch: fake.fetch });
  storeCredentials("tok", "me@example.com");
});
afterEach(cleanup);

const entry = (over: Partial<DigestEntry>): DigestEntry => ({
  id: "e1", title: "工作 · 客户", body: "和客户开会；改方案。", sourceFragIds: ["f1", "f2"],
  responseOptions: ["值得继续", "先放一放"], consumed: false, ...over,
});

function withDigest(over: Partial<Digest> = {}) {
  copyFields(digest, {
    id: "d-1", periodStart: "2026-12-14", periodEnd: "2026-12-20",
    statsSummary: { total: 7, byCategory: {}, freshCount: 0 },
    moodCoord: { v: 0.26, a: 0.24, confidence: 0.9 }, unsubscribeActionId: "u-1", subscribed: true,
    entries: [
      entry({ id: "e1" }),
      entry({ id: "e2", title: "健康", consumed: true, currentResponse: "翻篇了" }),
      entry({ id: "e3", title: "阅读", responseOptions: [] }),
    ],
    ...over,
  });
}

const counter = () => screen.getByTestId("digest-counter").textContent;
const card = (title: string) => screen.getByRole("heading", { name: title }).closest("li")!;
const cover = () => document.querySelector<HTMLElement>(".zorv-wx")!;

describe("the digest screen", () => {
  it("before the first digest shows only the title on a fog cover with dark text, and 0/0", () => {
    render(<DigestView />);
    const content = cover().querySelector(".wx-content")!;
    expect(content.textContent).toBe("本周回礼");
    expect(cover().dataset.lightText).toBe("true");
    expect((content as HTMLElement).style.color).toBe("rgb(44, 44, 44)");
    expect(Number(cover().style.getPropertyValue("--mist"))).toBeCloseTo(0.69, 2);
    expect(screen.getByRole("list", { name: "回礼条目" }).children).toHaveLength(0);
    expect(counter()).toBe("0/0 已回应");
    expect(screen.getByText("✦ AI 生成")).toBeTruthy();
    expect(screen.getByText("仅供参考 · 每条论断可回溯到碎片")).toBeTruthy();
  });

  it("draws the neutral cover for any week while the mood cover is off, and the week's own again when on", () => {
    withDigest();
    writePreferences({ moodCover: false });
    render(<DigestView />);
    // The dusk week would raise the horizon; the neutral sky is fog, with dark text.
    expect(Number(cover().style.getPropertyValue("--horizon"))).toBeLessThan(0.1);
    expect(Number(cover().style.getPropertyValue("--mist"))).toBeCloseTo(0.69, 2);
    expect(cover().dataset.lightText).toBe("true");
    act(() => void writePreferences({ moodCover: true }));
    expect(Number(cover().style.getPropertyValue("--horizon"))).toBeCloseTo(0.68, 2);
  });

  it("shows the week, the count and the entries; a recorded answer stays for the next opening", async () => {
    withDigest();
    const { unmount } = render(<DigestView />);
    expect(screen.getByText("12.14 – 12.20")).toBeTruthy();
    expect(screen.getByText("你扔进来 7 条，我理出了这些东西。")).toBeTruthy();
    expect(screen.getByRole("heading", { name: "本周回礼" })).toBeTruthy();
    // (0.26, 0.24): the dusk cover, a strong horizon and white text.
    expect(cover().dataset.lightText).toBe("false");
    expect(Number(cover().style.getPropertyValue("--horizon"))).toBeCloseTo(0.68, 2);
    expect(cover().querySelector(".wx-shade")!.classList.contains("light")).toBe(false);

    expect(within(card("工作 · 客户")).getByText("来自 2 条碎片 ›")).toBeTruthy();
    expect(within(card("健康")).getByText("已记下你的回应：「翻篇了」")).toBeTruthy();
    expect(within(card("阅读")).queryAllByRole("button")).toHaveLength(0);
    expect(counter()).toBe("1/3 已回应");

    fireEvent.click(within(card("工作 · 客户")).getByRole("button", { name: "先放一放" }));
    expect(within(card("工作 · 客户")).getByText("已记下你的回应：「先放一放」")).toBeTruthy();
    expect(within(card("工作 · 客户")).queryAllByRole("button")).toHaveLength(0);
    expect(counter()).toBe("2/3 已回应");
    await waitFor(() => expect(digest.entries[0].consumed).toBe(true));
    expect(calls.map((c) => [c.method, c.path, c.body])).toEqual([
      ["POST", "/api/digests/d-1/entries/e1/response", { response: "先放一放" }],
    ]);

    unmount();
    render(<DigestView />);
    expect(counter()).toBe("2/3 已回应");
  });

  it("an older service (404) keeps the answer on screen only; reopening shows the record again", async () => {
    withDigest();
    answer = () => ({ status: 404, body: { error: "找不到请求的内容" } });
    const { unmount } = render(<DigestView />);
    fireEvent.click(within(card("工作 · 客户")).getByRole("button", { name: "值得继续" }));
    await waitFor(() => expect(calls).toHaveLength(1));
    await new Promise((r) => setTimeout(r, 20));
    expect(within(card("工作 · 客户")).getByText("已记下你的回应：「值得继续」")).toBeTruthy();
    expect(screen.queryByRole("alert")).toBeNull();
    unmount();
    render(<DigestView />);
    expect(counter()).toBe("1/3 已回应");
  });

  it("entries without ids answer on screen and send nothing", () => {
    withDigest({ entries: [entry({ id: undefined })] });
    render(<DigestView />);
    fireEvent.click(screen.getByRole("button", { name: "值得继续" }));
    expect(counter()).toBe("1/1 已回应");
    expect(calls).toHaveLength(0);
  });

  it("an answer that could not be recorded brings the buttons back with the reason", async () => {
    withDigest();
    answer = () => new TypeError("Failed to fetch");
    render(<DigestView />);
    fireEvent.click(within(card("工作 · 客户")).getByRole("button", { name: "值得继续" }));
    expect(await within(card("工作 · 客户")).findByRole("alert")).toHaveProperty("textContent", "网络不通");
    expect(within(card("工作 · 客户")).getByRole("button", { name: "值得继续" })).toBeTruthy();
    expect(counter()).toBe("1/3 已回应");
  });

  it("stops the weekly digest with its action id and can start it again", async () => {
    withDigest();
    render(<DigestView />);
    fireEvent.click(screen.getByRole("button", { name: "不再每周寄给我" }));
    await screen.findByText(/已不再每周寄给你/);
    expect(digest.subscribed).toBe(false);
    fireEvent.click(screen.getByRole("button", { name: "恢复每周寄送" }));
    await screen.findByRole("button", { name: "不再每周寄给我" });
    expect(digest.subscribed).toBe(true);
    expect(calls.map((c) => [c.path, c.body])).toEqual([
      ["/api/digests/unsubscribe", { actionId: "u-1" }],
      ["/api/digests/delivery", { enabled: true }],
    ]);
  });

  it("without a digest, stopping turns delivery off; an older service leaves the link as it was", async () => {
    answer = () => ({ status: 404, body: { error: "找不到请求的内容" } });
    render(<DigestView />);
    fireEvent.click(screen.getByRole("button", { name: "不再每周寄给我" }));
    await waitFor(() => expect(calls.map((c) => [c.path, c.body])).toEqual([["/api/digests/delivery", { enabled: false }]]));
    await waitFor(() => expect(screen.getByRole("button", { name: "不再每周寄给我" })).toHaveProperty("disabled", false));
    expect(screen.queryByText(/已不再每周寄给你/)).toBeNull();
    expect(screen.queryByRole("alert")).toBeNull();
  });
});
