import { describe, expect, it } from "vitest";
import { fragment } from "../../core/testkit";
import type { TopicBrief, TopicEvent } from "../../core/records";
import { weekKey } from "../../core/text";
import {
  briefPlaceholder, briefShown, eventLine, filterByGroup, growthCount, growthOf, openItems, segmentFills, sourceLinkText,
  topicDocument, weekLabel, weekList,
} from "./topicRules";

describe("growth", () => {
  it.each([
    [0, "芽", 0, "距『苗』还差 6 条"],
    [5, "芽", 1, "距『苗』还差 1 条"],
    [6, "苗", 0.1, "距『木』还差 10 条"],
    [15, "苗", 1, "距『木』还差 1 条"],
    [16, "木", 1 / 25, "距『林』还差 25 条"],
    [40, "木", 1, "距『林』还差 1 条"],
    [41, "林", 1 / 80, "距『森』还差 80 条 · 长成森后，历史存量会自动归档成文档"],
    [100, "林", 0.75, "距『森』还差 21 条 · 长成森后，历史存量会自动归档成文档"],
    [120, "林", 1, "距『森』还差 1 条 · 长成森后，历史存量会自动归档成文档"],
    [121, "森", 1, "已长成森 · 毕业归档将在后续版本启用"],
    [5000, "森", 1, "已长成森 · 毕业归档将在后续版本启用"],
  ])("%i fragments: %s, progress %f, %s", (n, name, progress, hint) => {
    const g = growthOf(n);
    expect(g.name).toBe(name);
    expect(g.progress).toBeCloseTo(progress, 10);
    expect(g.hint).toBe(hint);
  });

  it.each([
    [{ peakCount: 121, memberCount: 3 }, 121],
    [{ peakCount: null, memberCount: 7 }, 7],
    [{ memberCount: 0 }, 0],
  ])("counts the peak before the members: %j", (topic, n) => {
    expect(growthCount(topic)).toBe(n);
  });

  it.each([
    [0, [0, 0, 0, 0, 0]],
    [6, [100, 10, 0, 0, 0]],
    [100, [100, 100, 100, 75, 0]],
    [121, [100, 100, 100, 100, 100]],
    [43, [100, 100, 100, 4, 0]], // 3/80 = 3.75 % rounds to 4
  ])("bar segments at %i", (n, fills) => {
    expect(segmentFills(growthOf(n))).toEqual(fills);
  });
});

const at = (day: string, time = "10:00") => new Date(`${day}T${time}:00`).toISOString();

describe("weeks", () => {
  const now = new Date("2026-12-15T10:00:00");
  const current = weekKey(now.toISOString());

  it("offers the current week and the eleven newest member weeks", () => {
    const members = Array.from({ length: 20 }, (_, i) => fragment({ capturedAt: at(`2026-0${1 + Math.floor(i / 4)}-${String(1 + (i % 4) * 7).padStart(2, "0")}`) }));
    const weeks = weekList(members, now);
    expect(weeks).toHaveLength(12);
    expect(weeks[0]).toBe(current);
    expect(weeks.slice(1)).toEqual([...new Set(members.map((f) => weekKey(f.capturedAt)))].sort().reverse().slice(0, 11));
  });

  it.each([
    ["the current week", current, [], "本周"],
    ["a past week", "2026-W10", [at("2026-03-06"), at("2026-03-02"), at("2026-03-04")], "03.02 – 03.06"],
    ["one day", "2026-W10", [at("2026-03-04")], "03.04 – 03.04"],
    ["a week without members", "2026-W09", [], "2026-W09"],
  ])("label of %s", (_, week, days, label) => {
    expect(weekLabel(week, current, days.map((d) => fragment({ capturedAt: d })))).toBe(label);
  });
});

describe("brief shown", () => {
  const own: TopicBrief = { sentences: [{ text: "本周", fragIds: [] }] };
  const old: TopicBrief = { sentences: [{ text: "旧", fragIds: [] }] };
  it.each([
    ["current week: the topic's own", "W51", null, own, false],
    ["past week not fetched yet: in generation", "W40", null, null, true],
    ["past week fetched for another week", "W40", { week: "W41", brief: old, pending: false }, null, true],
    ["past week still pending", "W40", { week: "W40", brief: old, pending: true }, old, true],
    ["past week written", "W40", { week: "W40", brief: old, pending: false }, old, false],
  ])("%s", (_, week, past, brief, inGeneration) => {
    expect(briefShown({ brief: own }, week, "W51", past)).toEqual({ brief, inGeneration });
  });

  it.each([
    [0, true, "这周这摊事没动静。"],
    [4, true, "那一周的简报正在生成，稍等片刻再看。"],
    [2, false, "这周攒了 2 条，满 3 条就会长出这周的简报。"],
    [3, false, "本周的简报还没生成，稍等片刻再看。"],
  ])("with %i members (in generation %s) says %s", (n, gen, text) => {
    expect(briefPlaceholder(n, gen, "本周")).toBe(text);
  });

  it("filters by a group the brief has, else shows every week member", () => {
    const a = fragment({ id: "a" }), b = fragment({ id: "b" });
    const brief: TopicBrief = { sentences: [], groups: [{ name: "王老师", fragIds: ["b", "gone"] }] };
    expect(filterByGroup([a, b], brief, "王老师")).toEqual([b]);
    expect(filterByGroup([a, b], brief, "李总")).toEqual([a, b]);
    expect(filterByGroup([a, b], null, "王老师")).toEqual([a, b]);
  });
});

