// The weekly gift's notification in the real shell under Xvfb, with Debian's dunst as the
// session's notification server: with 每周回礼 off, the chosen moment passes without a
// notification; switched on with 送达时刻 a minute ahead, one notification says the gift is
// ready at that moment, and activating it opens 每周回礼 in the Main window.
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
let email = "";

const GIFT = "每周回礼";
const gifts = () => notifications!.notified().filter((n) => n.summary === GIFT);

const api = (method: string, p: string, body?: unknown) => asAccount(service, token, method, p, body);

const pad = (n: number) => String(n).padStart(2, "0");
/** The account's 送达时刻 for a moment (the shell runs in UTC). */
const deliveryAt = (d: Date) => ({ day: d.getUTCDay(), time: `${pad(d.getUTCHours())}:${pad(d.getUTCMinutes())}` });
/** The first whole minute at least `ms` away. */
const minuteAfter = (ms: number) => new Date(Math.ceil((Date.now() + ms) / 60_000) * 60_000);

const giftState = () =>
  shell!.eval<string | null>("main", `return localStorage.getItem("zorv.giftNotice");`).then((t) => (t ? JSON.parse(t) : null));
const onDigestScreen = () =>
  shell!.eval<boolean>("main", `return document.querySelector('[aria-current="page"]')?.textContent?.includes(${JSON.stringify(GIFT)}) === true;`);

let firstMoment: Date;

beforeAll(async () => {
  service = await startService();
  desktop = await startDesktop();
  notifications = await startNotificationServer(desktop);
  ({ token, email } = await signIn(service));
  // A week with lines has its digest.
  for (const [k, content] of ["和客户开会，讨论方案", "写周报", "下班去跑步"].entries())
    await api("POST", "/api/fragments", { content, channel: "hotkey", clientId: `gift-${k}`, capturedAt: new Date().toISOString() });
  await until("the week's digest", async () => ((await api("GET", "/api/digests")) as unknown[]).length > 0, 30_000);
  firstMoment = minuteAfter(40_000);
  await api("POST", "/api/digests/delivery", { enabled: false });
  await api("POST", "/api/digests/delivery-time", deliveryAt(firstMoment));

  home = makeHome();
  shell = await startShell(desktop, home, { ZORV_SERVICE_URL: service.url, TZ: "UTC" });
  await signInShell(shell, { token, email });
}, 120_000);

afterAll(async () => {
  await shell?.stop();
  notifications?.stop();
  await desktop?.stop();
  await service?.stop();
});

describe("the weekly gift's notification in the shell", () => {
  it("off: the chosen moment passes without one", async () => {
    // The page has seen the digest and kept it unannounced.
    const seen = await until("the digest seen by the Main page", async () => {
      const state = await giftState();
      return state?.id ? state : undefined;
    }, 45_000);
    expect(seen.announced).toBe(false);
    await sleep(Math.max(0, firstMoment.getTime() - Date.now()) + 4000);
    expect(gifts()).toEqual([]);
    expect((await giftState()).announced).toBe(false);
  }, 120_000);

  it("on, with 送达时刻 a minute ahead: one notification at that moment, and activating it opens 每周回礼", async () => {
    const moment = minuteAfter(30_000);
    await api("POST", "/api/digests/delivery", { enabled: true });
    await api("POST", "/api/digests/delivery-time", deliveryAt(moment));
    // The Main page takes the account's choice as it starts.
    await shell!.eval("main", `setTimeout(() => location.reload(), 50); return true;`);
    await sleep(500);
    await until("the Main page after the reload", () => shell!.eval<boolean>("main", `return document.readyState === "complete";`), 30_000);
    await until("the account's moment on the page", async () => {
      const prefs = await shell!.eval<string | null>("main", `return localStorage.getItem("zorv.preferences");`);
      const parsed = prefs ? (JSON.parse(prefs) as { weeklyGift?: boolean; delivery?: { weekday: number; time: string } }) : {};
      return parsed.weeklyGift === true && parsed.delivery?.time === deliveryAt(moment).time;
    }, 30_000);
    expect(gifts()).toEqual([]);

    await until("the gift's notification", () => gifts().length > 0, Math.max(0, moment.getTime() - Date.now()) + 30_000);
    expect(Date.now()).toBeGreaterThanOrEqual(moment.getTime() - 1000);
    expect(gifts()[0].body).toBe("这一周的回礼整理好了，点开看看。");
    expect(await onDigestScreen()).toBe(false);

    await notifications!.activate();
    await shell!.waitLog(/^\[notify\] weekly gift: open$/);
    await until("每周回礼 in the Main window", () => onDigestScreen(), 20_000);
    await sleep(2000);
    expect(gifts()).toHaveLength(1);
    expect((await giftState()).announced).toBe(true);
  }, 150_000);
});
