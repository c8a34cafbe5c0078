import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { freshCore, fragment, scriptedFetch, type FakeRequest, type FakeRoute } from "../core/testkit";
import { fragments, memos, topics, type Fragment } from "../core/records";
import { storeCredentials } from "../core/credentials";
import { FragmentDetailSheet } from "./FragmentDetailSheet";

let calls: FakeRequest[];
let answerCorrections = true;

// A service that applies corrections the way the real one answers them: the corrected fragment.
const service: FakeRoute = (req) => {
  const m = /^\/api\/fragments\/([^/]+)\/corrections$/.exec(req.path);
  if (m) {
    if (!answerCorrections) return { status: 500, body: { error: "坏了" } };
    const f = fragments.find((x) => x.id === decodeURIComponent(m[1]))!;
    const b = req.body;
    const next: Partial<Fragment> = { ...f, tags: [...f.tags] };
    if (b.field === "category") next.category = b.newValue;
    if (b.field === "tag-remove") next.tags = f.tags.filter((t) => t !== b.oldValue);
    if (b.field === "tag-add") next.tags = [...f.tags, b.newValue];
    if (b.field === "summary") next.summary = b.newValue;
    if (b.field === "entity-remove") next.entityRefs = [];
    return { body: { fragment: next } };
  }
  if (req.path === "/api/memos") return { body: { id: "m1", fragmentId: req.body.fragmentId, at: null, what: req.body.what } };
  return { status: 404, body: { error: "no" } };
};

beforeEach(() => {
  const fake = scriptedFetch(service);
  calls = fake.calls;
  freshCore({ fetch: fake.fetch });
  storeCredentials("tok", "me@example.com");
  answerCorrections = true;
  topics.push(
    { id: "t1", name: "工作", memberCount: 1, lastActiveAt: "", namingBasis: [], events: [] },
    { id: "t2", name: "生活", memberCount: 1, lastActiveAt: "", namingBasis: [], events: [] },
  );
});
afterEach(cleanup);

const corrections = () => calls.filter((c) => c.path.endsWith("/corrections")).map((c) => c.body);

function open(f: Fragment) {
  fragments.push(f);
  return render(<FragmentDetailSheet fragmentId={f.id} onClose={() => {}} />);
}

describe("the summary's mark", () => {
  it.each([
    [{ aiGenerated: true, modelVersion: "gpt-x-2026" }, "✦ AI"],
    [{ aiGenerated: false, modelVersion: "rule-engine-v1" }, "规则摘录"],
  ])("of %j reads %s", (over, mark) => {
    open(fragment({ summary: "开会定了上线日期", ...over }));
    expect(screen.getByTitle("点此改摘要").textContent).toBe(`开会定了上线日期 ${mark}`);
  });
});

describe("corrections", () => {
  it("a category pick and a tag removal show at once, in the chips and the trail", async () => {
    const f = fragment({ category: "工作", tags: ["周会", "进度"], summary: "开会" });
    open(f);
    fireEvent.click(screen.getByTitle("点此改类别"));
    fireEvent.click(screen.getByRole("button", { name: "生活" }));
    await screen.findByText("已记下你的纠正，同类内容以后会判得更准。");
    expect(screen.getByTitle("点此改类别").textContent).toBe("生活");
    expect(f.category).toBe("生活");
    fireEvent.click(screen.getByRole("button", { name: "删掉标签 周会" }));
    await waitFor(() => expect(screen.queryByRole("button", { name: "删掉标签 周会" })).toBeNull());
    expect(screen.getByText("生活、进度")).toBeTruthy();
    expect(corrections()).toEqual([
      { field: "category", oldValue: "工作", newValue: "生活" },
      { field: "tag-remove", oldValue: "周会" },
    ]);
  });

  it("picking the current category again sends nothing", () => {
    open(fragment({ category: "工作" }));
    fireEvent.click(screen.getByTitle("点此改类别"));
    fireEvent.click(screen.getByRole("button", { name: "工作" }));
    expect(corrections()).toEqual([]);
    expect(screen.getByTitle("点此改类别")).toBeTruthy();
  });

  it("typed category, new tag and summary are trimmed; composition Enter and blanks send nothing", async () => {
    open(fragment({ state: "stored", summary: "旧摘要" }));
    fireEvent.click(screen.getByTitle("点此归类"));
    const custom = screen.getByPlaceholderText("自定义…");
    fireEvent.change(custom, { target: { value: "  读书 " } });
    fireEvent.keyDown(custom, { key: "Enter", keyCode: 229 });
    expect(corrections()).toEqual([]);
    fireEvent.keyDown(custom, { key: "Enter" });
    await screen.findByText("已记下你的纠正，同类内容以后会判得更准。");

    fireEvent.click(screen.getByRole("button", { name: "补标签" }));
    const tag = screen.getByPlaceholderText("新标签");
    fireEvent.change(tag, { target: { value: "   " } });
    fireEvent.keyDown(tag, { key: "Enter" });
    fireEvent.change(tag, { target: { value: " 书单 " } });
    fireEvent.keyDown(tag, { key: "Enter" });
    await screen.findByRole("button", { name: "删掉标签 书单" });

    fireEvent.click(screen.getByTitle("点此改摘要"));
    fireEvent.change(screen.getByLabelText("摘要"), { target: { value: " 新摘要 " } });
    fireEvent.click(screen.getByRole("button", { name: "保存摘要" }));
    await screen.findByText(/新摘要/);
    expect(corrections()).toEqual([
      { field: "category", newValue: "读书" },
      { field: "tag-add", newValue: "书单" },
      { field: "summary", newValue: "新摘要" },
    ]);
  });

  it("a failed correction changes nothing and says nothing", async () => {
    answerCorrections = false;
    const f = fragment({ category: "工作", tags: ["周会"] });
    open(f);
    fireEvent.click(screen.getByRole("button", { name: "删掉标签 周会" }));
    await waitFor(() => expect(corrections()).toHaveLength(1));
    await new Promise((r) => setTimeout(r, 20));
    expect(f.tags).toEqual(["周会"]);
    expect(screen.queryByText(/已记下你的纠正/)).toBeNull();
    expect(screen.getByRole("button", { name: "删掉标签 周会" })).toBeTruthy();
  });
});

