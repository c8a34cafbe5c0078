// Tried as a new user would, against the real service: seeing, deleting (and undoing) and finally
// delivering the captures that wait in the Outbox.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startService, signIn, type RunningService } from "../support/service";
import { openMain, poll, screenshot, serviceFragments, textOf, zoneWhereItIs, type MainPage } from "./streamPage";

let service: RunningService;
const opened: MainPage[] = [];

beforeAll(async () => {
  service = await startService();
});
afterAll(async () => {
  for (const main of opened) await main.close();
  await service?.stop();
});

describe("Outbox view", () => {
  it("captures made offline wait there with their reason; delete asks, undo restores; the rest are delivered once", async () => {
    const { token, email } = await signIn(service);
    const main = await openMain(service, { token, email });
    opened.push(main);
    const { page } = main;
    const field = page.getByLabel("快速记录");
    await field.waitFor();
    const posted: string[] = [];
    page.on("response", (res) => {
      const req = res.request();
      if (req.method() === "POST" && new URL(req.url()).pathname === "/api/fragments" && res.ok()) posted.push(req.postDataJSON().content);
    });

    await service.stop();
    const lines = ["离线第一条：买牛奶", "离线第二条：给王芳回电话", "离线第三条：订周六的票"];
    for (const line of lines) {
      await field.fill(line);
      await field.press("Enter");
    }
    const status = page.getByRole("status").filter({ hasText: "条还没送到服务器" });
    await expect.poll(() => textOf(status), poll).toContain("有 3 条还没送到服务器");
    await status.getByRole("button", { name: "查看" }).click();

    const view = page.getByRole("dialog", { name: "待发送" });
    const rows = view.getByRole("listitem");
    await expect.poll(() => rows.count(), poll).toBe(3);
    expect(await view.locator(".zorv-outbox__text").allTextContents()).toEqual(lines);
    // The first line was tried (once per capture's pass) and failed; the others wait behind it.
    await expect.poll(() => textOf(rows.first().locator(".zorv-outbox__reason")), poll).toBe("连不上服务器，联网后会自动补发");
    await expect.poll(() => textOf(rows.first().locator(".zorv-outbox__meta")), poll).toMatch(/已试 \d+ 次/);
    await screenshot(page, "outbox-offline-day");

    // Delete asks first, quoting the text; the undo in the Toast brings it back in its place.
    await rows.nth(1).getByRole("button", { name: "删除" }).click();
    const confirm = view.getByRole("alertdialog", { name: "确认删除" });
    expect(await confirm.textContent()).toContain(`删除「${lines[1]}」？`);
    await screenshot(page, "outbox-confirm-day");
    await confirm.getByRole("button", { name: "删除" }).click();
    await expect.poll(() => view.locator(".zorv-outbox__text").allTextContents(), poll).toEqual([lines[0], lines[2]]);
    await page.getByRole("button", { name: "撤销" }).click();
    await expect.poll(() => view.locator(".zorv-outbox__text").allTextContents(), poll).toEqual(lines);

    // This one is deleted for good: it must never reach the service.
    await rows.nth(2).getByRole("button", { name: "删除" }).click();
    await view.getByRole("alertdialog").getByRole("button", { name: "删除" }).click();
    await expect.poll(() => view.locator(".zorv-outbox__text").allTextContents(), poll).toEqual(lines.slice(0, 2));

    await service.start();
    await rows.first().getByRole("button", { name: "现在重试" }).click();
    await view.getByText("都送到了，没有等着发送的。").waitFor({ timeout: 15_000 });
    await screenshot(page, "outbox-empty-day");

    await page.waitForTimeout(1500);
    expect(posted).toEqual(lines.slice(0, 2));
    const stored = (await serviceFragments(service, token)).map((f) => f.content);
    for (const line of lines.slice(0, 2)) expect(stored.filter((c: string) => c === line)).toHaveLength(1);
    expect(stored).not.toContain(lines[2]);
    expect(await page.evaluate(() => localStorage.getItem("zorv.outbox"))).toBe("[]");
  });

  it("looks right in the night palette, with a refused item and another account's count", async () => {
    const { token, email } = await signIn(service);
    const seed = [
      { clientId: "c-refused", content: "被服务器拒收的一条", capturedAt: new Date(Date.now() - 3600_000).toISOString(), email, tries: 1, lastError: "内容太长了", rejected: "内容太长了" },
      { clientId: "c-other", content: "别的账号的秘密", capturedAt: new Date().toISOString(), email: "other@example.com", tries: 0 },
    ];
    const main = await openMain(service, { token, email, timezoneId: zoneWhereItIs(22), seed: [{ key: "zorv.outbox", value: JSON.stringify(seed) }] });
    opened.push(main);
    const { page } = main;
    await page.getByLabel("快速记录").waitFor();
    await page.evaluate(() => window.dispatchEvent(new Event("zorv:open-outbox")));
    const view = page.getByRole("dialog", { name: "待发送" });
    await view.getByText("服务器没收下：内容太长了。原文在本机").waitFor();
    expect(await view.textContent()).not.toContain("别的账号的秘密");
    await view.getByText("另有 1 条属于这台电脑上的其他账号，那个账号登录后才会发送。").waitFor();
    await screenshot(page, "outbox-refused-night");
    await page.keyboard.press("Escape");
    await expect.poll(() => view.count(), poll).toBe(0);
  });
});
