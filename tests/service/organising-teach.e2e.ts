// What the organiser learns from one user's lines and corrections, over HTTP: a name shown for
// sure on one line is found on the others, a recurring matter becomes a thread holding its lines,
// three category corrections pull similar new lines along, and an entity taken off a line stays
// off similar ones.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { signIn, startService, type RunningService } from "../support/service";
import { call, waitUntil } from "./http";

let service: RunningService;
let token = "";
const get = async (path: string) => (await call(service, "GET", path, { token })).body;
const post = (path: string, body: unknown) => call(service, "POST", path, { token, body });
const daysAgo = (days: number) => new Date(Date.now() - days * 86_400_000).toISOString();

async function capture(content: string, capturedAt = new Date().toISOString()): Promise<string> {
  const out = await post("/api/fragments", { content, channel: "hotkey", clientId: `t-${Math.random()}`, capturedAt });
  expect(out.status).toBe(201);
  return out.body.fragment.id;
}
const settled = () => waitUntil(() => get("/api/fragments/pending"), (p: any) => p.fragments.length === 0);
const fragment = async (id: string) => ((await get("/api/fragments?limit=2000")) as any[]).find((f) => f.id === id);
const entityNames = async (id: string, type?: string) => {
  const entities = (await get("/api/entities")) as any[];
  const f = await fragment(id);
  return entities.filter((e) => f.entityRefs.includes(e.id) && (!type || e.type === type)).map((e) => e.displayName);
};

const lines: Record<string, string> = {};
beforeAll(async () => {
  service = await startService();
  token = (await signIn(service, "teach@example.com")).token;
  const sent: [string, string, number][] = [
    ["quiet", "曹阳那边还没回消息", 9],
    ["sure", "曹阳说周五给结论", 8],
    ["reno1", "装修公司的报价出来了", 7],
    ["reno2", "装修开工了，水电先改", 5],
    ["reno3", "装修的瓷砖选了灰色", 3],
    ["fish1", "水库钓了三条鲫鱼", 6],
    ["fish2", "周六去河边钓鱼，鱼竿断了", 4],
    ["fish3", "夜钓两小时，只钓到一条鲫鱼", 2],
    ["cafe", "约了小鹿咖啡的外卖", 2],
  ];
  for (const [key, text, days] of sent) lines[key] = await capture(text, daysAgo(days));
  await settled();
});
afterAll(async () => {
  await service?.stop();
});

describe("the organiser learns from the user's own lines", () => {
  it("finds a name shown for sure on one line on the user's other lines, earlier ones too", async () => {
    expect(await entityNames(lines.sure, "person")).toEqual(["曹阳"]);
    expect(await entityNames(lines.quiet, "person")).toEqual(["曹阳"]);
  });

  it("makes a matter that recurs on three days a thread that holds its lines", async () => {
    const entities = (await get("/api/entities")) as any[];
    const thread = entities.find((e) => e.displayName === "装修");
    expect(thread).toBeDefined();
    expect(thread.type).not.toBe("person");
    expect(thread.mentionCount).toBe(3);
    for (const key of ["reno1", "reno2", "reno3"]) expect(await entityNames(lines[key])).toContain("装修");
  });

  it("after three category corrections, similar new lines go where the user put the others", async () => {
    for (const key of ["fish1", "fish2", "fish3"]) {
      const f = await fragment(lines[key]);
      const out = await post(`/api/fragments/${f.id}/corrections`, { field: "category", oldValue: f.category ?? "", newValue: "钓鱼" });
      expect(out.status).toBe(200);
      expect(out.body.fragment.category).toBe("钓鱼");
    }
    const fresh = [await capture("清早去水库钓鱼"), await capture("鲫鱼今天不开口"), await capture("换了根新鱼竿")];
    await settled();
    for (const id of fresh) expect((await fragment(id)).category).toBe("钓鱼");
    const topic = ((await get("/api/topics")) as any[]).find((t) => t.name === "钓鱼");
    expect(topic.memberCount).toBe(6);
  });

  it("an entity taken off a line does not come back on similar lines", async () => {
    const before = await entityNames(lines.sure, "person");
    expect(before).toEqual(["曹阳"]);
    const quiet = await fragment(lines.quiet);
    const sure = await fragment(lines.sure);
    for (const f of [quiet, sure])
      expect((await post(`/api/fragments/${f.id}/corrections`, { field: "entity-remove", oldValue: "曹阳" })).status).toBe(200);
    const again = await capture("曹阳说下周再议");
    await settled();
    expect(await entityNames(again, "person")).toEqual([]);
    expect((await fragment(again)).tags).not.toContain("曹阳");
  });
});
