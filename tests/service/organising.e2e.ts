// What the service organises, over HTTP: names a user gave topics, topic events and their undo,
// past weeks' briefs, brief groups, entity aliases and content-word tags.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { signIn, startService, type RunningService } from "../support/service";
import { call, waitUntil } from "./http";

let service: RunningService;
let token = "";
const get = async (path: string) => (await call(service, "GET", path, { token })).body;
const post = (path: string, body: unknown) => call(service, "POST", path, { token, body });
const topicNamed = async (name: string) => ((await get("/api/topics")) as any[]).find((t) => t.name === name);

// Monday 10:00 local time, `weeksAgo` weeks back.
function weeksAgo(weeks: number, hour = 10): string {
  const d = new Date();
  d.setDate(d.getDate() - ((d.getDay() + 6) % 7) - 7 * weeks);
  d.setHours(hour, 0, 0, 0);
  return d.toISOString();
}

async function capture(content: string, capturedAt = new Date().toISOString()): Promise<string> {
  const out = await post("/api/fragments", { content, channel: "hotkey", clientId: `c-${Math.random()}`, capturedAt });
  expect(out.status).toBe(201);
  return out.body.fragment.id;
}
const settled = () => waitUntil(() => get("/api/fragments/pending"), (p: any) => p.fragments.length === 0);

beforeAll(async () => {
  service = await startService();
  token = (await signIn(service, "organise@example.com")).token;
  await capture("和客户开会过方案", weeksAgo(2));
  await capture("和王老师开会谈合同", weeksAgo(2, 11));
  await capture("给王老师发会议纪要", weeksAgo(2, 12));
  await capture("复习英语单词");
  await capture("读了「Side Project」的文章");
  await capture("又想起「side-project」这个说法");
  await capture("晚上跑了五公里，把报告交给王老师");
  await settled();
});
afterAll(async () => {
  await service?.stop();
});

describe("organising answers", () => {
  it("a rename sets displayName and nameUserEdited, logs renamed with prevName, and undo restores", async () => {
    const work = await topicNamed("工作");
    expect(work.displayName).toBeUndefined();
    expect(work.nameUserEdited).toBe(false);
    expect((await post(`/api/topics/${work.id}/rename`, { name: " 上班 " })).status).toBe(200);
    let t = await topicNamed("工作");
    expect(t).toMatchObject({ displayName: "上班", nameUserEdited: true });
    const index = t.events.length - 1;
    expect(t.events[index]).toMatchObject({ type: "renamed", prevName: "工作", newName: "上班", undoable: true });

    // The engine keeps filing into the topic and leaves the user's name alone.
    await capture("下午和客户开会");
    await settled();
    t = await topicNamed("工作");
    expect(t).toMatchObject({ displayName: "上班", nameUserEdited: true, memberCount: 5 });

    expect((await post(`/api/topics/${work.id}/undo`, { eventIndex: index })).status).toBe(200);
    t = await topicNamed("工作");
    expect(t.displayName).toBeUndefined();
    expect(t.nameUserEdited).toBe(false);
    expect(t.events[index].undoable).toBe(false);
    expect(t.events.at(-1)).toMatchObject({ type: "renamed", prevName: "上班", newName: "工作" });
    expect((await post(`/api/topics/${work.id}/undo`, { eventIndex: index })).status).toBe(400);
  });

  it("a merge logs merged with its count on the target and undo splits the members back", async () => {
    const work = await topicNamed("工作");
    const study = await topicNamed("学习");
    expect((await post(`/api/topics/${study.id}/merge`, { intoId: work.id })).status).toBe(200);
    let into = await topicNamed("工作");
    const index = into.events.length - 1;
    expect(into.events[index]).toMatchObject({ type: "merged", movedCount: 1, relatedTopicIds: [study.id], undoable: true });
    expect(await topicNamed("学习")).toBeUndefined();
    expect((await post(`/api/topics/${work.id}/undo`, { eventIndex: index })).status).toBe(200);
    into = await topicNamed("工作");
    expect(into.events.at(-1)).toMatchObject({ type: "split", movedCount: 1 });
    expect((await topicNamed("学习")).memberCount).toBe(1);
  });

  it("a topic left without members dies", async () => {
    const study = await topicNamed("学习");
    const [member] = ((await get("/api/fragments?limit=2000")) as any[]).filter((f) => f.category === "学习");
    await post(`/api/fragments/${member.id}/corrections`, { field: "category", oldValue: "学习", newValue: "工作" });
    const t = ((await get("/api/topics")) as any[]).find((x) => x.id === study.id);
    expect(t.memberCount).toBe(0);
    expect(t.events.at(-1)).toMatchObject({ type: "died", undoable: false });
  });

  it("leaves groups out when nobody is named, and groups by person when someone is", async () => {
    const ideas = ((await get("/api/topics")) as any[]).filter((t) => t.brief && t.name !== "工作");
    expect(ideas.length).toBeGreaterThan(0);
    for (const t of ideas) expect("groups" in t.brief).toBe(false);

    const work = await topicNamed("工作");
    const week = weekOf(weeksAgo(2));
    // A past week's brief is written at once: no "pending" to wait through.
    const written = await get(`/api/topics/${work.id}/brief?week=${encodeURIComponent(week)}`);
    expect(written.pending).toBe(false);
    expect(written.brief.sentences.length).toBeGreaterThan(0);
    expect(await get(`/api/topics/${work.id}/brief?week=${encodeURIComponent(week)}`)).toEqual(written);
    expect(written.brief.groups).toEqual([{ name: "王老师", fragIds: expect.any(Array) }]);
    expect(written.brief.groups[0].fragIds).toHaveLength(2);
    const empty = await get(`/api/topics/${work.id}/brief?week=2020-W01`);
    expect(empty).toEqual({ brief: { sentences: [], groupsSource: "person" }, pending: false });
  });

  it("folds other spellings of an entity into it as aliases", async () => {
    const entities = (await get("/api/entities")) as any[];
    const side = entities.find((e) => e.displayName === "Side Project");
    expect(side).toMatchObject({ mentionCount: 2, aliases: ["side-project"] });
    expect(entities.find((e) => e.displayName === "王老师")).toMatchObject({ mentionCount: 3, aliases: [] });
  });

  it("tags content words: names and things, not function or measure words", async () => {
    const list = (await get("/api/fragments?limit=2000")) as any[];
    const run = list.find((f) => f.content.startsWith("晚上跑了五公里"));
    expect(run.tags).toContain("王老师");
    expect(run.tags).toContain("报告");
    for (const word of ["交给", "公里", "五公里", "老师"]) expect(run.tags).not.toContain(word);
  });
});

// The client's week key (weeks from 1 January, turning over after Saturday 00:00 local time).
function weekOf(iso: string): string {
  const d = new Date(iso);
  const jan1 = new Date(d.getFullYear(), 0, 1);
  const week = Math.ceil(((d.getTime() - jan1.getTime()) / 86_400_000 + jan1.getDay() + 1) / 7);
  return `${d.getFullYear()}-W${String(week).padStart(2, "0")}`;
}
