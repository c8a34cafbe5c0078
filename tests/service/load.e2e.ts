// Nothing lost under load: many parallel clients, each submitting numbered captures with retries,
// end with every capture stored exactly once.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startService, type RunningService } from "../support/service";
import { call, codeLogin } from "./http";

let service: RunningService;
const USERS = 4;
const CLIENTS_PER_USER = 6;
const CAPTURES_PER_CLIENT = 40;
const tokens: string[] = [];

beforeAll(async () => {
  service = await startService();
  for (let u = 0; u < USERS; u++) tokens.push(await codeLogin(service, `load${u}@example.com`));
});
afterAll(async () => {
  await service?.stop();
});

async function submitWithRetries(token: string, clientId: string, content: string): Promise<void> {
  for (let attempt = 1; ; attempt++) {
    try {
      const res = await call(service, "POST", "/api/fragments", {
        token, body: { content, channel: "hotkey", clientId, capturedAt: new Date().toISOString() },
      });
      if (res.status === 200 || res.status === 201) return;
      if (res.status !== 429 && res.status < 500) throw new Error(`refused ${res.status}: ${JSON.stringify(res.body)}`);
    } catch (e) {
      if (attempt >= 10 || String(e).includes("refused")) throw e;
    }
    await new Promise((r) => setTimeout(r, 50 * attempt));
  }
}

describe("load", () => {
  it("stores every capture of every parallel client exactly once", async () => {
    const clients: Promise<void>[] = [];
    for (let u = 0; u < USERS; u++) {
      for (let c = 0; c < CLIENTS_PER_USER; c++) {
        clients.push(
          (async () => {
            for (let n = 0; n < CAPTURES_PER_CLIENT; n++) {
              await submitWithRetries(tokens[u], `u${u}-c${c}-n${n}`, `用户 ${u} 客户端 ${c} 第 ${n} 条`);
              // A reader now and then, as the poller would.
              if (n % 10 === 0) expect((await call(service, "GET", "/api/fragments/pending", { token: tokens[u] })).status).toBe(200);
            }
          })(),
        );
      }
    }
    await Promise.all(clients);

    for (let u = 0; u < USERS; u++) {
      const list = (await call(service, "GET", "/api/fragments?limit=5000", { token: tokens[u] })).body as { clientId: string; content: string }[];
      const ids = list.map((f) => f.clientId);
      expect(ids).toHaveLength(CLIENTS_PER_USER * CAPTURES_PER_CLIENT);
      expect(new Set(ids).size).toBe(ids.length);
      for (let c = 0; c < CLIENTS_PER_USER; c++)
        for (let n = 0; n < CAPTURES_PER_CLIENT; n++) expect(ids).toContain(`u${u}-c${c}-n${n}`);
      expect(list.every((f) => f.content.startsWith(`用户 ${u} `))).toBe(true);
    }
  });
});
