// The hotkey row of the Settings view in the real shell under Xvfb: a combination recorded from
// real key presses is what the shell grabs from then on, also after the shell starts again, and
// the old one no longer opens the Capture window. Super counts as the Command key (the row reads
// it "Super"), the default can be recorded again, and a combination the shell cannot grab is
// refused in the row with a message instead of being stored.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { mkdirSync } from "node:fs";
import path from "node:path";
import { artifactsDir, shellBinary } from "../support/paths";
import { signIn, startService, type RunningService } from "../support/service";
import { makeHome, mapState, sleep, startDesktop, startPeer, startShell, until, type Desktop, type Shell, type ShellHome } from "./shell-harness";

const run = promisify(execFile);
const OLD = "super+shift+space";
const NEW = "ctrl+alt+k";

let service: RunningService;
let desktop: Desktop;
let home: ShellHome;
let shell: Shell | undefined;
let peer: { window: number; stop(): Promise<void> };

const xdotool = async (...args: string[]) => (await desktop.x("xdotool", ...args)).trim();
/** The shell's last hotkey line among the log lines from `from` on (the log file outlives restarts). */
const lastHotkeyLine = (from = 0) => shell!.log().slice(from).filter((l) => l.startsWith("[hotkey]")).at(-1);

async function focusPeer() {
  await xdotool("windowactivate", "--sync", String(peer.window));
  await until("focus on the other client", async () => (await desktop.activeWindow()) === peer.window);
}

/** Presses `keys` from the other client; yields whether the Capture window came up with the focus. */
async function opensCapture(keys: string, capture: number): Promise<boolean> {
  await focusPeer();
  // Without --clearmodifiers: it would see the modifiers of a press still held by the hotkey's
  // hold as down and press them again afterwards.
  await xdotool("key", keys);
  const shown = await until("the Capture window to take the focus", async () => (await desktop.activeWindow()) === capture, 8_000)
    .then(() => true)
    .catch(() => false);
  if (shown) {
    await xdotool("key", "Escape");
    await until("the Capture window to hide", async () => (await mapState(desktop, capture)) !== "IsViewable", 10_000);
  }
  return shown;
}

beforeAll(async () => {
  service = await startService();
  desktop = await startDesktop();
  home = makeHome();
  shell = await startShell(desktop, home, { ZORV_SERVICE_URL: service.url });
  const account = await signIn(service);
  await shell.eval(
    "main",
    `localStorage.setItem("zorv.token", ${JSON.stringify(account.token)});
     localStorage.setItem("zorv.email", ${JSON.stringify(account.email)});
     setTimeout(() => location.reload(), 50);`,
  );
  const cacheKey = JSON.stringify(`zorv.cache.v1:${account.email}`);
  await until("the signed-in Main page's first pull", () => shell!.eval<boolean>("main", `return localStorage.getItem(${cacheKey}) !== null;`), 45_000);
  peer = await startPeer(desktop, "other-client");
});

afterAll(async () => {
  await shell?.stop();
  await peer?.stop();
  await desktop?.stop();
  await service?.stop();
});

