// 剪贴板感知 in the real shell under Xvfb: in mode "all", text copied in another X client (xclip,
// with another application's window in front) arrives on the service as one capture with channel
// "clipboard"; a password-like text, a one-time code and a Luhn-valid card number arrive nowhere
// (service, Outbox, native log); with a listed application in front nothing is read and the
// hotkey shows nothing. In mode "confirm" a copied text is offered in a notification (Debian's
// dunst as the session's notification server) and arrives only after 收下 is chosen, once.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { spawn } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { startNotificationServer, type NotificationServer } from "../support/dunst";
import { signIn, startService, type RunningService } from "../support/service";
import { makeHome, signInShell, sleep, startDesktop, startPeer, startShell, until, type Desktop, type Shell, type ShellHome } from "./shell-harness";

let service: RunningService;
let desktop: Desktop;
let home: ShellHome;
let shell: Shell | undefined;
let peer: Awaited<ReturnType<typeof startPeer>> | undefined;
let token = "";
let notifications: NotificationServer | undefined;

// The Notify calls seen on the bus, as [summary, body].
const notified = (): Array<[string, string]> => notifications!.notified().map((n) => [n.summary, n.body]);

const fragments = async () => {
  const res = await fetch(`${service.url}/api/fragments`, { headers: { authorization: `Bearer ${token}` } });
  return (await res.json()) as Array<{ content: string; channel: string; sourceApp?: string | null }>;
};

// xclip owns the selection until another owner takes it; it is its own X client.
function copy(text: string): Promise<void> {
  return new Promise((resolve, reject) => {
    const proc = spawn("xclip", ["-selection", "clipboard", "-i"], { env: desktop.env, stdio: ["pipe", "ignore", "ignore"] });
    proc.once("error", reject);
    proc.stdin!.end(text, () => resolve());
  });
}

async function setChoice(choice: object) {
  await shell!.eval(
    "main",
    `localStorage.setItem("zorv.preferences", ${JSON.stringify(JSON.stringify(choice))}); setTimeout(() => location.reload(), 50);`,
  );
  await sleep(300);
  await until("the Main page after the reload", () => shell!.eval<boolean>("main", `return document.readyState === "complete";`), 30_000);
  // The page tells the shell its choice as it starts.
  await sleep(1500);
}

beforeAll(async () => {
  service = await startService();
  desktop = await startDesktop();
  notifications = await startNotificationServer(desktop);
  home = makeHome();
  shell = await startShell(desktop, home, { ZORV_SERVICE_URL: service.url });
  const account = await signIn(service);
  token = account.token;
  await signInShell(shell, account);
  const cacheKey = JSON.stringify(`zorv.cache.v1:${account.email}`);
  await until("the signed-in Main page's first pull", () => shell!.eval<boolean>("main", `return localStorage.getItem(${cacheKey}) !== null;`), 45_000);
  peer = await startPeer(desktop, "editor");
}, 150_000);

afterAll(async () => {
  await peer?.stop();
  await shell?.stop();
  notifications?.stop();
  await desktop?.stop();
  await service?.stop();
});

const SECRETS = ["x7#Lq9!vR2mZ", "482913", "4111111111111111"];

describe("clipboard capture in the shell", () => {
  it("takes text copied in another application once, with channel clipboard, and drops sensitive text", async () => {
    await setChoice({ clipboard: "all", blocklist: [] });
    await desktop.x("xdotool", "windowactivate", "--sync", String(peer!.window));
    await until("the peer in front", async () => (await desktop.activeWindow()) === peer!.window);

    for (const secret of SECRETS) {
      await copy(secret);
      await sleep(700);
    }
    await copy("周五前把方案发给客户");
    await sleep(700);
    await copy("周五前把方案发给客户");
    await until("the copied line on the service", async () => (await fragments()).some((f) => f.content === "周五前把方案发给客户"), 30_000);
    await sleep(2000);
    const all = await fragments();
    const line = all.filter((f) => f.content === "周五前把方案发给客户");
    expect(line).toHaveLength(1);
    expect(line[0].channel).toBe("clipboard");
    expect(line[0].sourceApp).toBeTruthy();
    const outbox = await shell!.eval<string | null>("main", `return localStorage.getItem("zorv.outbox");`);
    const log = existsSync(home.logFile) ? readFileSync(home.logFile, "utf8") : "";
    for (const secret of SECRETS) {
      expect(all.some((f) => f.content.includes(secret))).toBe(false);
      expect(outbox ?? "").not.toContain(secret);
      expect(log).not.toContain(secret);
    }
  }, 90_000);

  it("reads nothing and shows no Capture window on the hotkey while a listed application is in front; confirm sends nothing unasked", async () => {
    // xmessage's class is "Xmessage": list it.
    await setChoice({ clipboard: "all", blocklist: [{ label: "xmessage", match: "xmessage" }] });
    await desktop.x("xdotool", "windowactivate", "--sync", String(peer!.window));
    await until("the peer in front", async () => (await desktop.activeWindow()) === peer!.window);
    await copy("黑名单程序里复制的话");
    // The hotkey shows nothing either.
    await desktop.x("xdotool", "key", "super+shift+space");
    await shell!.waitLog("capture show: a blocklisted application is in front; nothing shown");
    const { capture } = await shell!.windows();
    expect((await desktop.x("xwininfo", "-id", String(capture))).includes("IsViewable")).toBe(false);
    await setChoice({ clipboard: "confirm", blocklist: [] });
    await desktop.x("xdotool", "windowactivate", "--sync", String(peer!.window));
    await copy("确认档里复制的话");
    await sleep(3000);
    const all = await fragments();
    expect(all.some((f) => f.content === "黑名单程序里复制的话")).toBe(false);
    expect(all.some((f) => f.content === "确认档里复制的话")).toBe(false);
  }, 90_000);

  it("in mode confirm offers a copied text in a notification and sends it only after 收下, once", async () => {
    const LINE = "下周三交季度报告";
    const PROMPT = "收下剪贴板里的这段话？";
    await setChoice({ clipboard: "confirm", blocklist: [] });
    await desktop.x("xdotool", "windowactivate", "--sync", String(peer!.window));
    await until("the peer in front", async () => (await desktop.activeWindow()) === peer!.window);
    await copy("482913");
    await sleep(700);
    await copy(LINE);
    await until("the offer on the bus", async () => notified().some(([, body]) => body === LINE), 30_000);
    const offer = notifications!.notified().find((n) => n.body === LINE)!.call;
    expect(offer).toContain(`string "${PROMPT}"`);
    expect(offer).toContain('string "收下"');
    expect(offer).toContain('string "不要"');
    // The one-time code was dropped before any offer.
    expect(notifications!.busText()).not.toContain("482913");
    await sleep(2500);
    expect((await fragments()).some((f) => f.content === LINE)).toBe(false);
    expect((await shell!.eval<string | null>("main", `return localStorage.getItem("zorv.outbox");`)) ?? "").not.toContain(LINE);

    await notifications!.choose(`#收下 (${PROMPT})`);
    await until("the accepted line on the service", async () => (await fragments()).some((f) => f.content === LINE), 30_000);
    await shell!.waitLog(/^\[notify\] clipboard offer .+: take$/);
    await sleep(2000);
    const line = (await fragments()).filter((f) => f.content === LINE);
    expect(line).toHaveLength(1);
    expect(line[0].channel).toBe("clipboard");
    expect(line[0].sourceApp).toBeTruthy();
    const log = existsSync(home.logFile) ? readFileSync(home.logFile, "utf8") : "";
    expect(log).not.toContain(LINE);
  }, 120_000);
});
