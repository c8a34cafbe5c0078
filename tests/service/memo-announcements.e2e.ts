// Claims of a memo's due moment: the one device of an account that asks first announces it,
// every other device hears that it was taken, and a 稍后 is a moment of its own. Run on SQLite
// and, with ZORV_TEST_DATABASE=postgresql, on PostgreSQL.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startService, type RunningService } from "../support/service";
import { call, codeLogin } from "./http";

let service: RunningService;
let mine = "";
let theirs = "";

beforeAll(async () => {
  service = await startService();
  mine = await codeLogin(service, "announce-a@example.com");
  theirs = await codeLogin(service, "announce-b@example.com");
});
afterAll(async () => {
  await service?.stop();
});

async function newMemo(token: string, at = "2027-01-03 09:30"): Promise<string> {
  const made = await call(service, "POST", "/api/memos", { token, body: { what: "交房租", at } });
  expect(made.status).toBe(201);
  return made.body.id as string;
}

const claim = (id: string, due: string, device: string, token = mine) =>
  call(service, "POST", `/api/memos/${encodeURIComponent(id)}/announce`, { token, body: { due, device } });

describe("claims of a due moment", () => {
  it("go to the first device; the others hear false, the winner's repeat true; a 稍后 is claimed anew", async () => {
    const id = await newMemo(mine);
    const steps: [string, string, boolean][] = [
      ["2027-01-03 09:30", "shell", true],
      ["2027-01-03 09:30", "browser", false],
      ["2027-01-03 09:30", "shell", true],
      ["later 2027-01-03T10:30:00.000Z", "browser", true],
      ["later 2027-01-03T10:30:00.000Z", "shell", false],
      ["later 2027-01-03T11:30:00.000Z", "shell", true],
    ];
    for (const [due, device, first] of steps) {
      const answer = await claim(id, due, device);
      expect([answer.status, answer.body], `${device} ${due}`).toEqual([200, { first }]);
    }
  });

  it("racing at once, exactly one device wins each moment", async () => {
    const ids = await Promise.all([newMemo(mine), newMemo(mine), newMemo(mine)]);
    const devices = Array.from({ length: 12 }, (_, k) => `device-${k}`);
    const answers = await Promise.all(ids.flatMap((id) => devices.map(async (device) => ({ id, answer: await claim(id, "2027-01-03 09:30", device) }))));
    for (const id of ids) {
      const mineOnly = answers.filter((a) => a.id === id);
      expect(mineOnly.map((a) => a.answer.status)).toEqual(devices.map(() => 200));
      expect(mineOnly.filter((a) => a.answer.body.first === true)).toHaveLength(1);
    }
  });

  it("are refused for another account's memo, a memo that is gone, and a body without its fields", async () => {
    const id = await newMemo(mine);
    const gone = await newMemo(mine);
    expect((await claim(gone, "2027-01-03 09:30", "shell")).body).toEqual({ first: true });
    expect((await call(service, "DELETE", `/api/memos/${gone}`, { token: mine })).status).toBe(200);
    const cases: [string, () => Promise<{ status: number; body: any }>, number][] = [
      ["another account's memo", () => claim(id, "2027-01-03 09:30", "shell", theirs), 404],
      ["a memo that was deleted", () => claim(gone, "2027-01-03 09:30", "shell"), 404],
      ["an unknown memo", () => claim("m-none", "2027-01-03 09:30", "shell"), 404],
      ["no due", () => call(service, "POST", `/api/memos/${id}/announce`, { token: mine, body: { device: "shell" } }), 400],
      ["no device", () => call(service, "POST", `/api/memos/${id}/announce`, { token: mine, body: { due: "2027-01-03" } }), 400],
      ["a blank due", () => claim(id, "  ", "shell"), 400],
      ["a due too long", () => claim(id, "x".repeat(65), "shell"), 400],
      ["a device too long", () => claim(id, "2027-01-03", "d".repeat(65)), 400],
      ["no body", () => call(service, "POST", `/api/memos/${id}/announce`, { token: mine, body: "" }), 400],
      ["signed out", () => claim(id, "2027-01-03 09:30", "shell", ""), 401],
    ];
    for (const [what, run, status] of cases) expect((await run()).status, what).toBe(status);
    // Refusals took nothing: the owner's first device still wins the moment.
    expect((await claim(id, "2027-01-03 09:30", "browser")).body).toEqual({ first: true });
  });
});