describe("the hotkey row in the shell", () => {
  it("a combination recorded in Settings opens the Capture window instead of the old one, also after a restart", async () => {
    const { main, capture } = await shell!.windows();
    expect(lastHotkeyLine()).toBe("[hotkey] 'Cmd+Shift+Space' registered");

    // Settings, then the row's pill: it records the next combination pressed on the keyboard.
    // Settings first, on the Main window.
    await xdotool("windowactivate", "--sync", String(main));
    await until("focus on the Main window", async () => (await desktop.activeWindow()) === main);
    await shell!.eval(
      "main",
      `[...document.querySelectorAll("nav button")].find((b) => b.textContent.trim() === "设置").click();`,
    );
    const pill = `document.querySelector('button[aria-label="全局唤起快捷键"]')`;
    await until("the hotkey row", () => shell!.eval<boolean>("main", `return ${pill} !== null;`));
    expect(await shell!.eval("main", `return ${pill}.textContent;`)).toBe("Super + Shift + Space");
    await shell!.eval("main", `${pill}.click();`);
    await until("the pill to record with the keyboard", () =>
      shell!.eval<boolean>("main", `return document.hasFocus() && document.activeElement === ${pill} && ${pill}.textContent === "按下新组合键…";`),
    );
    await xdotool("key", NEW);

    await until("the new combination on the row", async () => (await shell!.eval("main", `return ${pill}.textContent;`)) === "Ctrl + Alt + K");
    expect(await shell!.eval("main", `return localStorage.getItem("zorv.hotkey");`)).toBe("Ctrl+Alt+K");
    await until("the shell's new grab", () => lastHotkeyLine() === "[hotkey] 'Ctrl+Alt+K' registered");

    expect(await opensCapture(NEW, capture)).toBe(true);
    expect(await opensCapture(OLD, capture)).toBe(false);

    const before = shell!.log().length;
    await shell!.stop();
    shell = await startShell(desktop, home, { ZORV_SERVICE_URL: service.url });
    await until("the stored combination grabbed again after the start", () => lastHotkeyLine(before) === "[hotkey] 'Ctrl+Alt+K' registered", 30_000);
    const again = await shell.windows();
    await sleep(500);
    expect(await opensCapture(NEW, again.capture)).toBe(true);
    expect(await opensCapture(OLD, again.capture)).toBe(false);
  });

  it("records Super+Shift+Space again (the shell lets it go while the row records), and refuses one the shell cannot grab", async () => {
    const { main, capture } = await shell!.windows();
    const pill = `document.querySelector('button[aria-label="全局唤起快捷键"]')`;
    const record = async (keys: string) => {
      // A capture from another application may have left the Main window hidden: a second start
      // of the program brings it back.
      if ((await mapState(desktop, main)) !== "IsViewable") {
        await run(shellBinary, [], { env: { ...desktop.env, ...home.env, ZORV_SERVICE_URL: service.url }, timeout: 20_000 });
        await until("the Main window back", async () => (await mapState(desktop, main)) === "IsViewable");
      }
      await xdotool("windowactivate", "--sync", String(main));
      await until("focus on the Main window", async () => (await desktop.activeWindow()) === main);
      await shell!.eval("main", `[...document.querySelectorAll("nav button")].find((b) => b.textContent.trim() === "设置").click();`);
      await until("the hotkey row", () => shell!.eval<boolean>("main", `return ${pill} !== null;`));
      await shell!.eval("main", `${pill}.click();`);
      await until("the pill to record with the keyboard", () =>
        shell!.eval<boolean>("main", `return document.hasFocus() && document.activeElement === ${pill} && ${pill}.textContent === "按下新组合键…";`),
      );
      await shell!.waitLog("[hotkey] let go while a new combination is recorded");
      await xdotool("key", keys);
    };

    // A key the shell knows no grab for (a letter of another layout): refused in the row, the
    // stored combination stays and is the one grabbed again.
    const before = shell!.log().length;
    await record("ctrl+adiaeresis");
    const refusal = await until("the refusal in the row", () =>
      shell!.eval<string | null>("main", `return document.querySelector(".zorv-hotkey-row [role=alert]")?.textContent ?? null;`).then((t) => t ?? undefined),
    );
    expect(refusal).toBe("这个组合键在这台电脑上用不了，没有换成它，换一个试试。");
    mkdirSync(artifactsDir, { recursive: true });
    await desktop.x("import", "-window", String(main), path.join(artifactsDir, "settings-hotkey-refused.png"));
    expect(await shell!.eval("main", `return ${pill}.textContent;`)).toBe("Ctrl + Alt + K");
    expect(await shell!.eval("main", `return localStorage.getItem("zorv.hotkey");`)).toBe("Ctrl+Alt+K");
    await until("the stored combination grabbed again", () => lastHotkeyLine(before) === "[hotkey] 'Ctrl+Alt+K' registered");
    expect(await opensCapture(NEW, capture)).toBe(true);

    await record(OLD);
    await until("the default back on the row", async () => (await shell!.eval("main", `return ${pill}.textContent;`)) === "Super + Shift + Space");
    expect(await shell!.eval("main", `return localStorage.getItem("zorv.hotkey");`)).toBe("Cmd+Shift+Space");
    expect(await shell!.eval("main", `return document.querySelector(".zorv-hotkey-row [role=alert]");`)).toBeNull();
    await until("the shell's grab of it", () => lastHotkeyLine() === "[hotkey] 'Cmd+Shift+Space' registered");
    expect(await opensCapture(OLD, capture)).toBe(true);
    expect(await opensCapture(NEW, capture)).toBe(false);
  });
});