describe("what the sheet shows", () => {
  it("a fragment still in the Outbox: the waiting line and the short trail", () => {
    open(fragment({ id: "local-c1", clientId: "c1", state: "processing" }));
    expect(screen.getByText("还没送到服务器，联网后自动补发")).toBeTruthy();
    expect([...document.querySelectorAll(".zorv-trail__name")].map((e) => e.textContent)).toEqual(["落盘", "排队中"]);
  });

  it("a ready fragment without a category shows the outline chip 判断不出来", () => {
    open(fragment({ state: "ready", category: null, categoryRaw: "说不清" }));
    expect(screen.getByTitle("点此归类").textContent).toBe("判断不出来");
    expect(screen.getByText("判断不出来（AI 原话：说不清）")).toBeTruthy();
  });

  it("merge group members split on request; related boxes; provenance rows", () => {
    const a = fragment({ content: "甲", mergeGroupId: "g", tags: ["x"], sourceApp: null, channel: "clipboard", processLocation: "local" });
    fragments.push(fragment({ content: "乙", mergeGroupId: "g" }), fragment({ content: "丙", tags: ["x"] }));
    open(a);
    expect(screen.getByText("同一语义的 2 次收下")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "不是一回事，拆开" }));
    expect(screen.getByText("已拆开。系统记住了：这几条以后不会再自动合并。")).toBeTruthy();
    expect(screen.getByText("相关碎片").parentElement!.textContent).toContain("丙");
    const prov = [...document.querySelectorAll(".zorv-prov__row")].map((r) => r.textContent);
    expect(prov[0]).toBe("来源未知来源");
    expect(prov[1]).toBe("通道剪贴板");
    expect(prov[4]).toBe("处理位置本机（原文未出这台电脑）");
  });

  it("挂起来 acts once: the label changes at once, one memo, one acceptance", async () => {
    open(fragment({ content: "一二三四五六七八九十一二三四五六七八九十" }));
    const hang = screen.getByRole("button", { name: "挂起来" });
    fireEvent.click(hang);
    fireEvent.click(screen.getByRole("button", { name: "已挂起 · 在时间流置顶" }));
    await waitFor(() => expect(memos).toHaveLength(1));
    await waitFor(() => expect(corrections()).toEqual([{ field: "reminder-accept", note: "一二三四五六七八九十一二三四五六" }]));
    expect(calls.filter((c) => c.path === "/api/memos")).toHaveLength(1);
  });

  it("opening another fragment starts with fresh state", async () => {
    const a = fragment({ content: "第一条", formatted: "第一条" });
    const b = fragment({ content: "第二条", formatted: "第二条" });
    fragments.push(a, b);
    const { rerender } = render(<FragmentDetailSheet fragmentId={a.id} onClose={() => {}} />);
    fireEvent.click(screen.getByRole("button", { name: "看原文" }));
    expect(screen.getByRole("button", { name: "收起原文" })).toBeTruthy();
    rerender(<FragmentDetailSheet fragmentId={b.id} onClose={() => {}} />);
    await waitFor(() => expect(screen.getAllByRole("dialog")).toHaveLength(1));
    expect(screen.getByRole("button", { name: "看原文" })).toBeTruthy();
  });
});
