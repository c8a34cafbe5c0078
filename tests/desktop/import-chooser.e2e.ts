// The import on the Account page in the real shell under Xvfb: "选择文件" opens the desktop's
// file chooser (GTK's, as WebKitGTK gives it), a file picked there by real key presses goes up to
// the service, and its lines come back as the preview.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { artifactsDir } from "../support/paths";
import { sleep, until } from "./shell-harness";
import { startSignedInShell, type SignedInShell } from "./signed-in-shell";

let app: SignedInShell | undefined;
let files: string;

const xdotool = async (...args: string[]) => (await app!.desktop.x("xdotool", ...args)).trim();
const visibleWindows = async () =>
  new Set((await xdotool("search", "--onlyvisible", "--name", ".").catch(() => "")).split("\n").filter(Boolean).map(Number));

beforeAll(async () => {
  mkdirSync(artifactsDir, { recursive: true });
  files = mkdtempSync(path.join(tmpdir(), "mirelle-import-files-"));
  writeFileSync(
    path.join(files, "flomo.html"),
    `<div class="memos"><div class="memo"><div class="time">2024-03-06 09:15:00</div><div class="content"><p>买牛奶 #购物</p></div></div>
<div class="memo"><div class="time">2024-03-06 20:40:00</div><div class="content"><p>晚上读了半本书</p></div></div></div>`,
  );
  app = await startSignedInShell();
}, 120_000);

afterAll(async () => {
  await app?.stop();
  if (files) rmSync(files, { recursive: true, force: true });
});

describe("import in the shell", () => {
  it("picks a file in the desktop's file chooser and previews it", async () => {
    const { desktop, shell, service, button } = app!;
    const { main } = await shell.windows();
    await xdotool("windowactivate", "--sync", String(main));
    await until("focus on the Main window", async () => (await desktop.activeWindow()) === main);
    await app!.openSettings("打开");
    await app!.click("打开");
    await until("the import card", () => shell.eval<boolean>("main", `return Boolean(${button("选择文件")});`));

    // A real key press on the focused button, so the page asks for a file with the user's gesture.
    const before = await visibleWindows();
    await shell.eval("main", `${button("选择文件")}.focus();`);
    await until("the button to take the focus", () =>
      shell.eval<boolean>("main", `return document.hasFocus() && document.activeElement === ${button("选择文件")};`));
    await xdotool("key", "space");
    const chooser = await until("the file chooser", async () => [...(await visibleWindows())].find((w) => !before.has(w)), 15_000);
    await until("the chooser to take the focus", async () => (await desktop.activeWindow()) === chooser, 10_000).catch(() =>
      xdotool("windowactivate", "--sync", String(chooser)));
    // GTK's chooser takes a typed path in its location field.
    await xdotool("key", "ctrl+l");
    await xdotool("type", "--delay", "20", path.join(files, "flomo.html"));
    await desktop.x("import", "-window", "root", path.join(artifactsDir, "import-shell-chooser.png"));
    // The location field's completion may take the first Return; the chooser closes on the next.
    await until("the chooser to take the file", async () => {
      await xdotool("key", "Return");
      await sleep(700);
      return !(await visibleWindows()).has(chooser);
    }, 10_000);

    await until("the preview", () => shell.eval<boolean>("main", `return document.body.textContent.includes("找到 2 条，最早 2024-03-06");`), 20_000);
    await desktop.x("import", "-window", "root", path.join(artifactsDir, "import-shell-preview.png"));
    await shell.eval("main", `${button("开始导入 2 条")}.click();`);
    await until("the import", () => shell.eval<boolean>("main", `return document.body.textContent.includes("导入完成：新增 2 条");`), 20_000);
    const res = await fetch(`${service.url}/api/fragments`, {
      headers: { authorization: "Bearer " + (await shell.eval<string>("main", `return localStorage.getItem("zorv.token");`)) },
    });
    expect((await res.json()).map((f: { content: string }) => f.content).sort()).toEqual(["买牛奶 #购物", "晚上读了半本书"]);
  }, 120_000);
});
