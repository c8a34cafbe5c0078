// The tray icon when a tray host runs: the shell registers a StatusNotifierItem whose menu holds
// the three items in order, and each item does what it says; "退出" ends the process with 0.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { spawn, type ChildProcess } from "node:child_process";
import { fileURLToPath } from "node:url";
import { makeHome, mapState, startDesktop, startShell, until, type Desktop } from "./shell-harness";

let desktop: Desktop;
let host: ChildProcess;
let hostLines: string[] = [];

beforeAll(async () => {
  desktop = await startDesktop();
  host = spawn("/usr/bin/python3", [fileURLToPath(new URL("./shell-tray-host.py", import.meta.url))], {
    env: desktop.env,
    stdio: ["ignore", "pipe", "inherit"],
  });
  let pending = "";
  host.stdout!.on("data", (c: Buffer) => {
    pending += c.toString();
    const lines = pending.split("\n");
    pending = lines.pop()!;
    hostLines.push(...lines.filter(Boolean));
  });
  await until("the tray host", () => hostLines.includes("ready"));
});

afterAll(async () => {
  host?.kill();
  await desktop?.stop();
});

const gdbus = (dest: string, objectPath: string, method: string, ...args: string[]) =>
  desktop.x("gdbus", "call", "--session", "--dest", dest, "--object-path", objectPath, "--method", method, "--", ...args);

describe("tray", () => {
  it("offers the three menu items and runs their actions", async () => {
    hostLines = hostLines.filter((l) => l === "ready");
    const shell = await startShell(desktop, makeHome());
    try {
      const registered = await until("the item's registration", () => hostLines.find((l) => l !== "ready"));
      const [name, itemPath] = registered.split(" ");
      expect(await gdbus(name, itemPath, "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierItem", "Title")).toContain("'Mirelle'");
      const menuPath = /objectpath '([^']+)'/.exec(await gdbus(name, itemPath, "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierItem", "Menu"))![1];

      const layout = await gdbus(name, menuPath, "com.canonical.dbusmenu.GetLayout", "0", "-1", "[]");
      const items = [...layout.matchAll(/<\((\d+), \{([^}]*)\}/g)].map((m) => ({
        id: m[1],
        label: /'label': <'([^']*)'>/.exec(m[2])?.[1],
      }));
      expect(items.map((i) => i.label)).toEqual(["显示速记窗", "打开Mirelle", "退出"]);
      const click = (label: string) =>
        gdbus(name, menuPath, "com.canonical.dbusmenu.Event", items.find((i) => i.label === label)!.id, "clicked", "<0>", "0");

      const { main, capture } = await shell.windows();
      await click("显示速记窗");
      await until("Capture shown from the tray", async () => (await mapState(desktop, capture)) === "IsViewable");
      await click("显示速记窗");
      await until("Capture hidden from the tray", async () => (await mapState(desktop, capture)) !== "IsViewable");

      await desktop.x("wmctrl", "-i", "-c", String(main));
      await until("Main hidden", async () => (await mapState(desktop, main)) !== "IsViewable");
      await click("打开Mirelle");
      await until("Main shown from the tray", async () => (await mapState(desktop, main)) === "IsViewable");

      const exited = new Promise<number | null>((resolve) => shell.proc.once("exit", (code) => resolve(code)));
      await click("退出");
      expect(await exited).toBe(0);
    } finally {
      await shell.stop();
    }
  });
});
