// The deployment the README describes, run for real on loopback: Debian's nginx with TLS (a
// certificate made here) and the repository's deploy/nginx/mirelle.conf in front of two service
// instances on one PostgreSQL database, with e-mail codes over SMTP and no text-message gateway.
// Chromium opens the site, signs in by e-mail and captures through it, under the pages' own
// security policy; a cross-site text/plain POST is refused.
import { mkdirSync } from "node:fs";
import { request as httpsRequest } from "node:https";
import { createServer as createHttpServer, type Server } from "node:http";
import path from "node:path";
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { launchChromium } from "../support/chromium";
import { freePort, startNginx, type RunningNginx } from "../support/nginx";
import { artifactsDir } from "../support/paths";
import { createDatabase, databaseUrl } from "../support/postgres";
import { startService, testPostgres, type RunningService } from "../support/service";
import { startMailSink, type MailSink } from "./mail-sink";

let nginx: RunningNginx | undefined;
let site = "";
let sitePort = 0;
const instances: RunningService[] = [];
let mail: MailSink;
let browser: Browser;

/** A request to the site over TLS (its certificate is the one made above). */
function siteRequest(method: string, p: string, opts: { headers?: Record<string, string>; body?: string } = {}) {
  return new Promise<{ status: number; headers: Record<string, string | string[] | undefined>; body: string }>((resolve, reject) => {
    const req = httpsRequest(
      { host: "127.0.0.1", port: sitePort, path: p, method, headers: opts.headers, rejectUnauthorized: false },
      (res) => {
        let body = "";
        res.setEncoding("utf8");
        res.on("data", (c) => (body += c));
        res.on("end", () => resolve({ status: res.statusCode ?? 0, headers: res.headers, body }));
      },
    );
    req.on("error", reject);
    req.end(opts.body);
  });
}

beforeAll(async () => {
  mkdirSync(artifactsDir, { recursive: true });
  sitePort = await freePort();
  site = `https://127.0.0.1:${sitePort}`;
  mail = await startMailSink();
  const database = databaseUrl(testPostgres(), createDatabase(testPostgres(), "proxied"));
  const smtp = { ZORV_SMTP_URL: `smtp://127.0.0.1:${mail.port}`, ZORV_SMTP_FROM: "codes@mirelle.test" };
  for (let i = 0; i < 2; i++)
    instances.push(
      await startService({ database, env: smtp, args: ["--public-origin", site, "--trusted-proxy", "127.0.0.1", "--threads", "256", "--connections-per-address", "256"] }),
    );
  nginx = await startNginx(sitePort, instances.map((s) => s.port));
  browser = await launchChromium();
}, 120_000);
afterAll(async () => {
  await browser?.close();
  await nginx?.stop();
  for (const s of instances) await s.stop();
  await mail?.stop();
});

async function openSite(): Promise<{ page: Page; violations: string[] }> {
  const context = await browser.newContext({ ignoreHTTPSErrors: true, viewport: { width: 1280, height: 800 }, locale: "zh-CN" });
  const page = await context.newPage();
  const violations: string[] = [];
  page.on("console", (m) => /Content Security Policy/i.test(m.text()) && violations.push(m.text()));
  page.on("pageerror", (e) => violations.push(`page error: ${e.message}`));
  await page.exposeFunction("__reportViolation", (v: string) => violations.push(v));
  await page.addInitScript(() =>
    document.addEventListener("securitypolicyviolation", (e) =>
      (window as unknown as { __reportViolation: (v: string) => void }).__reportViolation(`${e.violatedDirective} ${e.blockedURI}`),
    ),
  );
  await page.goto(site);
  return { page, violations };
}

