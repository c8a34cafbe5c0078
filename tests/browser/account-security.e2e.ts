// The Account page for someone signed in with a password, in real Chromium against the real
// service: changing the password asks for the current one and a proof of identity, a wrong
// current password is said in the sheet, and the Verify sheet can send its code to the e-mail
// instead of the phone. Screenshots by day and by night.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { latestCode } from "../support/service";
import { call, codeLogin, proveIdentity } from "../service/http";
import { accountSuite, openAccount, shot, sidebar, toast } from "./accountPage";

const DAY = new Date("2026-12-15T03:00:00.000Z");
const NIGHT = new Date("2026-12-15T15:00:00.000Z");

const suite = accountSuite();
const codeLines = () => suite.codeLines();

async function newCode(target: string, purpose: string, since: number): Promise<string> {
  let code = "";
  await expect.poll(() => {
    code = codeLines().slice(since).filter(([, p, to]) => p === purpose && to === target).at(-1)?.[3] ?? "";
    return code;
  }, { timeout: 20_000 }).not.toBe("");
  return code;
}

/** An account with an e-mail, a phone and a password, signed in with the password in a fresh page. */
async function passwordSignedIn(name: string, at: Date) {
  const email = `pw-${name}-${Date.now()}@example.com`;
  const phone = "136" + String(Date.now()).slice(-8);
  const password = "老歌 慢慢 2027";
  const token = await codeLogin(suite.service, email);
  await proveIdentity(suite.service, token, email);
  await call(suite.service, "POST", "/api/auth/code", { token, body: { kind: "phone", target: phone, purpose: "bind" } });
  expect((await call(suite.service, "POST", "/api/me/bind", { token, body: { kind: "phone", target: phone, code: latestCode(suite.service.dataDir, phone) } })).status).toBe(200);
  expect((await call(suite.service, "POST", "/api/me/password", { token, body: { password } })).status).toBe(200);

  const page = await suite.newPage({ timezoneId: "Asia/Shanghai" });
  await page.clock.setFixedTime(at);
  await page.goto(suite.service.url);
  await page.getByRole("button", { name: "老用户 · 邮箱密码登录" }).click();
  await page.getByLabel("邮箱", { exact: true }).fill(email);
  await page.getByLabel("密码", { exact: true }).fill(password);
  await page.getByRole("button", { name: "登录", exact: true }).click();
  await page.getByRole("dialog").or(sidebar(page)).first().waitFor();
  return { page, email, phone, password };
}

async function typeInto(page: Page, group: string, code: string) {
  await page.getByRole("group", { name: group }).getByRole("textbox").first().click();
  await page.keyboard.type(code);
}

describe("a password change after a password login", () => {
  it.each([
    ["day", DAY],
    ["night", NIGHT],
  ])("asks for the current password and a proof, and says a wrong one in the sheet (%s)", async (name, at) => {
    const { page, email, password } = await passwordSignedIn(name, at);
    const account = await openAccount(page);
    await account.getByRole("button", { name: "修改", exact: true }).click();
    const sheet = page.getByRole("dialog", { name: "修改密码" });
    await sheet.getByLabel("当前密码").fill("不是这个密码");
    await sheet.getByLabel("新密码").fill("新的 一年 2028");
    await page.waitForTimeout(400); // the sheet's fade-in
    await shot(page, `account-password-current-${name}.png`);

    // A wrong current password is said at once, in the sheet.
    await sheet.getByRole("button", { name: "确认" }).click();
    await sheet.getByText("当前密码不对").waitFor();
    await shot(page, `account-password-wrong-${name}.png`);

    // The right one, but no proof yet: the Verify sheet opens on the phone; the user has the code
    // sent to the e-mail instead, and the change then runs again by itself.
    await sheet.getByLabel("当前密码").fill(password);
    const seen = codeLines().length;
    await sheet.getByRole("button", { name: "确认" }).click();
    const verify = page.getByRole("dialog", { name: "验证一下是你本人" });
    await verify.waitFor();
    await verify.getByRole("button", { name: /^收不到？改发到 / }).click();
    await verify.getByText(/^验证码会发到 pw\*\*\*@example\.com。$/).waitFor();
    await typeInto(page, "身份验证码", await newCode(email, "verify", seen));
    await page.waitForTimeout(300);
    await shot(page, `account-verify-switched-${name}.png`);
    await verify.getByRole("button", { name: "确认" }).click();
    await expect.poll(() => toast(page).textContent()).toBe("密码已更新");
    expect(await page.getByRole("dialog").count()).toBe(0);
    const login = await call(suite.service, "POST", "/api/auth/login", { body: { email, password: "新的 一年 2028", deviceId: "x", deviceName: "Web" } });
    expect(login.status).toBe(200);
  });
});
