// Settings' 导出 in the real shell under Xvfb: the archive the page fetches is saved by WebKit into
// the user's download folder, whole (a zip that unzip opens and sha256sum -c verifies).
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { execFileSync, spawnSync } from "node:child_process";
import { existsSync, mkdirSync, readdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { until } from "./shell-harness";
import { startSignedInShell, type SignedInShell } from "./signed-in-shell";

let app: SignedInShell | undefined;
let downloads: string;

beforeAll(async () => {
  app = await startSignedInShell({
    prepareHome(home) {
      downloads = path.join(home.root, "Downloads");
      mkdirSync(downloads, { recursive: true });
      writeFileSync(path.join(home.env.XDG_CONFIG_HOME, "user-dirs.dirs"), `XDG_DOWNLOAD_DIR="$HOME/Downloads"\n`);
    },
    async seed(service, account) {
      for (const content of ["导出到下载文件夹的一行", "第二行"]) {
        await fetch(service.url + "/api/fragments", {
          method: "POST",
          headers: { authorization: `Bearer ${account.token}`, "content-type": "application/json" },
          body: JSON.stringify({ content, channel: "hotkey", capturedAt: new Date().toISOString() }),
        });
      }
    },
  });
}, 120_000);

afterAll(async () => {
  await app?.stop();
});

describe("archive export in the shell", () => {
  it("saves the zip into the download folder", async () => {
    const { home, shell } = app!;
    await app!.openSettings("导出");
    await app!.click("导出");
    const saved = await until(
      "the archive in the download folder",
      () => (existsSync(downloads) ? readdirSync(downloads).find((n) => /^mirelle-archive-\d{4}-\d{2}-\d{2}\.zip$/.test(n)) : undefined),
      30_000,
    ).catch((e) => {
      throw new Error(`${e}\nhome: ${execFileSync("find", [home.root, "-name", "*.zip"]).toString()}\n${shell.output()}`);
    });
    const out = path.join(home.root, "unpacked");
    execFileSync("unzip", ["-q", path.join(downloads, saved), "-d", out]);
    const check = spawnSync("sha256sum", ["-c", "SHA256SUMS"], { cwd: out, encoding: "utf8" });
    expect(check.status, check.stdout + check.stderr).toBe(0);
    const md = readdirSync(out).find((n) => n.endsWith(".md"))!;
    expect(execFileSync("cat", [path.join(out, md)]).toString()).toContain("导出到下载文件夹的一行");
  });
});