describe("behind nginx with TLS, two instances on PostgreSQL", () => {
  it("Chromium opens on e-mail, signs in with the mailed code and captures, with nothing the pages' policy blocks", async () => {
    const { page, violations } = await openSite();
    const email = `proxied-${Date.now()}@example.test`;
    // No text-message gateway: the page opens on e-mail.
    const emailField = page.getByLabel("邮箱", { exact: true });
    await emailField.waitFor();
    await expect.poll(() => emailField.evaluate((el) => el === document.activeElement)).toBe(true);
    await emailField.fill(email);
    await page.getByRole("button", { name: "邮箱验证码" }).click();
    await expect.poll(() => page.getByText("验证码已发到邮箱").count(), { timeout: 15_000 }).toBe(1);
    await expect.poll(() => mail.codeFor(email), { timeout: 15_000 }).toMatch(/^\d{6}$/);
    await page.getByLabel("密码", { exact: true }).fill(mail.codeFor(email)!);
    await page.getByRole("checkbox").check();
    await page.getByRole("button", { name: "登录", exact: true }).click();
    await page.getByRole("navigation", { name: "导航" }).getByText(email).waitFor({ timeout: 30_000 });

    const token = (await page.evaluate(() => localStorage.getItem("zorv.token")))!;
    const field = page.getByLabel("快速记录");
    const capture = async (line: string) => {
      await field.fill(line);
      await field.press("Enter");
      await expect
        .poll(async () => {
          const list = JSON.parse((await siteRequest("GET", "/api/fragments?limit=50", { headers: { authorization: `Bearer ${token}` } })).body);
          return list.find((f: { content: string }) => f.content === line)?.state;
        }, { timeout: 30_000 })
        .toBe("ready");
    };
    await capture("明天下午三点和李总过一下预算");
    await expect.poll(() => page.getByText("已就绪").count(), { timeout: 15_000 }).toBeGreaterThan(0);
    await page.screenshot({ path: path.join(artifactsDir, "behind-nginx-stream.png") });

    // One instance stops: the site goes on through the other.
    await instances[0].stop();
    await capture("第二条，经另一个实例");
    await instances[0].start();
    expect(violations).toEqual([]);
  });

  it("refuses a cross-site text/plain POST, from a page of another site and sent by hand", async () => {
    // A page of another site posts a login-code request in the one form no preflight guards.
    const evil: Server = createHttpServer((_, res) => {
      res.writeHead(200, { "content-type": "text/html" });
      res.end("<!doctype html><title>elsewhere</title>");
    });
    await new Promise<void>((r) => evil.listen(0, "127.0.0.1", () => r()));
    const evilOrigin = `http://127.0.0.1:${(evil.address() as { port: number }).port}`;
    const victim = `victim-${Date.now()}@example.test`;
    const context = await browser.newContext({ ignoreHTTPSErrors: true });
    try {
      const page = await context.newPage();
      await page.goto(evilOrigin);
      const answered = page.waitForResponse((r) => r.url() === `${site}/api/auth/code`);
      await page.evaluate(
        ([url, target]) =>
          fetch(url, { method: "POST", mode: "no-cors", headers: { "content-type": "text/plain" }, body: JSON.stringify({ kind: "email", target, purpose: "login" }) }),
        [`${site}/api/auth/code`, victim],
      );
      expect((await answered).status()).toBe(403);
    } finally {
      await context.close();
      evil.close();
    }

    const body = JSON.stringify({ kind: "email", target: victim, purpose: "login" });
    const foreign = await siteRequest("POST", "/api/auth/code", { headers: { origin: evilOrigin, "content-type": "text/plain" }, body });
    expect(foreign.status, foreign.body).toBe(403);
    // Even with the Origin taken off on the way, a body that is not declared JSON is not read.
    const bare = await siteRequest("POST", "/api/auth/code", { headers: { "content-type": "text/plain" }, body });
    expect(bare.status, bare.body).toBe(415);
    expect(JSON.parse(bare.body)).toEqual({ error: "请求内容应为 JSON（content-type: application/json）" });
    await new Promise((r) => setTimeout(r, 500));
    expect(mail.codeFor(victim)).toBeUndefined();

    // The site's own origin, declared JSON: the same request is taken.
    const own = await siteRequest("POST", "/api/auth/code", { headers: { origin: site, "content-type": "application/json" }, body });
    expect(own.status).toBe(200);
  });

  it("sends the security headers on pages and answers", async () => {
    const pageAnswer = await siteRequest("GET", "/");
    expect(pageAnswer.status).toBe(200);
    expect(pageAnswer.headers["content-security-policy"]).toContain("default-src 'self'");
    expect(pageAnswer.headers["content-security-policy"]).toContain("frame-ancestors 'none'");
    const api = await siteRequest("GET", "/api/health");
    for (const a of [pageAnswer, api]) {
      expect(a.headers["x-content-type-options"]).toBe("nosniff");
      expect(a.headers["x-frame-options"]).toBe("DENY");
      expect(a.headers["strict-transport-security"]).toMatch(/max-age=\d+/);
    }
    expect(api.headers["content-security-policy"]).toBe("default-src 'none'; frame-ancestors 'none'");
  });
});
