// Login codes that leave the machine: e-mail through a real SMTP server (aiosmtpd) and text
// messages through an HTTP gateway sink, both on loopback. A code arrives only where it was sent:
// never on the console, never in the data directory. The request answers once its code is queued;
// a delivery that fails is logged for whoever runs the service, never with the code.
import { execFileSync, spawn, type ChildProcess } from "node:child_process";
import { chmodSync, existsSync, mkdtempSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { createServer as createHttpServer, type IncomingHttpHeaders, type Server } from "node:http";
import { createServer as createNetServer } from "node:net";
import { tmpdir } from "node:os";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { repoRoot, serviceBinary } from "../support/paths";
import { startService, type RunningService } from "../support/service";
import { call } from "./http";

const SMTP_USER = "codes-sender";
const SMTP_PASSWORD = "test-only-password";
const GATEWAY_AUTH = "Authorization: Bearer test-gateway-token";

function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const s = createNetServer();
    s.once("error", reject);
    s.listen(0, "127.0.0.1", () => {
      const port = (s.address() as { port: number }).port;
      s.close(() => resolve(port));
    });
  });
}

async function waitUntil<T>(what: string, probe: () => T | undefined, limitMs = 20_000): Promise<T> {
  const end = Date.now() + limitMs;
  for (;;) {
    const v = probe();
    if (v !== undefined) return v;
    if (Date.now() > end) throw new Error(`gave up waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

interface SmtpSink {
  port: number;
  messages: { to: string[]; tls: boolean; raw: string }[];
  stop(): Promise<void>;
}

/** aiosmtpd on 127.0.0.1 (Debian's python3-aiosmtpd, hence the system interpreter). */
async function startSmtpSink(login?: { user: string; password: string }, tls?: { cert: string; key: string }): Promise<SmtpSink> {
  const port = await freePort();
  const args = [path.join(repoRoot, "tests/service/smtp_sink.py"), "--port", String(port)];
  if (login) args.push("--user", login.user, "--password", login.password);
  if (tls) args.push("--cert", tls.cert, "--key", tls.key);
  const proc: ChildProcess = spawn("/usr/bin/python3", args, { stdio: ["pipe", "pipe", "pipe"] });
  const messages: SmtpSink["messages"] = [];
  let out = "";
  let err = "";
  let ready = false;
  proc.stderr!.on("data", (c: Buffer) => (err += c.toString()));
  proc.stdout!.on("data", (c: Buffer) => {
    out += c.toString();
    let nl: number;
    while ((nl = out.indexOf("\n")) >= 0) {
      const line = out.slice(0, nl);
      out = out.slice(nl + 1);
      if (line.startsWith("ready ")) ready = true;
      else if (line.startsWith("{")) {
        const m = JSON.parse(line);
        messages.push({ to: m.to, tls: m.tls, raw: Buffer.from(m.data, "base64").toString("latin1") });
      }
    }
  });
  await waitUntil(`the SMTP sink (${err})`, () => (ready ? true : proc.exitCode !== null ? (() => { throw new Error(err); })() : undefined));
  return {
    port,
    messages,
    stop: () =>
      new Promise((resolve) => {
        if (proc.exitCode !== null) return resolve();
        const force = setTimeout(() => proc.kill("SIGKILL"), 5_000);
        proc.once("exit", () => {
          clearTimeout(force);
          resolve();
        });
        proc.stdin!.end();
      }),
  };
}

interface Received {
  headers: IncomingHttpHeaders;
  body: string;
}
interface GatewaySink {
  url: string;
  requests: Received[];
  status: number;
  stop(): Promise<void>;
}

/** A text-message gateway stand-in: records each POST and answers `status`. */
async function startGatewaySink(): Promise<GatewaySink> {
  const sink = { requests: [] as Received[], status: 200 } as GatewaySink;
  const server: Server = createHttpServer((req, res) => {
    let body = "";
    req.setEncoding("utf8");
    req.on("data", (c) => (body += c));
    req.on("end", () => {
      sink.requests.push({ headers: req.headers, body });
      res.writeHead(sink.status, { "content-type": "application/json" });
      res.end(JSON.stringify(sink.status === 200 ? { ok: true } : { error: "gateway broke" }));
    });
  });
  await new Promise<void>((r) => server.listen(0, "127.0.0.1", r));
  sink.url = `http://127.0.0.1:${(server.address() as { port: number }).port}/v1/send`;
  sink.stop = () => new Promise((r) => server.close(() => r()));
  return sink;
}

/** Headers unfolded and RFC 2047 words decoded, body decoded by its transfer encoding. */
function decodeMail(raw: string): { headers: Record<string, string>; text: string } {
  const split = raw.indexOf("\r\n\r\n");
  const head = raw.slice(0, split).replace(/\r\n[ \t]+/g, " ");
  const headers: Record<string, string> = {};
  for (const line of head.split("\r\n")) {
    const colon = line.indexOf(":");
    headers[line.slice(0, colon).toLowerCase()] = line.slice(colon + 1).trim();
  }
  const words = (v: string) =>
    v.replace(/=\?UTF-8\?B\?([A-Za-z0-9+/=]+)\?=\s*/gi, (_, b64) => Buffer.from(b64, "base64").toString("utf8")).trim();
  for (const k of Object.keys(headers)) headers[k] = words(headers[k]);
  const body = raw.slice(split + 4);
  const bytes = /base64/i.test(headers["content-transfer-encoding"] ?? "")
    ? Buffer.from(body.replace(/\r\n/g, ""), "base64")
    : Buffer.from(body, "latin1");
  return { headers, text: bytes.toString("utf8") };
}

const codeOf = (text: string) => /验证码是 (\d{6})/.exec(text)?.[1];

/** Every file in the data directory, read as bytes, for a search for a code. */
function dataDirHolds(dir: string, code: string): string[] {
  return readdirSync(dir).filter((f) => readFileSync(path.join(dir, f)).includes(Buffer.from(code)));
}

async function askCode(svc: RunningService, kind: "email" | "phone", target: string) {
  return call(svc, "POST", "/api/auth/code", { body: { kind, target, purpose: "login" } });
}

async function loginWith(svc: RunningService, kind: "email" | "phone", target: string, code: string) {
  return call(svc, "POST", "/api/auth/login-code", {
    body: { kind, target, code, agree: true, deviceId: "web-delivery", deviceName: "Web" },
  });
}

function smtpEnv(port: number, password = SMTP_PASSWORD): Record<string, string> {
  return { ZORV_SMTP_USER: SMTP_USER, ZORV_SMTP_PASSWORD: password, ZORV_SMTP_FROM: "codes@mirelle.test", ZORV_SMTP_URL: `smtp://127.0.0.1:${port}` };
}

describe("login codes over SMTP and a text-message gateway", () => {
  let mail: SmtpSink;
  let gateway: GatewaySink;
  let svc: RunningService;

  beforeAll(async () => {
    mail = await startSmtpSink({ user: SMTP_USER, password: SMTP_PASSWORD });
    gateway = await startGatewaySink();
    // The server address comes by flag here and by environment in the failure cases below.
    svc = await startService({
      args: ["--smtp-url", `smtp://127.0.0.1:${mail.port}`, "--smtp-from", "codes@mirelle.test", "--sms-url", gateway.url],
      env: { ZORV_SMTP_USER: SMTP_USER, ZORV_SMTP_PASSWORD: SMTP_PASSWORD, ZORV_SMS_AUTH_HEADER: GATEWAY_AUTH },
    });
  });
  afterAll(async () => {
    await svc?.stop();
    await mail?.stop();
    await gateway?.stop();
  });

  it("names the active delivery at start-up", () => {
    expect(svc.output()).toContain(`login codes: e-mail over SMTP 127.0.0.1 (STARTTLS if offered, from codes@mirelle.test, login ${SMTP_USER})`);
    expect(svc.output()).toContain("text messages through the gateway at http://127.0.0.1 (with auth header)");
    expect(svc.output()).not.toContain(SMTP_PASSWORD);
    expect(svc.output()).not.toContain("test-gateway-token");
  });

  it("mails a login code in Chinese, and that code logs in; no code is left on the console or on disk", async () => {
    const email = "Li.Na@example.test";
    expect((await askCode(svc, "email", ` ${email} `)).status).toBe(200);
    const msg = await waitUntil("the mail", () => mail.messages.find((m) => m.to.includes(email)));
    const { headers, text } = decodeMail(msg.raw);
    expect(headers["content-type"]).toBe("text/plain; charset=UTF-8");
    expect(headers.subject).toBe("Mirelle 登录验证码");
    expect(headers.from).toBe("Mirelle <codes@mirelle.test>");
    expect(msg.raw).toMatch(/^Subject: =\?UTF-8\?B\?/m); // the header itself stays ASCII
    const code = codeOf(text)!;
    expect(text).toBe(
      `你好：\n\n你的 Mirelle 登录验证码是 ${code}。\n\n10 分钟内有效，只能用一次。请不要把它告诉别人。\n如果这不是你本人的操作，请忽略这封邮件。\n`,
    );

    const login = await loginWith(svc, "email", email, code);
    expect(login.status).toBe(200);
    expect(login.body.isNew).toBe(true);
    const me = await call(svc, "GET", "/api/me", { token: login.body.token.token });
    expect(me.body.idents).toEqual([expect.objectContaining({ kind: "email", value: email.toLowerCase() })]);

    expect(existsSync(path.join(svc.dataDir, "codes.log"))).toBe(false);
    expect(svc.output()).not.toContain(code);
    expect(dataDirHolds(svc.dataDir, code)).toEqual([]);
  });

  it("sends a phone code through the gateway with its auth header, and that code logs in", async () => {
    const phone = "13912345678";
    expect((await askCode(svc, "phone", "139 1234 5678")).status).toBe(200);
    const req = await waitUntil("the gateway request", () => gateway.requests.at(-1));
    expect(req.headers.authorization).toBe("Bearer test-gateway-token");
    expect(req.headers["content-type"]).toBe("application/json; charset=UTF-8");
    const sent = JSON.parse(req.body);
    expect(sent.phone).toBe(phone);
    const code = codeOf(sent.text)!;
    expect(sent.text).toBe(`【Mirelle】你的登录验证码是 ${code}，10 分钟内有效。如非本人操作，请忽略。`);

    const login = await loginWith(svc, "phone", phone, code);
    expect(login.status).toBe(200);
    expect(login.body.token.token).toBeTruthy();

    expect(existsSync(path.join(svc.dataDir, "codes.log"))).toBe(false);
    expect(svc.output()).not.toContain(code);
    expect(dataDirHolds(svc.dataDir, code)).toEqual([]);
  });

  it("answers once the code is queued; a delivery that fails is logged with the target masked, and no code is shown", async () => {
    const closedPort = await freePort();
    const cases: { name: string; env: () => Record<string, string>; kind: "email" | "phone"; target: string; masked: string }[] = [
      { name: "SMTP server down", env: () => smtpEnv(closedPort), kind: "email", target: "down@example.test", masked: "do***@example.test" },
      { name: "wrong SMTP password", env: () => smtpEnv(mail.port, "not-the-password"), kind: "email", target: "deny@example.test", masked: "de***@example.test" },
      { name: "gateway answers 500", env: () => ({ ZORV_SMS_URL: gateway.url }), kind: "phone", target: "13700000001", masked: "137****0001" },
    ];
    for (const c of cases) {
      gateway.status = 500;
      const mailsBefore = mail.messages.length;
      const broken = await startService({ env: c.env() });
      try {
        const res = await askCode(broken, c.kind, c.target);
        expect(res.status, c.name).toBe(200);
        const logged = await waitUntil(c.name, () => broken.output().split("\n").find((l) => l.includes("not delivered")), 30_000);
        expect(logged, c.name).toContain(c.masked);
        expect(logged, c.name).not.toContain(c.target);
        expect(mail.messages.length, c.name).toBe(mailsBefore);
        expect(existsSync(path.join(broken.dataDir, "codes.log")), c.name).toBe(false);
        expect(broken.output(), c.name).not.toMatch(/^code for /m);
        expect(broken.output(), c.name).not.toMatch(/\b\d{6}\b/);
      } finally {
        await broken.stop();
      }
    }
    gateway.status = 200;
  });

  it("refuses a kind of code that has no channel, and the refusals do not count", async () => {
    const broken = await startService({ env: smtpEnv(mail.port) });
    try {
      for (let i = 0; i < 6; i++) {
        const res = await askCode(broken, "phone", "13700000002");
        expect(res.status).toBe(503);
        expect(res.body).toEqual({ error: "暂时不能发短信验证码，请用邮箱登录" });
      }
    } finally {
      await broken.stop();
    }
    // The same data directory with working delivery: the full send allowance is still there.
    const fixed = await startService({ dataDir: broken.dataDir, env: { ...smtpEnv(mail.port), ZORV_SMS_URL: gateway.url } });
    try {
      for (let i = 0; i < 5; i++) expect((await askCode(fixed, "phone", "13700000002")).status).toBe(200);
      expect((await askCode(fixed, "phone", "13700000002")).status).toBe(429);
    } finally {
      await fixed.stop();
    }
  });

  it("a mail server that never answers holds neither the request nor the service", async () => {
    const silent = createNetServer(() => {}); // accepts and says nothing, not even a greeting
    await new Promise<void>((r) => silent.listen(0, "127.0.0.1", () => r()));
    const port = (silent.address() as { port: number }).port;
    const svc2 = await startService({ env: smtpEnv(port) });
    try {
      const asked = await Promise.all(Array.from({ length: 5 }, (_, i) => askCode(svc2, "email", `wait${i}@example.test`)));
      for (const a of asked) expect(a.status).toBe(200);
      expect((await call(svc2, "GET", "/api/health")).status).toBe(200);
      expect((await call(svc2, "GET", "/api/auth/captcha-config")).status).toBe(200);
    } finally {
      await svc2.stop();
      silent.close();
    }
  });

  it("logs in and mails over STARTTLS when the server demands it, trusting the configured authority", async () => {
    const dir = mkdtempSync(path.join(tmpdir(), "mirelle-tls-"));
    const cert = path.join(dir, "cert.pem");
    const key = path.join(dir, "key.pem");
    execFileSync("openssl", ["req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
      "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", cert], { stdio: "ignore" });
    const tlsMail = await startSmtpSink({ user: SMTP_USER, password: SMTP_PASSWORD }, { cert, key });
    const run = (extra: Record<string, string>) => startService({ env: { ...smtpEnv(tlsMail.port), ...extra } });
    try {
      const trusting = await run({ ZORV_SMTP_CA_FILE: cert });
      try {
        expect((await askCode(trusting, "email", "tls@example.test")).status).toBe(200);
        const msg = await waitUntil("the mail", () => tlsMail.messages.find((m) => m.to.includes("tls@example.test")));
        expect(msg.tls).toBe(true);
        expect(codeOf(decodeMail(msg.raw).text)).toMatch(/^\d{6}$/);
      } finally {
        await trusting.stop();
      }
      // Without that authority the self-made certificate is not trusted and nothing is sent.
      const doubting = await run({});
      try {
        expect((await askCode(doubting, "email", "tls@example.test")).status).toBe(200);
        await waitUntil("the refusal in the log", () => (doubting.output().includes("not delivered") ? true : undefined), 30_000);
      } finally {
        await doubting.stop();
      }
      expect(tlsMail.messages.length).toBe(1);
    } finally {
      await tlsMail.stop();
    }
  });

  it("refuses secrets on the command line and a password file that others can read", async () => {
    const dir = mkdtempSync(path.join(tmpdir(), "mirelle-secret-"));
    const pwFile = path.join(dir, "smtp-password");
    writeFileSync(pwFile, SMTP_PASSWORD + "\n");
    chmodSync(pwFile, 0o644);
    const run = (args: string[]) =>
      new Promise<{ code: number | null; stderr: string }>((resolve) => {
        const p = spawn(serviceBinary, ["--port", "0", "--data-dir", path.join(dir, "data"), ...args], { stdio: ["ignore", "pipe", "pipe"] });
        let stderr = "";
        p.stderr!.on("data", (c: Buffer) => (stderr += c.toString()));
        const t = setTimeout(() => p.kill("SIGKILL"), 15_000);
        p.on("exit", (code) => {
          clearTimeout(t);
          resolve({ code, stderr });
        });
      });
    const smtp = ["--smtp-url", `smtp://127.0.0.1:${mail.port}`, "--smtp-from", "codes@mirelle.test", "--smtp-user", SMTP_USER];
    const onCommandLine = await run([...smtp, "--smtp-password", SMTP_PASSWORD]);
    expect(onCommandLine.code).toBe(2);
    expect(onCommandLine.stderr).toContain("--smtp-password is not taken on the command line");
    const readable = await run([...smtp, "--smtp-password-file", pwFile]);
    expect(readable.code).toBe(1);
    expect(readable.stderr).toContain("chmod 600");

    // Made private, the same file works: a code reaches the mail server through that login.
    chmodSync(pwFile, 0o600);
    const ok = await startService({ args: [...smtp, "--smtp-password-file", pwFile] });
    try {
      expect((await askCode(ok, "email", "file@example.test")).status).toBe(200);
      await waitUntil("the mail", () => mail.messages.find((m) => m.to.includes("file@example.test")));
    } finally {
      await ok.stop();
    }
  });
});
