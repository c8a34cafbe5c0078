// Memo reminders in the real shell under Xvfb, with Debian's dunst as the session's notification
// server: a memo that fell due before the start is announced once at start, one that falls due
// while the shell runs is announced once with its text, its 完成 (chosen in dunst's own action
// menu) deletes it on the service, and a restart announces neither again.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startNotificationServer, type NotificationServer } from "../support/dunst";
import { asAccount, signIn, startService, type RunningService } from "../support/service";
import { makeHome, signInShell, sleep, startDesktop, startShell, until, type Desktop, type Shell, type ShellHome } from "./shell-harness";

let service: RunningService;
let desktop: Desktop;
let home: ShellHome;
let shell: Shell | undefined;
let notifications: NotificationServer | undefined;
let token = "";

const PAST = "交房租给房东";
const SOON = "给妈妈打电话";

const api = (method: string, p: string, body?: unknown) => asAccount(service, token, method, p, body);

// The Notify calls seen on the bus: each one's summary (the memo's text).
const announced = () => notifications!.notified().map((n) => n.summary);
const count = (text: string) => announced().filter((s) => s === text).length;

const pad = (n: number) => String(n).padStart(2, "0");
const utcMinute = (d: Date) => `${d.getUTCFullYear()}-${pad(d.getUTCMonth() + 1)}-${pad(d.getUTCDate())} ${pad(d.getUTCHours())}:${pad(d.getUTCMinutes())}`;

async function signedInShell(): Promise<Shell> {
  const started = await startShell(desktop, home, { ZORV_SERVICE_URL: service.url, TZ: "UTC" });
  return started;
}

beforeAll(async () => {
  service = await startService();
  desktop = await startDesktop();
  notifications = await startNotificationServer(desktop);

  const account = await signIn(service);
  token = account.token;
  const yesterday = new Date(Date.now() - 86_400_000).toISOString().slice(0, 10);
  await api("POST", "/api/memos", { fragmentId: null, at: yesterday, what: PAST });
  // Due on the first minute at least 35 s away: some 20 s after the shell is up.
  const due = new Date(Math.ceil((Date.now() + 35_000) / 60_000) * 60_000);
  await api("POST", "/api/memos", { fragmentId: null, at: utcMinute(due), what: SOON });
  const nextYear = `${new Date().getUTCFullYear() + 1}-06-01`;
  await api("POST", "/api/memos", { fragmentId: null, at: nextYear, what: "很久以后的事" });

  home = makeHome();
  shell = await signedInShell();
  await signInShell(shell, account);
}, 120_000);

afterAll(async () => {
  await shell?.stop();
  notifications?.stop();
  await desktop?.stop();
  await service?.stop();
});

describe("memo reminders in the shell", () => {
  it("announces a memo missed while stopped at start, and one falling due on time, each once", async () => {
    await until("the missed memo's notification", () => count(PAST) > 0, 45_000);
    expect(count(SOON)).toBe(0);
    await until("the memo falling due", () => count(SOON) > 0, 100_000);
    await sleep(3000);
    expect(count(PAST)).toBe(1);
    expect(count(SOON)).toBe(1);
    expect(count("很久以后的事")).toBe(0);
    // dunst shows what it was handed: the text, and the two buttons.
    const call = notifications!.notified().find((n) => n.summary === SOON)!.call;
    expect(call).toContain('string "完成"');
    expect(call).toContain('string "稍后"');
    expect(shell!.log().filter((l) => l.startsWith("[notify]")).join("\n")).not.toContain(SOON);
  }, 160_000);

  it("完成 in the notification deletes the memo on the service", async () => {
    await notifications!.choose(`#完成 (${SOON})`);
    await until(
      "the memo gone from the service",
      async () => !((await api("GET", "/api/memos")) as Array<{ what: string }>).some((m) => m.what === SOON),
      20_000,
    );
    expect(((await api("GET", "/api/memos")) as Array<{ what: string }>).map((m) => m.what).sort()).toEqual([PAST, "很久以后的事"].sort());
    await shell!.waitLog(/^\[notify\] memo .+: done$/);
  }, 40_000);

  it("a restart announces nothing again", async () => {
    await shell!.stop();
    const before = announced().length;
    shell = await signedInShell();
    await until("the Main page's pull after the restart", () => shell!.eval<boolean>("main", `return localStorage.getItem("zorv.memoReminders") !== null;`));
    await sleep(5000);
    expect(announced().length).toBe(before);
  }, 90_000);
});
