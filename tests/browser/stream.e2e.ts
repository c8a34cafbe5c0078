// The stream, search and detail sheet against the real local service, as a new user would use them.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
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

describe("stream against the local service", () => {
  it("a quick capture goes from waiting to processing to ready without a reload; its reminder becomes a memo", async () => {
    const { token, email } = await signIn(service);
    main = await openMain(service, { token, email });
    const { page } = main;
    await page.evaluate(() => ((window as any).__sameDocument = true));

    // A slow network, so the waiting state is there long enough to be read.
    await page.route("**/api/fragments", async (route) => {
      if (route.request().method() === "POST") await new Promise((r) => setTimeout(r, 1500));
      await route.continue();
    });

    const line = "明天下午三点给老王打电话，讨论装修预算";
    const field = page.getByLabel("快速记录");
    await field.fill(line);
    await field.press("Enter");
    await expect.poll(() => field.inputValue(), poll).toBe("");

    const top = boardCards(page).first();
    await expect.poll(() => textOf(top), poll).toContain(line);
    await expect.poll(() => textOf(top.getByTestId("state-label")), poll).toBe("还没送到服务器");
    await expect.poll(() => textOf(boardCards(page).first().getByTestId("state-label")), poll).toBe("整理中 · 稍后自动更新");
    await expect.poll(() => textOf(boardCards(page).first().getByTestId("state-label")), poll).toBe("已就绪");
    expect(await boardCards(page).count()).toBe(1);
    expect(await page.evaluate(() => (window as any).__sameDocument)).toBe(true);

    // The rule engine found the time expression: the ask banner offers a memo.
    const banner = page.getByRole("group", { name: "备忘提议" });
    await banner.waitFor({ state: "visible", timeout: 15_000 });
    expect(await banner.textContent()).toMatch(/^要(在 .+ 挂个备忘吗|挂起来吗)？/);
    await banner.getByRole("button", { name: "挂起来" }).click();
    await banner.waitFor({ state: "hidden" });
    const memoList = page.getByRole("list", { name: "备忘" });
    await expect.poll(() => memoList.getByRole("listitem").count(), poll).toBe(1);

    await page.reload();
    await expect.poll(() => page.getByRole("list", { name: "备忘" }).getByRole("listitem").count(), poll).toBe(1);
    await page.getByRole("list", { name: "备忘" }).getByRole("button", { name: "完成" }).click();
    await expect.poll(() => page.getByRole("list", { name: "备忘" }).count(), poll).toBe(0);
    await page.reload();
    await expect.poll(() => textOf(boardCards(page).first()), poll).toContain(line);
    await page.waitForTimeout(1000);
    expect(await page.getByRole("list", { name: "备忘" }).count()).toBe(0);
  });

  it("search finds the line by a word of its content and by a tag", async () => {
    const { page } = main!;
    const [stored] = await serviceFragments(service, (await tokenOf(page))!);
    expect(stored.tags.length).toBeGreaterThan(0);
    await page.getByRole("navigation", { name: "导航" }).getByRole("button", { name: "检索" }).click();
    const field = page.getByLabel("搜索", { exact: true });
    for (const query of ["  装修  ", stored.tags[stored.tags.length - 1]]) {
      await field.fill(query);
      await field.press("Enter");
      await page.getByText(new RegExp(`^「${query.trim()}」· 1 条结果 · 本机检索 \\d+ms$`)).waitFor();
      expect(await page.getByRole("region", { name: "搜索结果" }).locator("[data-fragment-id]").count()).toBe(1);
    }
    await field.fill("没有这句话");
    await page.getByRole("button", { name: "搜索", exact: true }).click();
    await page.getByText(/^「没有这句话」· 0 条结果 · 本机检索 \d+ms$/).waitFor();
    await page.getByText("没找到？这句话值得留下来。").waitFor();
  });

  it("the detail sheet applies a category correction and a tag removal at once, and they survive a full pull", async () => {
    const { page } = main!;
    const token = (await tokenOf(page))!;
    const [before] = await serviceFragments(service, token);
    const tag = before.tags[0] as string;

    await page.getByRole("navigation", { name: "导航" }).getByRole("button", { name: "时间流" }).click();
    await boardCards(page).first().click();
    const sheet = page.getByRole("dialog", { name: "碎片详情" });
    await sheet.waitFor();
    await sheet.getByText("它的理解").waitFor();

    await sheet.getByTitle(/点此改类别|点此归类/).click();
    const custom = sheet.getByPlaceholder("自定义…");
    await custom.fill("家里的事");
    await custom.press("Enter");
    await expect.poll(() => textOf(sheet.getByTitle("点此改类别")), poll).toBe("家里的事");
    await sheet.getByText("已记下你的纠正，同类内容以后会判得更准。").waitFor();

    await sheet.getByRole("button", { name: `删掉标签 ${tag}` }).click();
    await expect.poll(() => sheet.getByRole("button", { name: `删掉标签 ${tag}` }).count(), poll).toBe(0);

    const [after] = await serviceFragments(service, token);
    expect(after.category).toBe("家里的事");
    expect(after.tags).not.toContain(tag);

    await sheet.getByRole("button", { name: "关闭" }).click();
    await sheet.waitFor({ state: "hidden" });
    await page.reload();
    await boardCards(page).first().waitFor();
    await boardCards(page).first().click();
    const again = page.getByRole("dialog", { name: "碎片详情" });
    await expect.poll(() => textOf(again.getByTitle("点此改类别")), poll).toBe("家里的事");
    expect(await again.getByRole("button", { name: `删掉标签 ${tag}` }).count()).toBe(0);
  });
});

async function tokenOf(page: MainPage["page"]): Promise<string | null> {
  return page.evaluate(() => localStorage.getItem("zorv.token"));
}
