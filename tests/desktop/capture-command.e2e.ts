// `mirelle --toggle-capture` and `mirelle --show-main` on the real shell under Xvfb and openbox:
// the running instance acts as the tray's items do, with the launcher's startup id on the window
// it brings up, and a start with the option brings up the Capture window of the new instance.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { execFile } from "node:child_process";
import { chmodSync, writeFileSync } from "node:fs";
import path from "node:path";
import { promisify } from "node:util";
import { shellBinary } from "../support/paths";
import { makeHome, mapState, startDesktop, startPeer, startShell, until, type Desktop, type Shell, type ShellHome } from "./shell-harness";

const run = promisify(execFile);

let desktop: Desktop;
let home: ShellHome;
let shell: Shell | undefined;
let peer: { window: number; stop(): Promise<void> };

beforeAll(async () => {
  desktop = await startDesktop();
  home = makeHome();
  shell = await startShell(desktop, home);
  peer = await startPeer(desktop, "other-client");
});

afterAll(async () => {
  await shell?.stop();
  await peer?.stop();
  await desktop?.stop();
});

const command = (option: string, extraEnv: Record<string, string> = {}) =>
  run(shellBinary, [option], { env: { ...desktop.env, ...home.env, ...extraEnv }, timeout: 20_000 });
const viewable = async (window: number) => (await mapState(desktop, window)) === "IsViewable";
async function focusPeer() {
  await desktop.x("xdotool", "windowactivate", "--sync", String(peer.window));
  await until("focus on the other client", async () => (await desktop.activeWindow()) === peer.window);
}
const fieldValue = () => shell!.eval<string>("capture", `return document.querySelector("input").value;`);

describe("the window commands", () => {
  it("--toggle-capture shows the Capture window with the launcher's startup id, and hides it again", async () => {
    const { capture } = await shell!.windows();
    await focusPeer();
    const launched = await command("--toggle-capture", { DESKTOP_STARTUP_ID: "launcher-42-test" });
    expect(launched.stderr).toBe("");
    await until("the Capture window in front", async () => (await viewable(capture)) && (await desktop.activeWindow()) === capture);
    expect(await desktop.x("xprop", "-id", String(capture), "_NET_STARTUP_ID")).toContain('"launcher-42-test"');
    await shell!.waitLog("toggle capture asked for on the command line");

    await command("--toggle-capture");
    await until("the Capture window hidden, the other client in front", async () => !(await viewable(capture)) && (await desktop.activeWindow()) === peer.window);
  });

  it("--toggle-capture during the hand-off opens the field for the next line", async () => {
    const { capture } = await shell!.windows();
    await focusPeer();
    await command("--toggle-capture");
    await until("the Capture field to have the keyboard", async () =>
      (await desktop.activeWindow()) === capture &&
      (await shell!.eval<boolean>("capture", `return document.hasFocus() && document.activeElement === document.querySelector("input");`)),
    );
    await desktop.x("xdotool", "type", "--delay", "12", "first line");
    await until("the line in the field", async () => (await fieldValue()) === "first line");
    await desktop.x("xdotool", "key", "Return");
    await until("the keyboard back on the other client", async () => (await desktop.activeWindow()) === peer.window, 5_000);
    await command("--toggle-capture");
    await until("the Capture window to take the keyboard again", async () => (await desktop.activeWindow()) === capture, 5_000);
    expect(await fieldValue()).toBe("");
    await desktop.x("xdotool", "type", "--delay", "12", "second");
    await until("the next line in the field", async () => (await fieldValue()) === "second");
    await new Promise((r) => setTimeout(r, 1_000)); // the first line's hand-off ends: nothing moves
    expect(await viewable(capture)).toBe(true);
    expect(await fieldValue()).toBe("second");
    await desktop.x("xdotool", "key", "Escape");
    await until("the Capture window hidden", async () => !(await viewable(capture)));
  });

  it("--show-main brings a Main window lying behind the other client forward", async () => {
    const { main } = await shell!.windows();
    await focusPeer();
    expect(await viewable(main)).toBe(true);
    await command("--show-main");
    await until("the Main window in front", async () => (await desktop.activeWindow()) === main);
    await shell!.waitLog("show main asked for on the command line");
  });

  it("starts Mirelle with the Capture window up when nothing runs yet", async () => {
    await shell!.stop();
    shell = undefined;
    const wrapper = path.join(home.root, "mirelle-toggle");
    writeFileSync(wrapper, `#!/bin/sh\nexec ${JSON.stringify(shellBinary)} --toggle-capture\n`);
    chmodSync(wrapper, 0o755);
    shell = await startShell(desktop, makeHome(), {}, wrapper);
    const { capture } = await shell.windows();
    await until("the Capture window in front", async () => (await viewable(capture)) && (await desktop.activeWindow()) === capture);
  });
});
