import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { MotionGlobalConfig } from "motion/react";
import { digest, entities, folders, fragments, topics } from "../../core/records";
import { fragment, freshCore, scriptedFetch, type FakeRequest } from "../../core/testkit";
import { folder, topic } from "../../views/folders/testFixtures";
import { CompactFolders } from "./CompactFolders";
import { CompactInsights } from "./CompactInsights";
import { CompactTopics } from "./CompactTopics";
import { MeScreen } from "./MeScreen";

function core() {
  const service = scriptedFetch(() => ({ body: {} }));
  const reload = vi.fn();
  const store = freshCore({ fetch: service.fetch, reload });
  store.setItem("zorv.token", "tok-1");
  return { store, reload, calls: service.calls };
}

const sectionTitles = () => [...document.querySelectorAll(".zorv-m-selection__title")].map((h) => h.textContent);
const pings = (calls: FakeRequest[]) => calls.filter((c) => c.path.endsWith("/usage")).map((c) => `${c.path.split("/")[3]} ${c.body.kind}`);

beforeAll(() => {
  MotionGlobalConfig.skipAnimations = true;
});
afterAll(() => {
  MotionGlobalConfig.skipAnimations = false;
});
afterEach(() => cleanup());

describe("compact topics", () => {
  it("orders topics by size, opens a section on a tap, closes it on the second, and a mode switch clears it", () => {
    core();
    topics.push(topic({ id: "t1", name: "生活", memberCount: 2 }), topic({ id: "t2", name: "工作", displayName: "上班", memberCount: 5, namingBasis: ["周会", "预算", "评审", "季度"] }));
    entities.push({ id: "e1", displayName: "老王", type: "person", mentionCount: 4, lastMentionAt: "2026-12-01T08:00:00.000Z", aliases: [], pendingMergeCandidates: [] });
    fragments.push(fragment({ content: "周会改到周三", category: "工作", entityRefs: ["e1"] }), fragment({ content: "买菜", category: "生活" }));
    render(<CompactTopics onOpenFragment={() => {}} />);
    expect(screen.getByText("按类聚合 · 2 个")).toBeTruthy();
    const rows = () => [...document.querySelectorAll(".zorv-m-topic__name")].map((n) => n.textContent);
    expect(rows()).toEqual(["上班", "生活"]);
    expect(screen.getByText("周会 · 预算 · 评审")).toBeTruthy();

    fireEvent.click(screen.getByRole("button", { name: /上班/ }));
    expect(sectionTitles()).toEqual(["工作"]);
    expect(screen.getByText("周会改到周三")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: /上班/ }));
    expect(sectionTitles()).toEqual([]);

    fireEvent.click(screen.getByRole("button", { name: /生活/ }));
    fireEvent.click(screen.getByRole("button", { name: "实体" }));
    expect(sectionTitles()).toEqual([]);
    fireEvent.click(screen.getByRole("button", { name: /老王/ }));
    expect(sectionTitles()).toEqual(["老王 · 提及时间线"]);
    expect(screen.getByText("提及 4 次 · 最近 12月1日")).toBeTruthy();
  });

  it("says where topics and entities come from while there are none", () => {
    core();
    render(<CompactTopics onOpenFragment={() => {}} />);
    expect(screen.getByText("类别会随着记录自己长出来。")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "实体" }));
    expect(document.querySelector(".zorv-m-entity-empty")!.textContent).toBe("同一件事被提到 3 次以上、跨 2 个不同自然日，才会在这里长成实体。");
  });
});

describe("compact folders", () => {
  function seed() {
    folders.push(
      folder({ id: "d1", depth: 1, displayName: "工作台", recursiveCount: 3 }),
      folder({ id: "c1", parentId: "d1", displayName: "会议", recursiveCount: 3, topicNames: ["工作"] }),
      folder({ id: "c2", parentId: "d1", displayName: "空格子", topicNames: [] }),
    );
    topics.push(topic({ id: "t1", name: "工作", memberCount: 3 }), topic({ id: "t2", name: "读书", memberCount: 1 }));
    fragments.push(fragment({ content: "一二三四五六七八九十甲乙丙丁戊", category: "工作", capturedAt: "2026-12-07T08:00:00.000Z" }));
  }

  it("lists a cell's fragments under its drawer's name, pings for cells and topics, none for waiting topics", async () => {
    const { calls } = core();
    seed();
    const opened: string[] = [];
    render(<CompactFolders onOpenFragment={(id) => opened.push(id)} />);
    fireEvent.click(screen.getByRole("button", { name: /会议/ }));
    expect(sectionTitles()).toEqual(["工作台 · 会议 · 文件"]);
    const row = screen.getByRole("button", { name: /一二三四五六七八九十甲乙丙丁/ });
    expect(row.textContent).toBe("一二三四五六七八九十甲乙丙丁12-07");
    fireEvent.click(row);
    expect(opened).toHaveLength(1);

    fireEvent.click(screen.getByRole("button", { name: /空格子/ }));
    expect(screen.getByText("空的。")).toBeTruthy();
    fireEvent.click(within(document.querySelector(".zorv-ftree__cells")!).getByRole("button", { name: /^工作/ }));
    expect(sectionTitles()).toEqual(["工作 · 文件"]);
    fireEvent.click(within(document.querySelector(".zorv-ftree__waiting")!).getByRole("button", { name: /读书/ }));
    expect(sectionTitles()).toEqual(["读书 · 文件"]);
    await waitFor(() => expect(pings(calls)).toEqual(["c1 view", "d1 view", "c2 view", "d1 view", "c1 open", "d1 open"]));
  });

  it("has a note for no folders at all", () => {
    core();
    render(<CompactFolders onOpenFragment={() => {}} />);
    expect(screen.getByText("记下的内容有了类别，会自己回到对应的位置。")).toBeTruthy();
  });
});

describe("compact insights", () => {
  it("answers the weekly gift on this screen only, and asks before insights are on", async () => {
    const { store, reload, calls } = core();
    Object.assign(digest, {
      periodStart: "2026-12-01",
      periodEnd: "2026-12-07",
      statsSummary: { total: 12, byCategory: {}, freshCount: 2 },
      entries: [{ title: "发现", body: "你常在下午记事。", sourceFragIds: ["a", "b"], responseOptions: ["对", "不对"], consumed: false }],
    });
    render(<CompactInsights onOpenFragment={() => {}} />);
    const week = within(screen.getByRole("region", { name: "这周记了什么" }));
    expect(week.getByText("12 条")).toBeTruthy();
    expect(week.getByText("—")).toBeTruthy();
    expect(screen.getByText("发现 · 来自 2 条碎片")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "不对" }));
    expect(screen.getByText("已记下你的回应：「不对」")).toBeTruthy();
    expect(digest.entries[0].consumed).toBe(false);

    fireEvent.click(screen.getByRole("button", { name: "我知道了，开启" }));
    expect(store.getItem("zorv.insights")).toBe("1");
    await waitFor(() => expect(reload).toHaveBeenCalledTimes(1));
    expect(calls.find((c) => c.path === "/api/insights/toggle")!.body).toEqual({ enabled: true });
  });
});

describe("me screen", () => {
  it("signs out at once and reloads", () => {
    const { store, reload } = core();
    store.setItem("zorv.email", "me@example.com");
    render(<MeScreen />);
    expect(screen.getByText("me@example.com · v0.6.4")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "退出登录" }));
    expect(store.getItem("zorv.token")).toBeNull();
    expect(reload).toHaveBeenCalledTimes(1);
  });
});
