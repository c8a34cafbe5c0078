// A new user's way in, in real Chromium against the real local service: e-mail code with the
// bind-phone prompt, sign out, password login, a wrong code, phone code login, the version line,
// and the captcha slot with a stand-in for the vendor script.
import { mkdirSync, readFileSync } from "node:fs";
import path from "node:path";
import type { Browser, BrowserContext, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { launchChromium } from "../support/chromium";
import { artifactsDir } from "../support/paths";
import { latestCode, signIn, startService, type RunningService } from "../support/service";

const DAY = new Date("2026-12-15T10:30:00Z");
const NIGHT = new Date("2026-12-15T22:10:00Z");
const OLD_STAMP = "1999-01-01 00:00";

let service: RunningService;
let browser: Browser;
const contexts: BrowserContext[] = [];
let pageErrors: string[] = [];

beforeAll(async () => {
  mkdirSync(artifactsDir, { recursive: true });
  service = await startService({ env: { ZORV_CLIENT_BUILT_AT: OLD_STAMP } });
  browser = await launchChromium();
});
afterAll(async () => {
  await browser?.close();
  await service?.stop();
});
afterEach(async () => {
  await Promise.all(contexts.splice(0).map((c) => c.close()));
  expect(pageErrors).toEqual([]);
  pageErrors = [];
});

async function openApp(url: string, opts: { width?: number; height?: number; at?: Date } = {}): Promise<Page> {
  const context = await browser.newContext({
    viewport: { width: opts.width ?? 1280, height: opts.height ?? 800 },
    timezoneId: "UTC",
    locale: "zh-CN",
  });
  contexts.push(context);
  const page = await context.newPage();
  page.on("pageerror", (e) => pageErrors.push(e.message));
  await page.clock.setFixedTime(opts.at ?? DAY);
  await page.goto(url);
  return page;
}

const shot = (page: Page, name: string, fullPage = false) => page.screenshot({ path: path.join(artifactsDir, name), fullPage });
const uniquePhone = () => "139" + String(Date.now()).slice(-8);
const uniqueEmail = (tag: string) => `${tag}-${Date.now()}@example.com`;
const toast = (page: Page) => page.locator(".zorv-toast");
const sidebar = (page: Page) => page.getByRole("navigation", { name: "导航" });
const token = (page: Page) => page.evaluate(() => localStorage.getItem("zorv.token"));

async function api(method: string, p: string, bearer: string, body?: unknown) {
  const res = await fetch(service.url + p, {
    method,
    headers: { "content-type": "application/json", authorization: `Bearer ${bearer}` },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return { status: res.status, body: await res.json() };
}

async function requestEmailCode(page: Page, email: string) {
  await page.getByRole("button", { name: "老用户 · 邮箱密码登录" }).click();
  await page.getByLabel("邮箱", { exact: true }).fill(email);
  await page.getByRole("button", { name: "邮箱验证码" }).click();
  await expect.poll(() => page.getByText("验证码已发到邮箱").count()).toBe(1);
}

const codeLines = () => readFileSync(path.join(service.dataDir, "codes.log"), "utf8").trim().split("\n").map((l) => l.split("\t"));

/** The first code of `purpose` for `target` issued after line `since` of the code file. */
async function codeAfter(target: string, purpose: string, since: number): Promise<string> {
  let code = "";
  await expect.poll(() => {
    code = codeLines().slice(since).find(([, p, to]) => p === purpose && to === target)?.[3] ?? "";
    return code;
  }, { timeout: 20_000 }).not.toBe("");
  return code;
}

/** An account with an e-mail and a password (set through the API after a proof), no phone. */
async function accountWithPassword(tag: string, password: string) {
  const { token: apiToken, email } = await signIn(service, uniqueEmail(tag));
  // Setting a password wants a fresh proof of the identity first.
  expect((await api("POST", "/api/auth/code", apiToken, { kind: "email", target: email, purpose: "verify" })).status).toBe(200);
  const code = latestCode(service.dataDir, email);
  expect((await api("POST", "/api/me/verify", apiToken, { kind: "email", target: email, code })).status).toBe(200);
  expect((await api("POST", "/api/me/password", apiToken, { password })).status).toBe(200);
  return email;
}

describe("login", () => {
  it("a new user signs in by e-mail code and binds a phone when asked", async () => {
    const page = await openApp(service.url);
    const login = page.getByRole("region", { name: "登录" });
    await login.waitFor();
    await shot(page, "login-wide.png");
    await page.setViewportSize({ width: 820, height: 1100 });
    await shot(page, "login-stacked.png", true);
    const brandBelowCard = await page.evaluate(() => {
      const card = document.querySelector('[aria-label="登录"]')!.getBoundingClientRect();
      const brand = document.querySelector('[aria-label="Mirelle"]')!.getBoundingClientRect();
      return brand.top >= card.bottom;
    });
    expect(brandBelowCard).toBe(true);
    await page.setViewportSize({ width: 1280, height: 800 });

    const email = uniqueEmail("new");
    await requestEmailCode(page, email);
    await page.getByLabel("密码", { exact: true }).fill(latestCode(service.dataDir, email));
    await page.getByRole("checkbox").check();
    await page.getByRole("button", { name: "登录", exact: true }).click();

    const prompt = page.getByRole("dialog", { name: "绑一下手机号" });
    await prompt.waitFor();
    const phone = uniquePhone();
    await prompt.getByLabel("手机号", { exact: true }).pressSequentially(phone);
    expect(await prompt.getByLabel("手机号", { exact: true }).inputValue()).toBe(`${phone.slice(0, 3)} ${phone.slice(3, 7)} ${phone.slice(7)}`);
    await prompt.getByRole("button", { name: "获取验证码" }).click();
    await prompt.getByRole("button", { name: /^重发（\d+s）$/ }).waitFor();
    await prompt.getByLabel("短信验证码", { exact: true }).fill(latestCode(service.dataDir, phone));
    await prompt.getByRole("button", { name: "绑定" }).click();
    // Read in one go: the prompt either closes or shows the service's refusal in its error line.
    const outcome = () =>
      page.evaluate(() => {
        const dialog = document.querySelector('[role="dialog"]');
        return dialog ? (dialog.querySelector(".zorv-bind-error")?.textContent ?? "") : "closed";
      });
    await expect.poll(outcome).not.toBe("");
    expect(await outcome()).toBe("closed");
    await expect.poll(() => toast(page).textContent()).toBe(`已绑定 ${phone.slice(0, 3)}****${phone.slice(-4)}，下次可以手机号登录`);
    await sidebar(page).waitFor();
    expect(await sidebar(page).getByText(email).count()).toBe(1);
    const me = await api("GET", "/api/me", (await token(page))!);
    expect(me.body.idents.map((i: { kind: string }) => i.kind).sort()).toEqual(["email", "phone"]);
  });

  it("an existing user signs in with a password, needing no agreement, and may skip binding", async () => {
    const email = await accountWithPassword("pw", "correct horse 9");

    const page = await openApp(service.url);
    await page.getByRole("button", { name: "老用户 · 邮箱密码登录" }).click();
    await page.getByLabel("邮箱", { exact: true }).fill(email);
    await page.getByLabel("密码", { exact: true }).fill("correct horse 9");
    await page.getByRole("button", { name: "登录", exact: true }).click();
    const prompt = page.getByRole("dialog", { name: "绑一下手机号" });
    await prompt.waitFor();
    await prompt.getByRole("button", { name: "稍后再说" }).click();
    await expect.poll(() => toast(page).textContent()).toBe("好的，下次登录再提醒");
    await sidebar(page).getByText(email).waitFor();
    expect(await token(page)).toBeTruthy();
    await page.getByRole("region", { name: "时间流" }).waitFor();
    await shot(page, "shell-day.png");
  });

  it("a user signed in with a password binds a phone from the prompt after a code to the e-mail", async () => {
    const email = await accountWithPassword("pwbind", "correct horse 9");
    const page = await openApp(service.url);
    await page.getByRole("button", { name: "老用户 · 邮箱密码登录" }).click();
    await page.getByLabel("邮箱", { exact: true }).fill(email);
    await page.getByLabel("密码", { exact: true }).fill("correct horse 9");
    await page.getByRole("button", { name: "登录", exact: true }).click();
    const prompt = page.getByRole("dialog", { name: "绑一下手机号" });
    await prompt.waitFor();
    const phone = uniquePhone();
    const since = codeLines().length;
    await prompt.getByLabel("手机号", { exact: true }).pressSequentially(phone);
    await prompt.getByRole("button", { name: "获取验证码" }).click();
    await prompt.getByLabel("短信验证码", { exact: true }).fill(await codeAfter(phone, "bind", since));
    await prompt.getByRole("button", { name: "绑定" }).click();

    await prompt.getByText(/^为了账号安全，先验证一下是你本人。验证码会发到 .+。$/).waitFor();
    await shot(page, "login-bind-proof.png");
    await prompt.getByRole("group", { name: "身份验证码" }).getByRole("textbox").first().click();
    await page.keyboard.type(await codeAfter(email, "verify", since));
    await prompt.getByRole("button", { name: "确认" }).click();
    await expect.poll(() => toast(page).textContent()).toBe(`已绑定 ${phone.slice(0, 3)}****${phone.slice(-4)}，下次可以手机号登录`);
    await sidebar(page).waitFor();
    const me = await api("GET", "/api/me", (await token(page))!);
    expect(me.body.idents.map((i: { value: string }) => i.value).sort()).toEqual([phone, email].sort());
    // The proof came first, so the owner was not told of a refused bind.
    expect(codeLines().slice(since).filter(([, p, to, words]) => p === "notice" && to === email && words.includes("拦下"))).toEqual([]);
  });

  it("a wrong code shows the service's own error text and keeps the user on the form", async () => {
    const page = await openApp(service.url);
    const email = uniqueEmail("wrong");
    await requestEmailCode(page, email);
    const wrong = latestCode(service.dataDir, email) === "000000" ? "000001" : "000000";
    await page.getByLabel("密码", { exact: true }).fill(wrong);
    await page.getByRole("checkbox").check();
    const answer = page.waitForResponse((r) => r.url().endsWith("/api/auth/login-code"));
    await page.getByRole("button", { name: "登录", exact: true }).click();
    const res = await answer;
    expect(res.status()).toBeGreaterThanOrEqual(400);
    const serviceText: string = (await res.json()).error;
    expect(serviceText).toBeTruthy();
    await expect.poll(() => toast(page).textContent()).toBe(serviceText.slice(0, 80));
    await page.getByRole("region", { name: "老用户邮箱登录" }).waitFor();
    expect(await token(page)).toBeNull();
  });

  it("a phone code login creates a new account and goes straight in; sign out returns to the Login page", async () => {
    const page = await openApp(service.url, { at: NIGHT });
    const phone = uniquePhone();
    const field = page.getByLabel("手机号", { exact: true });
    await field.pressSequentially(`${phone.slice(0, 3)}-${phone.slice(3, 7)}-${phone.slice(7)}9`);
    expect(await field.inputValue()).toBe(`${phone.slice(0, 3)} ${phone.slice(3, 7)} ${phone.slice(7)}`);
    await page.getByRole("button", { name: "获取验证码" }).click();
    await page.getByRole("button", { name: /^重发（\d+s）$/ }).waitFor();
    await page.getByLabel("短信验证码", { exact: true }).fill(latestCode(service.dataDir, phone));
    await page.getByRole("checkbox").check();
    await page.getByRole("button", { name: "登录", exact: true }).click();

    await sidebar(page).getByText(`+86${phone}`).waitFor();
    expect(await page.getByRole("dialog").count()).toBe(0);
    expect(await page.evaluate(() => document.documentElement.getAttribute("data-sky"))).toBe("night");
    await page.getByRole("region", { name: "时间流" }).waitFor();
    await shot(page, "shell-night.png");
    const me = await api("GET", "/api/me", (await token(page))!);
    expect(me.body.idents).toEqual([expect.objectContaining({ kind: "phone" })]);

    await sidebar(page).getByRole("button", { name: "退出登录" }).click();
    await page.getByRole("region", { name: "登录" }).waitFor();
    expect(await token(page)).toBeNull();
    expect(await page.evaluate(() => localStorage.getItem("zorv.email"))).toBeNull();
  });
});

describe("motion", () => {
  it("the brand card's birds fly, and hold still when the system asks for reduced motion", async () => {
    const animations = async (reducedMotion: "reduce" | "no-preference") => {
      const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, reducedMotion });
      contexts.push(context);
      const page = await context.newPage();
      await page.goto(service.url);
      await page.getByRole("region", { name: "Mirelle" }).waitFor();
      return page.evaluate(() =>
        [".zorv-bird-wing", ".zorv-bird-small", ".zorv-bird-body"].map((sel) => getComputedStyle(document.querySelector(sel)!).animationName),
      );
    };
    expect(await animations("no-preference")).toEqual(["zorv-flap", "zorv-drift", "zorv-glide"]);
    expect(await animations("reduce")).toEqual(["none", "none", "none"]);
  });
});

describe("version line", () => {
  async function signedInPage(url: string, svc: RunningService) {
    const { token: t } = await signIn(svc, uniqueEmail("ver"));
    const page = await openApp(url);
    await page.evaluate((value) => localStorage.setItem("zorv.token", value), t);
    await page.reload();
    const line = sidebar(page).locator(".zorv-version");
    await line.waitFor({ timeout: 30_000 });
    await expect.poll(() => line.getAttribute("data-check"), { timeout: 30_000 }).not.toBe("pending");
    return (await line.textContent())!;
  }

  it("says '· 有新版本' for another stamp, '· 最新' for the same, and nothing more with the service down", async () => {
    const older = await signedInPage(service.url, service);
    const m = /^v0\.6\.4 · (\d{4}-\d{2}-\d{2} \d{2}:\d{2}) · 有新版本$/.exec(older);
    expect(m, older).not.toBeNull();
    const stamp = m![1];

    const same = await startService({ env: { ZORV_CLIENT_BUILT_AT: stamp } });
    try {
      expect(await signedInPage(same.url, same)).toBe(`v0.6.4 · ${stamp} · 最新`);
    } finally {
      await same.stop();
    }

    // Served by one service, talking to a port where nothing listens.
    const down = await startService();
    await down.stop();
    const page = await openApp(service.url);
    await page.addInitScript((url) => {
      (window as unknown as { __ZORV_CONFIG__: unknown }).__ZORV_CONFIG__ = { serviceUrl: url };
      localStorage.setItem("zorv.token", "stale-token");
    }, down.url);
    await page.reload();
    const line = sidebar(page).locator(".zorv-version");
    await line.waitFor({ timeout: 30_000 });
    await expect.poll(() => line.getAttribute("data-check"), { timeout: 30_000 }).toBe("failed");
    expect(await line.textContent()).toBe(`v0.6.4 · ${stamp} `);
  });
});

describe("captcha", () => {
  // Stands in for the vendor script: passes the challenge at once.
  const FAKE_VENDOR = `window.TencentCaptcha = function (appId, cb) {
    this.show = function () { window.__captchaShown = (window.__captchaShown || []).concat(appId);
      setTimeout(function () { cb({ ret: 0, ticket: "t-" + Date.now(), randstr: "r" }); }, 50); };
  };`;

  it("loads the vendor script on first need and asks again for each code request", async () => {
    const guarded = await startService({ env: { ZORV_CAPTCHA_APP_ID: "app-test" } });
    try {
      const scriptUrl = `${guarded.url}/vendor/captcha.js`;
      const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
      contexts.push(context);
      const page = await context.newPage();
      page.on("pageerror", (e) => pageErrors.push(e.message));
      let loads = 0;
      await page.route(scriptUrl, (route) => {
        loads++;
        return route.fulfill({ contentType: "application/javascript", body: FAKE_VENDOR });
      });
      await page.addInitScript((url) => {
        (window as unknown as { __ZORV_CONFIG__: unknown }).__ZORV_CONFIG__ = { captchaScriptUrl: url };
      }, scriptUrl);
      await page.goto(guarded.url);
      const slot = page.getByRole("button", { name: "完成安全验证" });
      await slot.waitFor();
      expect(loads).toBe(0);

      const phone = uniquePhone();
      await page.getByLabel("手机号", { exact: true }).fill(phone);
      await page.getByRole("button", { name: "获取验证码" }).click();
      await page.getByText("已通过 · 可以获取短信验证码").waitFor();
      const sent = page.waitForRequest((r) => r.url().endsWith("/api/auth/code"));
      await page.getByRole("button", { name: "获取验证码" }).click();
      expect((await sent).postDataJSON()).toMatchObject({ kind: "phone", target: phone, purpose: "login", randstr: "r" });
      await slot.waitFor();

      await page.getByLabel("短信验证码", { exact: true }).fill(latestCode(guarded.dataDir, phone));
      await page.getByRole("checkbox").check();
      await page.getByRole("button", { name: "登录", exact: true }).click();
      await page.getByText("已通过 · 可以获取短信验证码").waitFor();
      await page.getByRole("button", { name: "登录", exact: true }).click();
      await sidebar(page).getByText(`+86${phone}`).waitFor();
      expect(loads).toBe(1);
      expect(await page.evaluate(() => (window as unknown as { __captchaShown: string[] }).__captchaShown)).toEqual([
        "app-test",
        "app-test",
      ]);
    } finally {
      await guarded.stop();
    }
  });
});
