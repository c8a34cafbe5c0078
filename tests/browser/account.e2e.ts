// The Settings view and the Account page in real Chromium against the real local service, tried
// as a new user would: phone sign-in, a password and an e-mail that work in a fresh browser, a
// second device signed out from the first, a guarded change behind the Verify sheet, exports that
// hold every capture, and a deletion that a new sign-in within the grace period takes back.
// The large export and the looks are in account-export.e2e.ts.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { latestCode } from "../support/service";
import { accountPage, accountSuite, api as callApi, download, loginCard, openAccount, openSettings, outbox, sidebar, stored, toast } from "./accountPage";

const PASSWORD = "晚风 吹过 2026";

const suite = accountSuite();

async function newPage(): Promise<Page> {
  const page = await suite.newPage();
  await page.goto(suite.service.url);
  return page;
}

const codeLines = () => suite.codeLines();

/** Runs `act` and types the code it made the suite.service write for `target` into the six boxes. */
async function withNewCode(page: Page, group: string, target: string, purpose: string, act: () => Promise<void>) {
  const seen = codeLines().length;
  await act();
  let code = "";
  await expect.poll(() => {
    const fresh = codeLines().slice(seen).filter(([, p, to]) => p === purpose && to === target);
    code = fresh.at(-1)?.[3] ?? "";
    return code;
  }, { timeout: 20_000 }).not.toBe("");
  await page.getByRole("group", { name: group }).getByRole("textbox").first().click();
  await page.keyboard.type(code);
}

async function signInByPhone(page: Page, phone: string) {
  await page.getByLabel("手机号", { exact: true }).fill(phone);
  await page.getByRole("button", { name: "获取验证码" }).click();
  await page.getByRole("button", { name: /^重发（\d+s）$/ }).waitFor();
  await page.getByLabel("短信验证码", { exact: true }).fill(latestCode(suite.service.dataDir, phone));
  await page.getByRole("checkbox").check();
  await page.getByRole("button", { name: "登录", exact: true }).click();
  await sidebar(page).waitFor();
}

async function signInByPassword(page: Page, email: string) {
  await page.getByRole("button", { name: "老用户 · 邮箱密码登录" }).click();
  await page.getByLabel("邮箱", { exact: true }).fill(email);
  await page.getByLabel("密码", { exact: true }).fill(PASSWORD);
  await page.getByRole("button", { name: "登录", exact: true }).click();
  await sidebar(page).waitFor();
}

async function capture(page: Page, line: string) {
  await page.evaluate((text) => window.dispatchEvent(new CustomEvent("zorv:capture", { detail: text })), line);
}

