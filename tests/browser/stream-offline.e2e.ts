// Captures made while the service is down wait in the Outbox and reach it in order, exactly once.
import { afterAll, beforeAll, expect, it } from "vitest";
import { startService, signIn, type RunningService } from "../support/service";
import { boardCards, openMain, poll, serviceFragments, textOf, type MainPage } from "./streamPage";

let service: RunningService;
let main: MainPage | undefined;

beforeAll(async () => {
  service = await startService();
});
afterAll(async () => {
  await main?.close();
  await service?.stop();
});

it("three captures made while the service is stopped wait, then are delivered in order, exactly once", async () => {
  const { token, email } = await signIn(service);
  main = await openMain(service, { token, email });
  const { page } = main;
  const field = page.getByLabel("快速记录");
  await field.waitFor();

  const delivered: string[] = [];
  page.on("response", (res) => {
    const req = res.request();
    if (req.method() === "POST" && new URL(req.url()).pathname === "/api/fragments" && res.ok()) delivered.push(req.postDataJSON().content);
  });

  await service.stop();
  const lines = ["断网第一条", "断网第二条", "断网第三条"];
  for (const line of lines) {
    await field.fill(line);
    await field.press("Enter");
  }

  const status = page.getByRole("status").filter({ hasText: "条还没送到服务器" });
  await expect.poll(() => textOf(status), poll).toContain("有 3 条还没送到服务器，已存在本机，联网后会自动补发");
  const cards = boardCards(page);
  expect(await cards.count()).toBe(3);
  expect(await cards.allTextContents()).toEqual([...lines].reverse().map((l) => expect.stringContaining(l)));
  for (const label of await cards.getByTestId("state-label").allTextContents()) expect(label).toBe("还没送到服务器");

  await service.start();
  await status.getByRole("button", { name: "现在重试" }).click();

  await expect.poll(() => delivered.length, poll).toBe(3);
  expect(delivered).toEqual(lines);
  await expect.poll(() => status.count(), poll).toBe(0);
  await expect
    .poll(async () => (await cards.getByTestId("state-label").allTextContents()).every((t) => t !== "还没送到服务器"), poll)
    .toBe(true);

  // Nothing more is sent later: the Outbox is empty and the service holds each line once.
  await page.waitForTimeout(1500);
  expect(delivered).toEqual(lines);
  const stored = (await serviceFragments(service, token)).map((f) => f.content);
  for (const line of lines) expect(stored.filter((c: string) => c === line)).toHaveLength(1);
  expect(await page.evaluate(() => localStorage.getItem("zorv.outbox"))).toBe("[]");
});
