// What the service would hold for a user of a few weeks: fragments over three days plus topics,
// folders, entities, a digest, insights and memos, served to the page in place of the real answers
// so the compact screens have something to show.
import type { Page } from "playwright-core";
import { makeFragments } from "../support/streamFixture";

export function compactFixture(now: Date, insightsOn: boolean) {
  const fragments = makeFragments(30, { days: 3, now: now.getTime() - 60_000 });
  const at = fragments[0].capturedAt;
  const topic = (id: string, name: string, memberCount: number, basis: string[], displayName: string | null = null) => ({
    id, name, displayName, memberCount, lastActiveAt: at, namingBasis: basis, events: [], mountedFolderId: null,
  });
  const topics = [
    topic("t-work", "工作", 9, ["周会", "预算", "评审", "季度"]),
    topic("t-life", "生活", 7, ["咖啡", "桂花"], "日常"),
    topic("t-read", "读书", 5, ["书单", "置身事内"]),
    topic("t-idea", "灵感", 4, ["周报", "点子"]),
    topic("t-health", "健康", 3, ["跑步", "配速"]),
  ];
  const folder = (id: string, depth: number, displayName: string, recursiveCount: number, parentId: string | null, topicNames: string[] = []) => ({
    id, depth, parentId, displayName, usageScore: 10 - recursiveCount / 10, orderIndex: 0, recursiveCount, topicNames,
  });
  const folders = [
    folder("d-work", 1, "工作台", 13, null),
    folder("c-meet", 2, "会议与进度", 9, "d-work", ["工作"]),
    folder("c-idea", 2, "点子", 4, "d-work", ["灵感"]),
    folder("d-life", 1, "生活", 10, null),
    folder("c-day", 2, "日常", 7, "d-life", ["生活"]),
    folder("c-body", 2, "身体", 3, "d-life", ["健康"]),
  ];
  const entities = [
    { id: "e-wang", displayName: "老王", type: "person", mentionCount: 6, lastMentionAt: at, aliases: [], pendingMergeCandidates: [] },
    { id: "e-budget", displayName: "季度预算", type: "project", mentionCount: 4, lastMentionAt: at, aliases: [], pendingMergeCandidates: [] },
    { id: "e-mom", displayName: "妈妈", type: "person", mentionCount: 3, lastMentionAt: at, aliases: [], pendingMergeCandidates: [] },
  ];
  const day = (offset: number) => new Date(now.getTime() - offset * 86_400_000).toISOString().slice(0, 10);
  const digests = [
    {
      id: "dg-1",
      periodStart: day(6),
      periodEnd: day(0),
      statsSummary: { total: 30, byCategory: { 工作: 9, 生活: 7, 读书: 5 }, freshCount: 4 },
      moodCoord: { v: 0.6, a: 0.4, confidence: 0.5 },
      unsubscribeActionId: "u-1",
      entries: [
        { title: "你在意的事", body: "这周你三次提到季度预算，每次都在下午。", sourceFragIds: [fragments[0].id, fragments[1].id], responseOptions: ["是的", "不太对"], consumed: false },
        { title: "一个小发现", body: "跑步的记录比上周多了一条。", sourceFragIds: [fragments[2].id], responseOptions: ["继续"], consumed: true, currentResponse: "继续" },
      ],
    },
  ];
  const insights = {
    enabled: insightsOn,
    items: insightsOn
      ? [{ id: "i-1", body: "和上个月相比，你记下的待办更多集中在周一上午。", sourceFragIds: [fragments[0].id, fragments[3].id], compareWindow: { start: day(60), end: day(0) } }]
      : [],
  };
  const memos = [
    { id: "m-1", fragmentId: fragments[0].id, at: null, what: "把季度预算表发给财务" },
    { id: "m-2", fragmentId: null, at: null, what: "问问体检结果" },
    { id: "m-3", fragmentId: null, at: null, what: "第三条不在时间流上" },
  ];
  return { fragments, topics, folders, entities, digests, insights, memos };
}

/** Answers the page's reads with the fixture; writes still reach the real service. */
export async function serveCompactFixture(page: Page, now: Date, insightsOn = true) {
  const fx = compactFixture(now, insightsOn);
  const get = (pattern: RegExp, body: unknown) =>
    page.route(pattern, (route) => (route.request().method() === "GET" ? route.fulfill({ json: body }) : route.continue()));
  await get(/\/api\/fragments\?/, fx.fragments);
  await get(/\/api\/topics$/, fx.topics);
  await get(/\/api\/folders$/, fx.folders);
  await get(/\/api\/entities$/, fx.entities);
  await get(/\/api\/digests$/, fx.digests);
  await get(/\/api\/insights$/, fx.insights);
  await get(/\/api\/memos$/, fx.memos);
  return fx;
}
