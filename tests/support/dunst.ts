// Debian's dunst as the session's notification server in the desktop suites, with dbus-monitor
// reading what programs hand it. dunst's action menu is a program of ours that prints the menu
// line the test asked for, so a test can choose a notification's button as a user would.
import { spawn, type ChildProcess } from "node:child_process";
import { chmodSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";

/** What the helper needs of the test's X session and its bus. */
export interface SessionForNotifications {
  env: NodeJS.ProcessEnv;
  x(cmd: string, ...args: string[]): Promise<string>;
}

/** One Notify call seen on the bus. */
export interface Notified {
  summary: string;
  body: string;
  /** The whole call as dbus-monitor printed it (action keys and labels included). */
  call: string;
}

export interface NotificationServer {
  notified(): Notified[];
  /** Everything seen on the bus's notification interface so far. */
  busText(): string;
  /** Opens the newest notification's action menu and chooses the line holding `line`. */
  choose(line: string): Promise<void>;
  /** Activates the newest notification itself, as a click on it does. */
  activate(): Promise<void>;
  stop(): void;
}

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

export function parseNotifyCalls(text: string): Notified[] {
  const calls: Notified[] = [];
  for (const call of text.split(/\n(?=method call |signal |method return |error )/)) {
    if (!/member=Notify\b/.test(call) || !call.startsWith("method call")) continue;
    const strings = [...call.matchAll(/^\s+string "(.*)"$/gm)].map((m) => m[1]);
    // app name, icon, summary, body, then the action keys and labels
    if (strings.length >= 3) calls.push({ summary: strings[2], body: strings[3] ?? "", call });
  }
  return calls;
}

export async function startNotificationServer(session: SessionForNotifications): Promise<NotificationServer> {
  const work = mkdtempSync(path.join(tmpdir(), "mirelle-dunst-"));
  const wanted = path.join(work, "wanted");
  writeFileSync(wanted, "");
  const pick = path.join(work, "pick.sh");
  writeFileSync(pick, `#!/bin/sh\nwanted=$(cat ${JSON.stringify(wanted)})\ngrep -F -m1 -- "$wanted"\n`);
  chmodSync(pick, 0o755);
  writeFileSync(path.join(work, "dunstrc"), `[global]\ndmenu = ${pick}\n`);

  let text = "";
  const monitor: ChildProcess = spawn("dbus-monitor", ["--session", "interface='org.freedesktop.Notifications'"], {
    env: session.env,
    stdio: ["ignore", "pipe", "ignore"],
  });
  monitor.stdout!.on("data", (c: Buffer) => (text += c.toString()));
  const dunst: ChildProcess = spawn("dunst", ["-config", path.join(work, "dunstrc")], { env: session.env, stdio: "ignore" });
  const stop = () => {
    monitor.kill();
    dunst.kill();
    rmSync(work, { recursive: true, force: true });
  };
  const end = Date.now() + 20_000;
  for (;;) {
    const paused = await session.x("dunstctl", "is-paused").catch(() => "");
    if (paused.trim() === "false") break;
    if (Date.now() > end) {
      stop();
      throw new Error("dunst did not come up on the session bus");
    }
    await sleep(200);
  }
  return {
    notified: () => parseNotifyCalls(text),
    busText: () => text,
    async choose(line) {
      writeFileSync(wanted, line);
      await session.x("dunstctl", "context");
    },
    async activate() {
      await session.x("dunstctl", "action", "0");
    },
    stop,
  };
}
