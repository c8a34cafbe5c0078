// The collections behind the knowledge views' benchmark: 2000 fragments, 100 topics (with briefs,
// groups and events), a shelf of folders, 200 entities and eight entity histories.
import type { Entity, EntityHistory, Folder, Fragment, Topic } from "../../web/core/records";

const DAY = 86_400_000;
const LINES = [
  "和王老师开会过方案，定了下周的上线节奏",
  "晚上跑步五公里，配速比上周快了二十秒",
  "读完《置身事内》第三章，地方债那段值得再看一遍",
  "给妈妈打电话，问问体检结果",
  "设计评审：首页的留白太多，按钮层级不清楚",
  "想到一个点子：把周报做成每天一句话",
];

export interface Collections {
  fragments: Fragment[];
  topics: Topic[];
  folders: Folder[];
  entities: Entity[];
  history: (entityId: string) => EntityHistory;
}

export function makeCollections(
  { fragments = 2000, topics = 100, entities = 200, now = Date.now(), seed = 11 }: { fragments?: number; topics?: number; entities?: number; now?: number; seed?: number } = {},
): Collections {
  let s = seed;
  const rand = () => ((s = (s * 1103515245 + 12345) % 2147483648) / 2147483648);
  const pick = <T>(list: readonly T[]): T => list[Math.floor(rand() * list.length)];
  const iso = (t: number): string => new Date(t).toISOString();

  const topicNames = Array.from({ length: topics }, (_, i) => `主题${i}`);
  const entityIds = Array.from({ length: entities }, (_, i) => `e-${i}`);
  const times = Array.from({ length: fragments }, () => now - Math.floor(rand() * 84 * DAY)).sort((a, b) => b - a);
  const frags = times.map((t, i): Fragment => {
    const line = pick(LINES);
    return {
      id: `f-${i}`, content: `${line}（${i}）`, contentHash: `h${i}`, mediaType: "text", capturedAt: iso(t), ingestedAt: iso(t),
      channel: "hotkey", isTruncated: false, state: "ready", summary: line.slice(0, 20), title: i % 4 ? line.slice(0, 8) : null,
      formatted: i % 3 === 0 ? `# ${line.slice(0, 8)}\n- ${line}\n- 下一步：**跟进**` : null,
      category: i % 50 === 49 ? null : topicNames[Math.floor(Math.pow(rand(), 2) * topics)],
      tags: ["周会", "进度"], entityRefs: [pick(entityIds), pick(entityIds)], processLocation: "local", aiGenerated: false,
    };
  });
  const byTopic = new Map(topicNames.map((n): [string, Fragment[]] => [n, []]));
  for (const f of frags) if (f.category) byTopic.get(f.category)!.push(f);

  const topicList = topicNames.map((name, i): Topic => {
    const members = byTopic.get(name)!;
    const ids = members.slice(0, 6).map((f) => f.id);
    return {
      id: `t-${i}`, name, displayName: i % 10 === 0 ? `改过的${i}` : null, nameUserEdited: i % 10 === 0,
      memberCount: members.length, peakCount: members.length + (i % 7), lastActiveAt: members[0]?.capturedAt ?? iso(now),
      mountedFolderId: i % 5 === 0 ? null : `cell-${i % 9}`, namingBasis: ["会议", "方案"],
      brief: ids.length ? {
        sentences: [{ text: `这一周记下 ${ids.length} 条`, fragIds: ids }, { text: "「方案」出现了 2 次。", fragIds: ids.slice(0, 2) }],
        groups: [{ name: "王老师", fragIds: ids.slice(0, 3) }, { name: "李总", fragIds: ids.slice(3) }], groupsSource: "person",
      } : null,
      events: [
        { type: "born", at: iso(now - 80 * DAY), newName: name, relatedTopicIds: [], undoable: false },
        { type: "renamed", at: iso(now - 20 * DAY), prevName: name, newName: `改过的${i}`, relatedTopicIds: [], undoable: true },
        { type: "merged", at: iso(now - 2 * DAY), prevName: "别的", newName: name, movedCount: 3, relatedTopicIds: ["t-x"], undoable: true },
      ],
    };
  });

  const drawers = ["事务", "心智", "生活"].map((displayName, i) => ({
    id: `drawer-${i}`, depth: 1, parentId: null, displayName, usageScore: 3 - i, orderIndex: i, recursiveCount: 600, topicNames: [],
  }));
  const cells = Array.from({ length: 9 }, (_, i) => ({
    id: `cell-${i}`, depth: 2, parentId: `drawer-${i % 3}`, displayName: `小格${i}`, usageScore: i % 4, orderIndex: i,
    recursiveCount: 200, topicNames: topicNames.filter((_, k) => k % 9 === i),
  }));

  const entityList = entityIds.map((id, i) => ({
    id, displayName: `人物${i}`, type: ["person", "project", "item", "concept"][i % 4], mentionCount: 10, lastMentionAt: iso(now),
    aliases: i % 3 ? [] : [`别名${i}`], pendingMergeCandidates: i % 20 === 0 ? [{ name: `人物${i}号`, fragCount: 2 }] : [],
  }));
  const history = (id: string): EntityHistory => {
    const mentions = frags.filter((f) => f.entityRefs.includes(id)).slice(0, 12).map((f) => f.id);
    return {
      gaps: [{ start: "2026-10-01", end: "2026-10-20", userTotalRecords: 40 }],
      phases: [1, 2, 3].map((k) => ({
        title: `2026 年 ${8 + k} 月`, start: `2026-${8 + k}-01`, end: `2026-${8 + k}-28`,
        overviewSentences: mentions.slice(k * 3, k * 3 + 3).map((fid) => ({ text: "和王老师开会过方案", sourceFragIds: [fid] })),
      })),
      generatedAt: iso(now), modelVersion: "rule-engine-v1", nextRefreshWhen: "下次提到时更新",
    };
  };
  return { fragments: frags, topics: topicList, folders: [...drawers, ...cells], entities: entityList, history };
}