describe("topic document", () => {
  it.each([
    [{ title: "约见", content: "下午和李总谈报价" }, "- [12/14] 约见：下午和李总谈报价"],
    [{ title: "周会…", content: "周会定了上线日期" }, "- [12/14] 周会定了上线日期"],
    [{ title: "", content: "没有标题" }, "- [12/14] 没有标题"],
  ])("writes the title of %j only when it adds to the content", (over, line) => {
    const f = fragment({ category: "工作", capturedAt: "2026-12-14T02:00:00.000Z", ...over });
    expect(topicDocument({ name: "工作", displayName: "" }, null, [f], new Date("2026-12-15T10:00:00")).split("\n")).toContain(line);
  });

  const today = new Date("2026-12-15T10:00:00");
  const topic = { name: "工作", displayName: "上班" };
  const f1 = fragment({ id: "1", category: "工作", title: "周会", content: "周会定了上线日期", capturedAt: "2026-12-14T02:00:00.000Z" });
  const f2 = fragment({ id: "2", category: "工作", title: null, content: "和王老师过一遍合同条款再签字", capturedAt: "2026-12-01T02:00:00.000Z" });
  const f3 = fragment({ id: "3", category: "工作", title: "约李总", content: "约李总", capturedAt: "2026-12-10T02:00:00.000Z" });
  const other = fragment({ id: "9", category: "学习", content: "背单词" });
  const list = [f2, other, f1, f3];
  const head = ["# 上班", "", "> Mirelle · 主题导出 · 12月15日", ""];
  const sentences = [{ text: "这周定了两件事", fragIds: ["1", "gone", "2"] }];

  it.each<[string, TopicBrief | null, string[]]>([
    ["without a brief: every member, newest first", null,
      ["## 全部记录", "", "- [12/14] 周会定了上线日期", "- [12/10] 约李总", "- [12/01] 和王老师过一遍合同条款再签字", ""]],
    ["with a brief and no groups", { sentences },
      ["## 简报", "", "- 这周定了两件事（出处：周会、和王老师过一遍合同条款再）", "",
        "## 全部记录", "", "- [12/14] 周会定了上线日期", "- [12/10] 约李总", "- [12/01] 和王老师过一遍合同条款再签字", ""]],
    ["with one group: the members it does not name follow", { sentences: [], groups: [{ name: "王老师", fragIds: ["2"] }] },
      ["## 王老师", "", "- [12/01] 和王老师过一遍合同条款再签字", "", "## 其余记录", "", "- [12/14] 周会定了上线日期", "- [12/10] 约李总", ""]],
    ["with several groups", { sentences, groups: [{ name: "李总", fragIds: ["3", "gone"] }, { name: "王老师", fragIds: ["2", "1"] }] },
      ["## 简报", "", "- 这周定了两件事（出处：周会、和王老师过一遍合同条款再）", "",
        "## 李总", "", "- [12/10] 约李总", "", "## 王老师", "", "- [12/01] 和王老师过一遍合同条款再签字", "- [12/14] 周会定了上线日期", ""]],
    ["with a line named by two groups: once, in the first", { sentences: [], groups: [{ name: "张总", fragIds: ["1"] }, { name: "王磊", fragIds: ["1"] }] },
      ["## 张总", "", "- [12/14] 周会定了上线日期", "", "## 其余记录", "", "- [12/10] 约李总", "- [12/01] 和王老师过一遍合同条款再签字", ""]],
    ["with an empty groups list: every member", { sentences: [], groups: [] },
      ["## 全部记录", "", "- [12/14] 周会定了上线日期", "- [12/10] 约李总", "- [12/01] 和王老师过一遍合同条款再签字", ""]],
  ])("%s", (_, brief, body) => {
    expect(topicDocument(topic, brief, list, today)).toBe([...head, ...body].join("\n"));
  });
});

describe("small texts", () => {
  const topic = { name: "工作", displayName: "上班" };
  const ev = (over: Partial<TopicEvent>): TopicEvent => ({ type: "born", at: "2026-12-15T01:00:00.000Z", relatedTopicIds: [], ...over });
  const now = new Date("2026-12-15T02:00:00.000Z");
  it.each<[Partial<TopicEvent>, string[]]>([
    [{ type: "born" }, ["诞生", "「上班」", "1 小时前"]],
    [{ type: "renamed", prevName: "工作", newName: "上班" }, ["改名", "「工作」→「上班」", "1 小时前"]],
    [{ type: "renamed", prevName: null, newName: "上班" }, ["改名", "「工作」→「上班」", "1 小时前"]],
    [{ type: "merged", movedCount: 3, relatedTopicIds: ["t2"] }, ["并入", "并入了 3 条碎片", "1 小时前"]],
    [{ type: "split", relatedTopicIds: ["t2"] }, ["分出", "1 小时前"]],
    [{ type: "died" }, ["消亡", "「上班」", "1 小时前"]],
    [{ type: "grown" }, ["grown", "「上班」", "1 小时前"]],
  ])("event %j", (over, parts) => {
    expect(eventLine(ev(over), topic, now)).toEqual(parts);
  });

  it.each([
    [{ title: null, content: "短句" }, "「短句」›"],
    [{ title: null, content: "一二三四五六七八九十甲乙丙" }, "「一二三四五六七八九十甲乙…」›"],
    [{ title: "标题", content: "一二三四五六七八九十甲乙丙" }, "「标题…」›"],
  ])("source link of %j", (f, text) => {
    expect(sourceLinkText(f)).toBe(text);
  });

  it("open items are the memos on the topic's members", () => {
    const list = [fragment({ id: "a", category: "工作" }), fragment({ id: "b", category: "学习" })];
    const memos = [{ id: "m1", fragmentId: "a", what: "x" }, { id: "m2", fragmentId: "b", what: "y" }, { id: "m3", what: "z" }];
    expect(openItems(topic, memos, list).map((m) => m.id)).toEqual(["m1"]);
  });
});