describe("an account the user controls", () => {
  const phone = "137" + String(Date.now()).slice(-8);
  const email = `owner-${Date.now()}@example.com`;
  const lines = ["周五前把报告交给王老师", "买《百年孤独》送给小李", "想法：「慢下来」也是一种进度"];
  let first: Page;

  it("signs in by phone, sets a password behind the Verify sheet, binds an e-mail, and both work in a fresh browser", async () => {
    first = await newPage();
    await signInByPhone(first, phone);
    for (const line of lines) await capture(first, line);
    await expect.poll(async () => (await outbox(first)).length, { timeout: 30_000 }).toBe(0);

    const settings = await openSettings(first);
    await expect.poll(() => settings.locator(".zorv-sync-text").textContent()).toMatch(/^上次同步：/);
    expect(await settings.getByText(`+86${phone}`).count()).toBe(1);
    const account = await openAccount(first);
    expect(await account.getByText("还没设置").count()).toBe(1);

    // The password is a guarded change: the service asks for proof, the code goes to the phone,
    // and once it is accepted the change happens without pressing anything again.
    await account.getByRole("button", { name: "设置", exact: true }).click();
    await first.getByLabel("新密码").fill(PASSWORD);
    const verify = first.getByRole("dialog", { name: "验证一下是你本人" });
    await withNewCode(first, "身份验证码", phone, "verify", async () => {
      await first.getByRole("dialog", { name: "设置密码" }).getByRole("button", { name: "确认" }).click();
      await verify.waitFor();
    });
    expect(await verify.getByText(`验证码会发到 ${phone.slice(0, 3)}****${phone.slice(-4)}。`).count()).toBe(1);
    await verify.getByRole("button", { name: "确认" }).click();
    await expect.poll(() => toast(first).textContent()).toBe("密码已更新");
    expect(await first.getByRole("dialog").count()).toBe(0);
    await account.getByText("已设置", { exact: true }).waitFor();

    await account.getByRole("button", { name: "绑定邮箱" }).click();
    const bind = first.getByRole("dialog", { name: "绑定邮箱" });
    await bind.getByLabel("邮箱", { exact: true }).fill(email);
    await withNewCode(first, "绑定邮箱的验证码", email, "bind", async () => {
      await bind.getByRole("button", { name: "获取验证码" }).click();
      await bind.getByRole("button", { name: /^\d+ 秒后重发$/ }).waitFor();
    });
    await bind.getByRole("button", { name: "确认绑定" }).click();
    await expect.poll(() => toast(first).textContent()).toBe("已绑定邮箱");
    await account.getByText(/ · 已设密码$/).waitFor();
    expect(await account.getByRole("button", { name: "解绑手机号" }).isEnabled()).toBe(true);

    const fresh = await newPage();
    await signInByPassword(fresh, email);
    expect(await sidebar(fresh).getByText(email).count()).toBe(1);
    await fresh.context().close();
  });

  it("shows a second browser as a second device; 退出其他所有设备 sends it to the Login page with its Outbox intact", async () => {
    const second = await newPage();
    await signInByPassword(second, email);

    await accountPage(first).getByRole("button", { name: "← 返回" }).click();
    const account = await openAccount(first);
    const devices = account.getByRole("region", { name: "登录设备" });
    // This browser, the fresh one of the previous step (closing a browser signs nothing out), the second.
    await expect.poll(() => devices.getByRole("listitem").count()).toBe(3);
    expect(await devices.getByText("这台设备").count()).toBe(1);
    expect(await devices.getByRole("listitem").filter({ hasText: "Web" }).count()).toBe(3);

    await devices.getByRole("button", { name: "退出其他所有设备" }).click();
    await expect.poll(() => toast(first).textContent()).toBe("其他设备都已退出");
    await expect.poll(() => devices.getByRole("listitem").count()).toBe(1);

    // The signed-out browser keeps capturing; the service refuses it, the lines stay queued.
    const queued = ["被退出后记下的第一句", "被退出后记下的第二句"];
    for (const line of queued) await capture(second, line);
    await expect.poll(async () => (await outbox(second)).map((i) => i.content)).toEqual(queued);
    await second.evaluate(() => window.dispatchEvent(new Event("zorv:sync-now")));
    await loginCard(second).waitFor({ timeout: 30_000 });
    expect(await stored(second, "zorv.token")).toBeNull();
    expect((await outbox(second)).map((i) => i.content)).toEqual(queued);

    // Signing in again delivers what waited.
    await signInByPassword(second, email);
    await expect.poll(async () => (await outbox(second)).length, { timeout: 30_000 }).toBe(0);
    const all = await callApi(suite.service, "GET", "/api/fragments?limit=2000", (await stored(second, "zorv.token"))!);
    expect(all.body.map((f: { content: string }) => f.content)).toEqual(expect.arrayContaining(queued));
    lines.push(...queued);
  });

  it("exports Markdown and JSON files that hold every capture, and copies all", async () => {
    const md = await download(first, "Markdown");
    expect(md.name).toMatch(/^mirelle-\d{4}-\d{2}-\d{2}\.md$/);
    await expect.poll(() => toast(first).textContent()).toBe(`已生成 ${md.name}`);
    for (const line of lines) expect(md.text).toContain(`- ${line}`);
    const json = await download(first, "JSON");
    expect(json.name).toMatch(/^mirelle-\d{4}-\d{2}-\d{2}\.json$/);
    const doc = JSON.parse(json.text);
    expect(doc.fragments.map((f: { content: string }) => f.content).sort()).toEqual([...lines].sort());

    await first.context().grantPermissions(["clipboard-read", "clipboard-write"], { origin: suite.service.url });
    await accountPage(first).getByRole("button", { name: "复制全部" }).click();
    await expect.poll(() => toast(first).textContent()).toBe("已复制全部碎片（Markdown）");
    const copied = await first.evaluate(() => navigator.clipboard.readText());
    expect(copied).toBe(md.text);
  });

  it("logs out on deletion; signing in again within the grace period cancels it with the data intact", async () => {
    const before = (await callApi(suite.service, "GET", "/api/me", (await stored(first, "zorv.token"))!)).body;
    const account = accountPage(first);
    await account.getByRole("button", { name: "了解注销会发生什么" }).click();
    await account.getByRole("button", { name: "我想好了，注销" }).click();
    await expect.poll(() => toast(first).textContent()).toBe("已提交注销，7 天内再登录就能撤销");
    await loginCard(first).waitFor({ timeout: 30_000 });
    expect(await stored(first, "zorv.token")).toBeNull();

    await signInByPhone(first, phone);
    const after = (await callApi(suite.service, "GET", "/api/me", (await stored(first, "zorv.token"))!)).body;
    expect(after.userId).toBe(before.userId);
    expect(after.fragmentCount).toBe(lines.length);
    const reopened = await openAccount(first);
    await reopened.getByText(`${lines.length} 条碎片，连同主题和备忘`).waitFor();
    // Still the same account to the service: no deletion pending, the data is there.
    const all = await callApi(suite.service, "GET", "/api/fragments?limit=2000", (await stored(first, "zorv.token"))!);
    expect(all.body.map((f: { content: string }) => f.content).sort()).toEqual([...lines].sort());
  });
});
