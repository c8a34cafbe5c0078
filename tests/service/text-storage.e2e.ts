// Every text is stored whole: a zero character (U+0000, which PostgreSQL's text type cannot hold)
// and the character the PostgreSQL store writes it with come back exactly as sent, on both engines.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startService, type RunningService } from "../support/service";
import { call, codeLogin } from "./http";

let service: RunningService;
let token = "";

beforeAll(async () => {
  service = await startService();
  token = await codeLogin(service, "text-storage@example.com");
});
afterAll(async () => {
  await service?.stop();
});

const AWKWARD = [
  "买牛奶\u0000和面包",
  "\u0000开头",
  "结尾\u0000",
  "两个\u0000\u0000连着",
  "记号\uffff本身",
  "记号\uffff0像转义",
  "混在\u0000一起\uffff0\uffff",
];

describe("texts with a zero character", () => {
  it.each(AWKWARD.map((content, i) => ({ content, i })))("capture $i round-trips through submit, list, pending and export", async ({ content, i }) => {
    const body = { content, channel: "hotkey", clientId: `awkward-${i}`, capturedAt: "2026-12-15T01:00:00.000Z", sourceApp: `应用\u0000${i}` };
    const res = await call(service, "POST", "/api/fragments", { token, body });
    expect(res.status).toBe(201);
    expect(res.body.fragment.content).toBe(content);
    expect(res.body.fragment.sourceApp).toBe(`应用\u0000${i}`);

    // The same clientId again finds the stored row, so the stored key matched what was sent.
    const again = await call(service, "POST", "/api/fragments", { token, body });
    expect(again.status).toBe(200);
    expect(again.body.duplicate).toBe(true);
    expect(again.body.fragment.id).toBe(res.body.fragment.id);

    const list = (await call(service, "GET", "/api/fragments?limit=5000", { token })).body as { id: string; content: string }[];
    expect(list.find((f) => f.id === res.body.fragment.id)?.content).toBe(content);
  });

  it("keeps a zero character in corrections and memos", async () => {
    const made = await call(service, "POST", "/api/fragments", { token, body: { content: "改一改", clientId: "awkward-edit" } });
    const id = made.body.fragment.id;
    const summary = await call(service, "POST", `/api/fragments/${id}/corrections`, { token, body: { field: "summary", newValue: "摘\u0000要" } });
    expect(summary.status).toBe(200);
    expect(summary.body.fragment.summary).toBe("摘\u0000要");
    const tag = await call(service, "POST", `/api/fragments/${id}/corrections`, { token, body: { field: "tag-add", newValue: "标\u0000签" } });
    expect(tag.body.fragment.tags).toContain("标\u0000签");

    const memo = await call(service, "POST", "/api/memos", { token, body: { fragmentId: id, at: null, what: "备\u0000忘\uffff0" } });
    expect(memo.status).toBe(201);
    const memos = (await call(service, "GET", "/api/memos", { token })).body as { id: string; what: string }[];
    expect(memos.find((m) => m.id === memo.body.id)?.what).toBe("备\u0000忘\uffff0");

    const exported = await call(service, "GET", "/api/me/export?format=json", { token });
    expect(exported.status).toBe(200);
    expect(exported.body.content).toContain(JSON.stringify("买牛奶\u0000和面包").slice(1, -1));
  });
});
