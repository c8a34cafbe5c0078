// A service that keeps going away: 50 captures made through the client's Outbox in Chromium while
// the service is stopped and started 10 times (gracefully and with SIGKILL, some captures landing
// while it is down) all reach it, in the order they were made, with no gap and no duplicate.
import { afterAll, beforeAll, expect, it } from "vitest";
import { openMain, serviceFragments, type MainPage } from "../browser/streamPage";
import { signIn, startService, type RunningService } from "../support/service";

let service: RunningService;
let main: MainPage | undefined;

beforeAll(async () => {
  service = await startService();
});
afterAll(async () => {
  await main?.close();
  await service?.stop();
});

const CYCLES = 10;
const line = (n: number) => `第 ${String(n).padStart(2, "0")} 条：服务时有时无`;

it("50 captures across 10 stops and starts arrive in order, each exactly once", async () => {
  const { token, email } = await signIn(service);
  main = await openMain(service, { token, email });
  const { page } = main;
  await page.waitForFunction(() => !document.getElementById("boot"));

  const queued = (): Promise<number> => page.evaluate(() => JSON.parse(localStorage.getItem("zorv.outbox") ?? "[]").length);
  const made: string[] = [];
  const capture = async () => {
    const text = line(made.length);
    made.push(text);
    await page.evaluate((t) => window.dispatchEvent(new CustomEvent("zorv:capture", { detail: t })), text);
    await page.waitForTimeout(25); // distinct capture times, so the order can be read back
  };

  for (let cycle = 0; cycle < CYCLES; cycle++) {
    await capture(); // while up: goes straight out, or joins a queue still draining
    await capture();
    await (cycle % 2 === 0 ? service.stop() : service.kill());
    await capture(); // while down: waits in the Outbox
    await capture();
    expect(await queued()).toBeGreaterThanOrEqual(2);
    await service.start();
    await capture(); // right after the start: drains the queue behind it
  }
  expect(made).toHaveLength(50);

  // Whatever is still queued goes out on the next pull.
  await page.evaluate(() => window.dispatchEvent(new Event("zorv:sync-now")));
  await expect
    .poll(() => page.evaluate(() => localStorage.getItem("zorv.outbox")), { timeout: 60_000, interval: 200 })
    .toBe("[]");

  const stored = (await serviceFragments(service, token)).filter((f) => f.content.endsWith("服务时有时无"));
  const byCapture = [...stored].sort((a, b) => (a.capturedAt < b.capturedAt ? -1 : a.capturedAt > b.capturedAt ? 1 : 0));
  expect(byCapture.map((f) => f.content)).toEqual(made);
  // Delivered in the order made: the service took them in that order too.
  const ingested = byCapture.map((f) => f.ingestedAt);
  expect(ingested).toEqual([...ingested].sort());
});
