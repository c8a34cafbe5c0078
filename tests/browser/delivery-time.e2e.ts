// 每周回礼 and 送达时刻 travel with the account in real Chromium against the real local service:
// chosen in Settings on one device, they are what another device of the same account starts with.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { signIn } from "../support/service";
import { accountSuite, api, openSettings, stored } from "./accountPage";

const suite = accountSuite();

async function device(token: string, email: string): Promise<Page> {
  const page = await suite.newPage();
  await page.goto(suite.service.url);
  await page.evaluate(({ t, e }) => {
    localStorage.setItem("zorv.token", t);
    localStorage.setItem("zorv.email", e);
  }, { t: token, e: email });
  await page.reload();
  return page;
}

const deliveryOf = async (page: Page) => (JSON.parse((await stored(page, "zorv.preferences")) ?? "{}") as { delivery?: unknown }).delivery;

describe("每周回礼 and 送达时刻 across the devices of one account", () => {
  it("chosen on one device, another starts with them", async () => {
    const { token, email } = await signIn(suite.service, `delivery-${Date.now()}@example.com`);
    const first = await device(token, email);
    const settings = await openSettings(first);
    const moment = (region: typeof settings) => region.getByRole("button", { name: /^周. \d\d:\d\d$/ });
    await expect.poll(async () => (await moment(settings).textContent())?.trim()).toBe("周一 08:00");
    await moment(settings).click();
    const label = (await moment(settings).textContent())!.trim();
    expect(label).not.toBe("周一 08:00");
    await expect.poll(async () => (await api(suite.service, "GET", "/api/digests/delivery-time", token)).body).not.toEqual({ day: null, time: null });
    const weekly = (region: typeof settings) => region.getByRole("switch", { name: "每周回礼" });
    await weekly(settings).click();
    await expect.poll(async () => (await api(suite.service, "GET", "/api/digests/delivery", token)).body).toEqual({ enabled: false });
    const second = await device(token, email);
    await expect.poll(() => deliveryOf(second), { timeout: 20_000 }).toEqual(await deliveryOf(first));
    const secondSettings = await openSettings(second);
    await expect.poll(async () => (await moment(secondSettings).textContent())?.trim()).toBe(label);
    expect(await weekly(secondSettings).getAttribute("aria-checked")).toBe("false");
    expect((JSON.parse((await stored(second, "zorv.preferences"))!) as { weeklyGift: boolean }).weeklyGift).toBe(false);
  }, 60_000);
});
