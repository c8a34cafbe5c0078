// A new build served while a page is open: the page offers it on a quiet line, never reloads on
// its own (least of all while the user types), and after the user's reload runs the new build's
// files only.
import { afterAll, beforeAll, expect, it } from "vitest";
import { spawnSync } from "node:child_process";
import { mkdtempSync, readdirSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { repoRoot, webDist } from "../support/paths";
import { startService, signIn, type RunningService } from "../support/service";
import { cachedAddresses, controlled, PHONE } from "./pwaPage";
import { openMain, poll, screenshot, textOf, type MainPage } from "./streamPage";

let service: RunningService;
let main: MainPage | undefined;
let nextDist: string;

beforeAll(async () => {
  // A second build of the same sources under another version number: every file that carries the
  // number changes, and with it the build's version.
  nextDist = mkdtempSync(path.join(tmpdir(), "mirelle-next-build-"));
  const built = spawnSync("npx", ["vite", "build", "--config", "web/vite.config.ts", "--outDir", nextDist, "--logLevel", "error"], {
    cwd: repoRoot,
    env: { ...process.env, npm_package_version: "99.0.0-next" },
    encoding: "utf8",
  });
  if (built.status !== 0) throw new Error(`second build failed:\n${built.stdout}\n${built.stderr}`);
  service = await startService();
});
afterAll(async () => {
  await main?.close();
  await service?.stop();
});

const buildFiles = (dir: string) => new Set(readdirSync(path.join(dir, "assets")).map((f) => "/assets/" + f));

it("offers the new build, keeps the page while the user types, and after the reload runs only the new build's files", async () => {
  const { token, email } = await signIn(service);
  main = await openMain(service, { token, email, viewport: PHONE });
  const { page } = main;
  const oldVersion = await controlled(page);
  await page.evaluate(() => ((window as unknown as { stillTheSamePage: boolean }).stillTheSamePage = true));

  // The service restarts on the new build; the browser looks for a new worker as it does from time to time.
  await service.stop();
  service = await startService({ dataDir: service.dataDir, port: service.port, args: ["--web-root", nextDist] });
  await page.getByRole("button", { name: "扔一条" }).click();
  const field = page.getByRole("dialog", { name: "扔一条" }).getByRole("textbox", { name: "扔一条" });
  await field.pressSequentially("正在打字的时候");
  await page.evaluate(() => navigator.serviceWorker.getRegistration().then((r) => r?.update()));

  const line = page.getByRole("status").filter({ hasText: "有新版本了" });
  await expect.poll(() => textOf(line), poll).toContain("重新载入");
  await field.pressSequentially("，不会被打断");
  await page.waitForTimeout(500);
  expect(await field.inputValue()).toBe("正在打字的时候，不会被打断");
  expect(await page.evaluate(() => (window as unknown as { stillTheSamePage?: boolean }).stillTheSamePage)).toBe(true);
  await screenshot(page, "pwa-update-line");

  await page.keyboard.press("Escape");
  await page.locator(".zorv-m-backdrop--sheet").click({ position: { x: 10, y: 10 } }).catch(() => undefined);
  await line.getByRole("button", { name: "重新载入" }).click();
  await page.waitForFunction(() => !(window as unknown as { stillTheSamePage?: boolean }).stillTheSamePage, null, { timeout: 15_000 });
  await page.getByRole("button", { name: "扔一条" }).waitFor();

  const newVersion = await controlled(page);
  expect(newVersion).not.toBe(oldVersion);
  const next = buildFiles(nextDist);
  const old = buildFiles(webDist);
  const loaded = await page.evaluate(() =>
    performance.getEntriesByType("resource").map((e) => new URL(e.name).pathname).filter((p) => p.startsWith("/assets/")),
  );
  expect(loaded.length).toBeGreaterThan(0);
  expect(loaded.filter((p) => !next.has(p))).toEqual([]);
  // The page really changed files: the entry of the new build is not the old one's.
  expect(loaded.some((p) => !old.has(p))).toBe(true);
  // The worker now holds the new build alone.
  const cached = await cachedAddresses(page);
  expect(Object.keys(cached)).toEqual([`mirelle-build-${newVersion}`]);
  expect(cached[`mirelle-build-${newVersion}`].filter((p) => p.startsWith("/assets/") && !next.has(p))).toEqual([]);
  expect(await page.getByRole("status").filter({ hasText: "有新版本了" }).count()).toBe(0);
});
